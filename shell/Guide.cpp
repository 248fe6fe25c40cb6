/*
 * Turns the guide's state into placed pieces of text and paints them over the picture. Lines works
 * out from the clock, the stored notice, the status and the help switch what is on view at this
 * moment; Draw asks it anew on each call and writes the result through the device context, after
 * the palette's strip if a choice is given. Widths come from string lengths, which works because
 * the text is Windows-1252, one byte a column.
 */
#include "shell/Guide.h"

#include <algorithm>
#include <utility>

#include "world/scene/Palette.h"

namespace {

constexpr int kLineHeight = 16;   // the HUD font's
constexpr int kColumnWidth = 8;
constexpr int kHelpColumns = 66;  // the help's panel, in the font's columns
// The guide's lines share the HUD's two rows, at their right ends, so that the picture between
// them stays the scene's own.
constexpr int kTopRow = 0;
constexpr int kBottomRow = 460;
constexpr platform::ColourRef kBlack = 0x00000000;
constexpr platform::ColourRef kWhite = 0x00FFFFFF;

// A line that ends at the picture's right edge; one too long for the row keeps its start.
TGuideLine RightAligned(int y, std::string text)
{
    constexpr std::size_t kColumns = platform::kScreenWidth / kColumnWidth;
    // The shortened text and its dots fill exactly kColumns, so x cannot turn negative. In a
    // picture 640 wide 80 columns fit, and 21 characters start at 640 - 168 = 472.
    if (text.size() > kColumns)
        text = text.substr(0, kColumns - 3) + "...";
    const int x = platform::kScreenWidth - kColumnWidth * static_cast<int>(text.size());
    return {x, y, std::move(text)};
}

} // namespace

// The scene's own lines come first, the common ones after them. Lines puts one space before each,
// so a text may have 65 characters at most; a longer one would stick out of the panel.
std::vector<std::string> HelpText(bool sandbox)
{
    std::vector<std::string> lines;
    if (sandbox) {
        lines = {
            "Keys of the sandbox                                 F1: hide this",
            "Mouse button 0   pour a mass (hold and move: a stroke)",
            "[  ]  or wheel   the brush's size, 1 to 30",
            "Typing           drops letters where you last clicked or moved;",
            "                 Space moves on, Enter starts a new row",
            "Backspace        takes the newest mass away; Delete: every mass",
            "Ctrl+Z  Ctrl+Y   undo, redo (Ctrl+Shift+Z redoes too)",
            "Pause or F5      stops and starts the flow; F6: one step",
            "Right button     erases (hold and move); an emptied mass goes",
            "Middle button    takes the mass under the cursor away; Alt+click",
            "F2  Shift+F2     the next, the previous colour; or click one in",
            "                 the strip at the right edge (?: random)",
            "Tab              the title",
        };
    } else {
        lines = {
            "Keys                                                F1: hide this",
            "Tab              the sandbox: pour masses and type letters",
        };
    }
    const std::vector<std::string> common = {
        "Esc              end the program",
        "Alt+Enter        full screen or a window",
        "Ctrl+S           save this run as a replay",
        "F12              save a screenshot",
        "F9               save a clip (GIF) of this run, made as you play",
        "                 (all three into the folder Pictures/dxtest)",
        "While a replay plays: Right arrow (held) plays it 4x as fast,",
        "                      End runs it to its last frame",
    };
    lines.insert(lines.end(), common.begin(), common.end());
    return lines;
}

TGuide::TGuide(std::function<std::int64_t()> now) : now_(std::move(now)) {}

void TGuide::Notice(std::string text)
{
    // A new notice starts the time afresh. The text is not cleared when its time is over: Lines
    // compares the clock with noticeEnds_.
    notice_ = std::move(text);
    noticeEnds_ = now_() + kGuideNoticeTime;
}

std::vector<TGuideLine> TGuide::Lines(bool sandbox)
{
    const std::int64_t now = now_();
    // The time runs from the first call, not from construction; an empty optional, unlike a 0,
    // cannot be mistaken for a clock reading.
    if (!firstFrame_)
        firstFrame_ = now;
    std::vector<TGuideLine> lines;
    // A current notice hides the status, which stays stored and shows again when the notice ends.
    if (!notice_.empty() && now < noticeEnds_)
        lines.push_back(RightAligned(kTopRow, notice_));
    else if (!status_.empty())
        lines.push_back(RightAligned(kTopRow, status_));
    // Open help hides this line without stopping its time.
    if (now - *firstFrame_ < kGuideFirstLineTime && !helpShown_)
        lines.push_back(RightAligned(kBottomRow, sandbox ? "F1: help   Tab: title" : "F1: help   Tab: sandbox"));

    // Added last, so the panel is drawn over the lines above where they meet.
    if (helpShown_) {
        const std::vector<std::string> help = HelpText(sandbox);
        const int left = (platform::kScreenWidth - kHelpColumns * kColumnWidth) / 2;
        // The two extra rows are the margins. The sandbox's 21 lines make 23 rows, 368 pixels; in
        // a picture 480 high the panel starts at 56, its first text at 72.
        int top = (platform::kScreenHeight - kLineHeight * static_cast<int>(help.size() + 2)) / 2;
        // A margin of one blank line above and below, one column at either side: a solid panel.
        lines.push_back({left, top, std::string(kHelpColumns, ' ')});
        for (const std::string& text : help) {
            top += kLineHeight;
            std::string padded = " " + text;
            // The maximum matters: a plain resize to kHelpColumns would cut a longer text.
            padded.resize(std::max<std::size_t>(padded.size(), kHelpColumns), ' ');
            lines.push_back({left, top, std::move(padded)});
        }
        lines.push_back({left, top + kLineHeight, std::string(kHelpColumns, ' ')});
    }
    return lines;
}

// A choice for which Farbe gives no colour becomes the grey "?" swatch. A choice outside 0 to
// kFarbwahlen - 1 leaves the strip without a mark.
std::vector<TGuideCell> PaletteStrip(int choice)
{
    constexpr platform::ColourRef kGrey = platform::MakeColourRef(64, 64, 64);
    static_assert(kFeldGroesse == 2 * kColumnWidth && kFeldGroesse == kLineHeight, "a swatch is two of the font's cells");
    std::vector<TGuideCell> cells;
    for (int wahl = 0; wahl < kFarbwahlen; ++wahl) {
        const int y = kStreifenOben + wahl * kFeldAbstand;
        const std::optional<TFarbe> farbe = Farbe(wahl);
        if (farbe)
            cells.push_back({kStreifenLinks, y, platform::MakeColourRef(farbe->Rot, farbe->Gruen, farbe->Blau), kWhite, "  "});
        else
            cells.push_back({kStreifenLinks, y, kGrey, kWhite, " ?"});
        if (wahl == choice)
            cells.push_back({kStreifenLinks - kColumnWidth, y, kBlack, kWhite, ">"});
    }
    return cells;
}

void TGuide::Draw(platform::DeviceContext& context, bool sandbox, std::optional<int> paletteChoice)
{
    // The strip goes first, so the guide's lines cover it where they overlap.
    if (paletteChoice) {
        for (const TGuideCell& cell : PaletteStrip(*paletteChoice)) {
            context.SetBkColor(cell.Background);
            context.SetTextColor(cell.Foreground);
            context.TextOut(cell.X, cell.Y, cell.Text);
        }
    }
    for (const TGuideLine& line : Lines(sandbox)) {
        context.SetBkColor(kBlack);
        context.SetTextColor(kWhite);
        context.TextOut(line.X, line.Y, line.Text);
    }
}
