#pragma once
// The world model: the frame context shared by everything that is stepped, the stepped-object base,
// the cell grid with its table of masses, and the mass base.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// Where a mass reports a step it had to abandon (the frame goes on). The owner of the frame context
// chooses where the report goes; the world model itself writes no file.
using TStepFailureReport = void (*)(std::string_view message);

// The per-frame context: the shell fills it before the scene's step with the frame's input and a
// view of the locked picture (where pixel 0,0 lies and the pitch); the scene and the masses read
// it. Created once by the shell; everything else refers to it. It holds no platform object: the
// shell owns the surface and fills, locks and unlocks it around the scene's step.
class TCommunication {
public:
    explicit TCommunication(TStepFailureReport AReportStepFailure) : ReportStepFailure(AReportStepFailure) {}
    TCommunication(const TCommunication&) = delete;
    TCommunication& operator=(const TCommunication&) = delete;

    std::array<std::uint8_t, 256> Keys{};       // by scan code, nonzero while down; [1] is Esc
    std::array<std::uint8_t, 256> KeyPresses{}; // how often each key went down since the previous frame
    bool ClearSurface = false;                  // the picture was filled: the border is drawn anew
    // The cursor in the picture: in the title the sum of the mouse's relative motion, in the
    // sandbox the pointer where the target knows it (moved on by the relative motion where not).
    std::int32_t MouseX = 0;
    std::int32_t MouseY = 0;
    // Each button: bit 7 set while it is down (or went down since the previous frame), and how
    // often it went down since the previous frame. A new press is a press, not a button found down.
    std::uint8_t MouseButton = 0;               // button 0
    std::uint8_t MouseButtonPresses = 0;
    std::uint8_t MouseRightButton = 0;
    std::uint8_t MouseRightButtonPresses = 0;
    std::uint8_t MouseMiddleButton = 0;
    std::uint8_t MouseMiddleButtonPresses = 0;
    std::int32_t Wheel = 0;                     // the wheel's notches since the previous frame, away from the user > 0
    std::uint8_t* SurfacePointer = nullptr;     // pixel 0,0 of the locked picture, while locked
    std::int32_t Pitch = 0;                     // bytes from a pixel to the one below it
    bool ShowStatistics = false;
    std::string HudText;
    // Characters typed since the previous frame (Windows-1252), in the order they were typed.
    std::string TypedText;
    // What the HUD's second line shows after the frame counter; emptied, like HudText, by every
    // frame before the scene's step.
    std::string HudStatusText;
    // A short English line for the user, shown for a moment over the picture where the program
    // shows its guide (the brush's new size, a mass refused); emptied by every frame before the
    // scene's step.
    std::string Notice;
    // The colour chosen in the sandbox (0 random, k the palette's colour k), for the shell to show
    // in its strip over the picture; none where the scene has no palette. Emptied by every frame
    // before the scene's step.
    std::optional<int> PaletteChoice;
    const TStepFailureReport ReportStepFailure;
};

// Everything that is stepped once per frame.
class TGrafikObject {
public:
    explicit TGrafikObject(TCommunication& ACommunication) : Communication(ACommunication) {}
    TGrafikObject(const TGrafikObject&) = delete;
    TGrafikObject& operator=(const TGrafikObject&) = delete;
    virtual ~TGrafikObject() = default;

    // Only the scene's result is looked at: -1 asks the shell to end the program.
    virtual std::int32_t Step() = 0;

    TCommunication& Communication;
};

// One cell's value: its owner and its height.
struct TZelle {
    std::uint8_t Besitzer; // 0: free; otherwise the Nummer of the owning mass
    std::uint16_t Hoehe;
    friend bool operator==(const TZelle&, const TZelle&) = default;
};

constexpr int kGridWidth = 640;
constexpr int kGridHeight = 480;
constexpr int kGridCells = kGridWidth * kGridHeight;

// The grid, row after row from row 0, each row from column 0: cell x, y at Index(x, y) =
// y * 640 + x. One flat array, so an index may run from any cell to any other.
using TZellen = std::array<TZelle, kGridCells>;

class TMasse;
class TGrundMasse;

// The grid of 640 x 480 cells, one per screen pixel, and the table of up to 255 masses. The engine
// owns every mass in its table. Large (1.2 MB): create it on the heap.
class TMasseEngine : public TGrafikObject {
public:
    explicit TMasseEngine(TCommunication& ACommunication);
    ~TMasseEngine() override;

    // Where cell x, y lies in Zellen; unchecked.
    static constexpr int Index(int x, int y) { return y * kGridWidth + x; }

    // The cell of column x, row y, both checked against the grid (ERangeError).
    TZelle& Zelle(int x, int y);
    const TZelle& Zelle(int x, int y) const;

    // Steps every mass in ascending order of their numbers, each on the grid as the ones before it
    // left it.
    void StepMasses();

    TZellen Zellen;
    // Entry n is the mass numbered n, or null; entry 0 is never used. Owning.
    std::array<TMasse*, 256> Massen{};
};

// The box of a mass's cells, all four edges inclusive.
struct TBereich {
    std::int32_t Left, Top, Right, Bottom;
    friend bool operator==(const TBereich&, const TBereich&) = default;
};

// A numbered owner of cells. Its constructor registers it in its engine's table under the lowest
// free number (ERangeError when 1..255 are all taken); from then on the engine owns it.
class TMasse : public TGrafikObject {
public:
    TMasse(TCommunication& ACommunication, TMasseEngine& AEngine);
    // Empties the table entry; the cells keep the number.
    ~TMasse() override;

    // The kind's class name, by which a dump of the world tells the kinds apart.
    virtual const char* KindName() const { return "TMasse"; }
    // This mass as a soft one (colour, reservoir, flow), or null for a kind without them.
    virtual const TGrundMasse* Grundmasse() const { return nullptr; }

    // Widens Bereich so that it holds the cell at column, row.
    void ErweitereBereich(std::int32_t column, std::int32_t row)
    {
        Bereich.Left = std::min(Bereich.Left, column);
        Bereich.Right = std::max(Bereich.Right, column);
        Bereich.Top = std::min(Bereich.Top, row);
        Bereich.Bottom = std::max(Bereich.Bottom, row);
    }

    std::uint8_t Nummer = 0;
    TBereich Bereich{0, 0, 0, 0};
    TMasseEngine& Engine;
};

// Creates a mass; registering in its constructor hands it to its engine, which destroys it.
template <class Kind, class... Arguments>
Kind& NeueMasse(Arguments&&... arguments)
{
    return *new Kind(std::forward<Arguments>(arguments)...);
}
