#pragma once
// What the program tells its user on screen, in English, over the finished picture after the HUD
// (so in no replay's hashes and in no renderer's picture): F1 shows and hides the keys of the
// scene on view with the keys that keep a run; for a run's first seconds one line names F1 and
// Tab; a notice (what was saved and where, what the sandbox changed or refused) stays a few
// seconds; while a replay plays, a line says where it stands. The lines sit at the right ends of
// the HUD's two rows; only the help covers the picture between them.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"

// How long the first line and a notice stay, in nanoseconds of the steady clock.
constexpr std::int64_t kGuideFirstLineTime = 6'000'000'000;
constexpr std::int64_t kGuideNoticeTime = 4'000'000'000;

// A line of the guide where it is drawn: its top-left pixel and its text (Windows-1252).
struct TGuideLine {
    int X = 0;
    int Y = 0;
    std::string Text;
    friend bool operator==(const TGuideLine&, const TGuideLine&) = default;
};

class TGuide {
public:
    // now: the steady clock in nanoseconds; the first line's seconds count from the first frame
    // that is drawn.
    explicit TGuide(std::function<std::int64_t()> now);

    void ToggleHelp() { helpShown_ = !helpShown_; }
    bool HelpShown() const { return helpShown_; }
    // Shows text for a few seconds, in place of the notice before it.
    void Notice(std::string text);
    // A line that stays while it is set ("" for none): where a played replay stands.
    void SetStatus(std::string text) { status_ = std::move(text); }

    // The lines to draw now over the picture of the scene on view.
    std::vector<TGuideLine> Lines(bool sandbox);
    // Draws them, white on black, through the back buffer's device context, with the sandbox's
    // palette where its scene has one (paletteChoice: the colour chosen).
    void Draw(platform::DeviceContext& context, bool sandbox, std::optional<int> paletteChoice = std::nullopt);

private:
    std::function<std::int64_t()> now_;
    std::optional<std::int64_t> firstFrame_;
    bool helpShown_ = false;
    std::string notice_;
    std::int64_t noticeEnds_ = 0;
    std::string status_;
};

// A piece of text in colours of its own: the palette's strip is made of them.
struct TGuideCell {
    int X = 0;
    int Y = 0;
    platform::ColourRef Background = 0;
    platform::ColourRef Foreground = 0;
    std::string Text;
    friend bool operator==(const TGuideCell&, const TGuideCell&) = default;
};

// The sandbox's palette: a swatch for each choice where the sandbox reads a click on it ("?" on
// grey for random), and a mark left of the chosen one.
std::vector<TGuideCell> PaletteStrip(int choice);

// The help's lines for the scene on view (the title or the sandbox), without their places.
std::vector<std::string> HelpText(bool sandbox);
