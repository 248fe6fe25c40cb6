/*
 * Draws a render's progress over itself on one line of standard error. FrameDone limits how often
 * Line's text is redrawn, and Show keeps the width of the last text so that the next can cover it.
 */
#include "programs/dxtest-render/Progress.h"

#include "os/Os.h"

namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr std::int64_t kRedrawInterval = kNanosecondsPerSecond / 5;
constexpr char kProgramName[] = "dxtest-render";

} // namespace

bool ShowProgress(bool quiet)
{
    return !quiet && os::StandardErrorIsTerminal();
}

ProgressLine::ProgressLine(std::uint32_t frames, bool shown)
    : frames_(frames), shown_(shown), started_(shown ? os::SteadyNanoseconds() : 0)
{
}

ProgressLine::~ProgressLine()
{
    // A width of 0 means nothing was drawn, so there is no line to end.
    if (shown_ && width_ > 0)
        std::fputc('\n', stderr);
}

std::string ProgressLine::Line(std::uint32_t frame, std::uint32_t frames, std::int64_t elapsed)
{
    std::string line = std::string(kProgramName) + ": frame " + std::to_string(frame) + " of " + std::to_string(frames);
    // Without time or frames there is no rate to divide by, so the figures are left out.
    if (elapsed <= 0 || frame == 0)
        return line;
    const double seconds = static_cast<double>(elapsed) / kNanosecondsPerSecond;
    const double rate = frame / seconds;
    char figures[80];
    // 100 of 400 frames in 4 seconds is 25.0 frames/s, and the other 300 take 12 seconds, shown as
    // 0:12. frame must not exceed frames, as the unsigned difference would wrap.
    const auto left = static_cast<long long>((frames - frame) / rate + 0.5);
    std::snprintf(figures, sizeof figures, ", %.1f frames/s, %lld:%02lld left", rate, left / 60, left % 60);
    return line + figures;
}

void ProgressLine::FrameDone(std::uint32_t frame)
{
    if (!shown_)
        return;
    const std::int64_t now = os::SteadyNanoseconds();
    if (frame != 1 && frame != frames_ && now - lastShown_ < kRedrawInterval)
        return;
    lastShown_ = now;
    Show(Line(frame, frames_, now - started_));
}

void ProgressLine::Writing(const std::string& what)
{
    if (shown_)
        Show(std::string(kProgramName) + ": writing " + what);
}

void ProgressLine::Show(const std::string& text)
{
    // Carriage return, the line, and blanks over what is left of a longer line before it.
    const std::size_t covered = width_ > text.size() ? width_ - text.size() : 0;
    std::fprintf(stderr, "\r%s%s", text.c_str(), std::string(covered, ' ').c_str());
    std::fflush(stderr);
    // The blanks are not counted, as they leave nothing to cover.
    width_ = text.size();
}
