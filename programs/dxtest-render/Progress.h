#pragma once
// The render's progress on standard error: one line, redrawn in place, with the frames done of
// all, the frames a second and the time left, then what is being written. Shown only while
// standard error is a terminal and --quiet was not given; a redirected run stays silent.

#include <cstdint>
#include <cstdio>
#include <string>

class ProgressLine {
public:
    // shown: whether the line appears at all (see ShowProgress).
    ProgressLine(std::uint32_t frames, bool shown);
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    // Ends the line, so that whatever is written after it starts on a line of its own.
    ~ProgressLine();

    // After each frame (frame counts from 1); the line is drawn for the first and the last frame
    // and in between at most five times a second.
    void FrameDone(std::uint32_t frame);
    // Before an output that takes a while is written ("the animation").
    void Writing(const std::string& what);

    // The line as it reads after frame of frames, elapsed nanoseconds since the first frame began.
    static std::string Line(std::uint32_t frame, std::uint32_t frames, std::int64_t elapsed);

private:
    void Show(const std::string& text);

    std::uint32_t frames_;
    bool shown_;
    std::int64_t started_;
    std::int64_t lastShown_ = 0;
    std::size_t width_ = 0; // of the line shown last, so that a shorter one covers it
};

// Whether to show the progress line: standard error is a terminal and the user did not ask for quiet.
bool ShowProgress(bool quiet);
