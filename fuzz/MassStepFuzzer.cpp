// Fuzzes the step of the soft masses. Each input builds a grid of random masses (soft masses with
// every rule over its whole range, letter masses cut out of random shapes, at random places and
// with random boxes, some with cells beyond their shape) and steps them for a few frames in the
// scene's order. After every single step it checks what holds for any masses whatever:
//
//  - the stepped mass changed only its own cells and free cells, and took no cell of another;
//  - every free cell has height 0;
//  - a completed step kept the mass's heights plus its Vorrat. A step that raised was caught by
//    the mass's own handler, which logs "Von Grundmasse oder kopiert."; that log entry is how the
//    harness tells the two apart. Such a step left the box and Zellenzahl as they were;
//  - the mass table, every other mass's fields and the mass's own rules are untouched;
//  - a soft mass with Zellenzahl 0 changes nothing at all;
//  - the picture changed only under cells of the stepped mass, with bit 15 clear, and neither the
//    guard zones around the picture nor the padding at the end of each row changed.
//
// A broken invariant is printed and aborts, so libFuzzer keeps the input.

#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>
#include <sanitizer/asan_interface.h>

#include "world/engine/MEngine.h"
#include "fuzz/ScratchFolder.h"
#include "diagnostics/UnsichtbareFehler.h"
#include "world/masses/MassenWerte.h"
#include "world/masses/Schattierungen.h"
#include "world/masses/SpielMassen_Macro.h"
#include "runtime/Random.h"

namespace {

constexpr std::string_view kStepErrorEntry = "Von Grundmasse oder kopiert.\r\n";
constexpr int kRowBytes = 2 * kGridWidth;
constexpr std::size_t kGuardBytes = 4096;
constexpr std::uint8_t kGuardByte = 0xA5;
constexpr std::size_t kCellCount = std::size_t{kGridWidth} * kGridHeight;

// Prints the masses as they stood before the step that broke an invariant.
void DescribeWorld();

[[noreturn]] void Violation(const char* format, ...)
{
    std::fputs("mass step invariant broken: ", stderr);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputc('\n', stderr);
    DescribeWorld();
    std::abort();
}

// The engine of the harness: it steps the masses itself, one at a time.
class TFuzzEngine : public TMasseEngine {
public:
    using TMasseEngine::TMasseEngine;
    std::int32_t Step() override { return 0; }
};

// The checks walk the whole grid and picture after every step. Coverage there would only slow the
// fuzzer down, and AddressSanitizer's checks of the harness's own copies add nothing: the code under
// test keeps both. Not inlined, since code inlined into an instrumented caller is instrumented too.
#define DXTEST_NO_COVERAGE __attribute__((no_sanitize("coverage", "address"), noinline))
// For the small helpers that those walks call, which are inlined into them.
#define DXTEST_NO_COVERAGE_INLINE __attribute__((no_sanitize("coverage", "address"), always_inline))

// The cells are read and written only through the engine's checked accessor, so the harness does
// not depend on how the grid lies in memory.
struct TCell {
    std::uint8_t Besitzer;
    std::uint16_t Hoehe;
};
DXTEST_NO_COVERAGE_INLINE inline TCell ReadCell(const TMasseEngine& engine, int x, int y)
{
    const TZelle zelle = engine.Zelle(x, y);
    return TCell{zelle.Besitzer, zelle.Hoehe};
}
void Belegen(TMasseEngine& engine, int x, int y, std::uint8_t nummer, std::uint16_t hoehe)
{
    engine.Zelle(x, y) = TZelle{nummer, hoehe};
}

// The locked picture as the masses see it: rows of kRowBytes with padding up to the pitch, and
// guard zones before the first and after the last row. Padding and guards hold a known byte and
// are poisoned for AddressSanitizer, which then reports a stray write where it happens. One block
// serves every input (a block this large would be mapped anew for each).
class TGuardedPicture {
public:
    static constexpr int kLargestPitch = kRowBytes + 256;

    TGuardedPicture() : bytes_(2 * kGuardBytes + static_cast<std::size_t>(kLargestPitch) * kGridHeight) {}
    ~TGuardedPicture() { Poison(false); }
    TGuardedPicture(const TGuardedPicture&) = delete;
    TGuardedPicture& operator=(const TGuardedPicture&) = delete;

    // A picture of one colour with `pitch` bytes from row to row.
    DXTEST_NO_COVERAGE void Reset(int pitch, std::uint16_t background)
    {
        Poison(false);
        pitch_ = pitch;
        std::fill(bytes_.begin(), bytes_.end(), kGuardByte);
        for (int y = 0; y < kGridHeight; ++y) {
            std::uint8_t* row = Row(y);
            for (int x = 0; x < kGridWidth; ++x)
                std::memcpy(row + 2 * x, &background, sizeof background);
        }
        Poison(true);
    }

    DXTEST_NO_COVERAGE_INLINE std::uint8_t* Pixels() { return bytes_.data() + kGuardBytes; }
    std::int32_t Pitch() const { return pitch_; }
    DXTEST_NO_COVERAGE_INLINE std::uint8_t* Row(int y) { return Pixels() + static_cast<std::ptrdiff_t>(y) * pitch_; }

    // Where a guard or padding byte has changed (bytes from pixel (0, 0)), or nothing.
    DXTEST_NO_COVERAGE std::optional<std::ptrdiff_t> ChangedGuard()
    {
        Poison(false);
        std::optional<std::ptrdiff_t> changed;
        ForEachGuard([&](std::uint8_t* from, std::size_t size) {
            const auto* stray = std::find_if(from, from + size, [](std::uint8_t byte) { return byte != kGuardByte; });
            if (stray != from + size && !changed)
                changed = stray - Pixels();
        });
        Poison(true);
        return changed;
    }

private:
    // The guard before the picture, the padding of every row, and all after the last row.
    template <class Visit> void ForEachGuard(Visit visit)
    {
        visit(bytes_.data(), kGuardBytes);
        for (int y = 0; y < kGridHeight - 1; ++y)
            visit(Row(y) + kRowBytes, static_cast<std::size_t>(pitch_ - kRowBytes));
        std::uint8_t* afterLastRow = Row(kGridHeight - 1) + kRowBytes;
        visit(afterLastRow, static_cast<std::size_t>(bytes_.data() + bytes_.size() - afterLastRow));
    }

    DXTEST_NO_COVERAGE void Poison(bool poison)
    {
        if (pitch_ == 0)
            return;
        ForEachGuard([poison](std::uint8_t* from, std::size_t size) {
            if (poison)
                ASAN_POISON_MEMORY_REGION(from, size);
            else
                ASAN_UNPOISON_MEMORY_REGION(from, size);
        });
    }

    std::int32_t pitch_ = 0;
    std::vector<std::uint8_t> bytes_;
};

// A mass's fields as the harness compares them from step to step.
struct TMassRecord {
    std::uint8_t Nummer;
    TBereich Bereich;
    bool Soft;
    TMassenWerte Werte;
    friend bool operator==(const TMassRecord&, const TMassRecord&) = default;
};

TMassRecord Record(const TMasse& masse)
{
    TMassRecord record{};
    record.Nummer = masse.Nummer;
    record.Bereich = masse.Bereich;
    if (const auto* soft = dynamic_cast<const TGrundMasse*>(&masse)) {
        record.Soft = true;
        record.Werte = soft->Werte();
    }
    return record;
}

// The private directory that DXTEST_LOG_DIR points at, and the step's error entries in it.
class TStepLog {
public:
    TStepLog() { ::setenv("DXTEST_LOG_DIR", folder_.Path().c_str(), 1); }

    // Whether the step just taken logged its error (and raised); clears the log for the next.
    bool StepRaised()
    {
        const std::filesystem::path file = folder_.Path() / "fehler.txt";
        std::error_code error;
        if (!std::filesystem::exists(file, error))
            return false;
        std::ifstream in(file, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        in.close();
        std::filesystem::remove(file);
        if (text.rfind(kStepErrorEntry, 0) != 0 || text.find(kStepErrorEntry, 1) != std::string::npos)
            Violation("unexpected error log after a step: \"%s\"", text.c_str());
        return true;
    }

private:
    TScratchFolder folder_;
};

TStepLog* stepLog = nullptr;

// The state after the last step: owners and heights of every cell, every mass's heights, the
// picture, the mass table and every mass's fields. Its blocks serve every input.
class TWorldChecker {
public:
    // Takes the world as it stands before the first step.
    DXTEST_NO_COVERAGE void Begin(TMasseEngine& engine, TGuardedPicture& picture)
    {
        engine_ = &engine;
        picture_ = &picture;
        std::uint8_t* besitzer = besitzer_.get();
        std::uint16_t* hoehe = hoehe_.get();
        std::fill(std::begin(summen_), std::end(summen_), 0);
        for (int y = 0; y < kGridHeight; ++y) {
            for (int x = 0; x < kGridWidth; ++x, ++besitzer, ++hoehe) {
                const TCell cell = ReadCell(engine, x, y);
                *besitzer = cell.Besitzer;
                *hoehe = cell.Hoehe;
                if (cell.Besitzer == 0 && cell.Hoehe != 0)
                    Violation("set-up left free cell (%d, %d) at height %u", x, y, cell.Hoehe);
                summen_[cell.Besitzer] += cell.Hoehe;
            }
            std::memcpy(pixels_.get() + static_cast<std::size_t>(y) * kRowBytes, picture.Row(y), kRowBytes);
        }
        massen_ = engine.Massen;
        for (const TMasse* masse : massen_)
            if (masse != nullptr)
                records_[masse->Nummer] = Record(*masse);
    }

    // Steps mass `nummer` and checks everything after it.
    void Step(int frame, std::uint8_t nummer)
    {
        TMasse& masse = *engine_->Massen[nummer];
        frame_ = frame;
        stepped_ = nummer;
        before_ = records_[nummer];
        const TMassRecord& before = before_;
        const std::int64_t substanceBefore = summen_[nummer] + before.Werte.Vorrat;

        masse.Step();
        const bool raised = stepLog->StepRaised();

        if (engine_->Massen != massen_)
            Violation("the step of mass %d changed the mass table", nummer);
        for (const TMasse* other : massen_) {
            if (other == nullptr)
                continue;
            const TMassRecord now = Record(*other);
            if (other != &masse && !(now == records_[other->Nummer]))
                Violation("the step of mass %d changed the fields of mass %d", nummer, other->Nummer);
            records_[other->Nummer] = now;
        }
        const TMassRecord& after = records_[nummer];
        TMassRecord rulesAfter = after;
        rulesAfter.Bereich = before.Bereich;
        rulesAfter.Werte.Vorrat = before.Werte.Vorrat;
        rulesAfter.Werte.Zellenzahl = before.Werte.Zellenzahl;
        if (!(rulesAfter == before))
            Violation("mass %d changed its own rules or colour in its step", nummer);
        if (raised && !(after.Bereich == before.Bereich && after.Werte.Zellenzahl == before.Werte.Zellenzahl))
            Violation("mass %d raised in its step but changed its box or Zellenzahl", nummer);
        if (before.Soft && before.Werte.Zellenzahl == 0 && !(after == before))
            Violation("mass %d changed its fields in a step with Zellenzahl 0", nummer);

        const int changedCells = CheckCells(nummer);
        if (!raised && before.Soft && summen_[nummer] + after.Werte.Vorrat != substanceBefore)
            Violation("mass %d lost its heights plus Vorrat in a completed step: %lld before, %lld after "
                      "(Vorrat %d -> %d)",
                      nummer, static_cast<long long>(substanceBefore),
                      static_cast<long long>(summen_[nummer] + after.Werte.Vorrat), before.Werte.Vorrat,
                      after.Werte.Vorrat);
        const int changedPixels = CheckPicture(nummer);
        if (before.Soft && before.Werte.Zellenzahl == 0 && (changedCells != 0 || changedPixels != 0))
            Violation("mass %d changed %d cells and %d pixels in a step with Zellenzahl 0", nummer, changedCells,
                      changedPixels);
    }

    void Describe() const
    {
        std::fprintf(stderr, "frame %d, step of mass %d; the masses before it:\n", frame_, stepped_);
        for (const TMasse* masse : massen_) {
            if (masse == nullptr)
                continue;
            const TMassRecord& r = masse->Nummer == stepped_ ? before_ : records_[masse->Nummer];
            const char* kind = dynamic_cast<const TFormMatrixMasse*>(masse) != nullptr ? "TFormMatrixMasse"
                               : r.Soft                                                ? "TGrundMasse"
                                                                                       : "TRandMasse";
            std::fprintf(stderr, "  %3d %-16s Bereich %d %d %d %d", r.Nummer, kind, r.Bereich.Left, r.Bereich.Top,
                         r.Bereich.Right, r.Bereich.Bottom);
            if (r.Soft)
                JedenWert(r.Werte, [](const char* name, std::int64_t wert) {
                    std::fprintf(stderr, " %s %lld", name, static_cast<long long>(wert));
                });
            std::fputc('\n', stderr);
        }
    }

private:
    // Raw pointers in the walks: the containers' accessors are instrumented, and an instrumented
    // function is not inlined into one that is not.
    // Returns how many cells changed.
    DXTEST_NO_COVERAGE int CheckCells(std::uint8_t nummer)
    {
        int changed = 0;
        std::uint8_t* besitzer = besitzer_.get();
        std::uint16_t* hoehe = hoehe_.get();
        std::fill(std::begin(summen_), std::end(summen_), 0);
        for (int y = 0; y < kGridHeight; ++y) {
            for (int x = 0; x < kGridWidth; ++x, ++besitzer, ++hoehe) {
                const auto [owner, height] = ReadCell(*engine_, x, y);
                if (owner == 0 && height != 0)
                    Violation("the step of mass %d left free cell (%d, %d) at height %u", nummer, x, y, height);
                if (owner != *besitzer || height != *hoehe) {
                    const bool mineOrFree = *besitzer == nummer || *besitzer == 0;
                    if (!mineOrFree || (owner != nummer && owner != 0))
                        Violation("the step of mass %d changed cell (%d, %d) from owner %d height %u to owner %d "
                                  "height %u",
                                  nummer, x, y, *besitzer, *hoehe, owner, height);
                    *besitzer = owner;
                    *hoehe = height;
                    ++changed;
                }
                summen_[owner] += height;
            }
        }
        return changed;
    }

    // Returns how many pixels changed.
    DXTEST_NO_COVERAGE int CheckPicture(std::uint8_t nummer)
    {
        int changed = 0;
        if (const std::optional<std::ptrdiff_t> offset = picture_->ChangedGuard())
            Violation("the step of mass %d wrote outside the picture's rows, at byte %td from pixel (0, 0) "
                      "(pitch %d)",
                      nummer, *offset, picture_->Pitch());
        for (int y = 0; y < kGridHeight; ++y) {
            std::uint8_t* row = picture_->Row(y);
            std::uint8_t* old = pixels_.get() + static_cast<std::size_t>(y) * kRowBytes;
            if (std::memcmp(row, old, kRowBytes) == 0)
                continue;
            const std::uint8_t* besitzer = besitzer_.get() + static_cast<std::size_t>(y) * kGridWidth;
            for (int x = 0; x < kGridWidth; ++x) {
                std::uint16_t now, was;
                std::memcpy(&now, row + 2 * x, sizeof now);
                std::memcpy(&was, old + 2 * x, sizeof was);
                if (now == was)
                    continue;
                ++changed;
                if (besitzer[x] != nummer)
                    Violation("the step of mass %d drew pixel (%d, %d) over a cell of owner %d", nummer, x, y,
                              besitzer[x]);
                if ((now & 0x8000U) != 0)
                    Violation("the step of mass %d drew pixel (%d, %d) with bit 15 set: %04X", nummer, x, y, now);
            }
            std::memcpy(old, row, kRowBytes);
        }
        return changed;
    }

    TMasseEngine* engine_ = nullptr;
    TGuardedPicture* picture_ = nullptr;
    std::unique_ptr<std::uint8_t[]> besitzer_{new std::uint8_t[kCellCount]};
    std::unique_ptr<std::uint16_t[]> hoehe_{new std::uint16_t[kCellCount]};
    std::int64_t summen_[256] = {};
    std::unique_ptr<std::uint8_t[]> pixels_{new std::uint8_t[std::size_t{kRowBytes} * kGridHeight]};
    std::array<TMasse*, 256> massen_{};
    std::array<TMassRecord, 256> records_{};
    int frame_ = 0;
    int stepped_ = 0;
    TMassRecord before_{};
};

// ---- Building the masses from the input -------------------------------------------------------

struct TCellBox {
    int Left = kGridWidth, Top = kGridHeight, Right = -1, Bottom = -1;
    int Count = 0;
    void Add(int x, int y)
    {
        Left = std::min(Left, x);
        Top = std::min(Top, y);
        Right = std::max(Right, x);
        Bottom = std::max(Bottom, y);
        ++Count;
    }
};

TForm MakeShape(FuzzedDataProvider& input)
{
    TForm form{};
    switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0: // every byte covered, as a glyph file of ones makes it
        form.fill(1);
        break;
    case 1: { // a few rectangles drawn or erased
        const int count = input.ConsumeIntegralInRange(1, 6);
        for (int i = 0; i < count; ++i) {
            const int left = input.ConsumeIntegralInRange(0, kFormSize - 1);
            const int top = input.ConsumeIntegralInRange(0, kFormSize - 1);
            const int right = std::min(kFormSize - 1, left + input.ConsumeIntegralInRange(0, kFormSize - 1));
            const int bottom = std::min(kFormSize - 1, top + input.ConsumeIntegralInRange(0, kFormSize - 1));
            const std::uint8_t value = input.ConsumeIntegral<std::uint8_t>();
            for (int c = left; c <= right; ++c)
                for (int r = top; r <= bottom; ++r)
                    form[static_cast<std::size_t>(c * kFormSize + r)] = value;
        }
        break;
    }
    case 2: { // scattered cells of a given density
        TRandom zufall(input.ConsumeIntegral<std::uint32_t>());
        const std::uint32_t density = input.ConsumeIntegralInRange<std::uint32_t>(1, 100);
        for (std::uint8_t& byte : form)
            byte = zufall.Random(100) < density ? 1 : 0;
        break;
    }
    default: { // the bytes themselves
        const std::vector<std::uint8_t> bytes = input.ConsumeBytes<std::uint8_t>(form.size());
        std::copy(bytes.begin(), bytes.end(), form.begin());
        break;
    }
    }
    return form;
}

// Claims the free cells of a random rectangle for mass `nummer`, with random heights.
DXTEST_NO_COVERAGE void ClaimRectangle(FuzzedDataProvider& input, TMasseEngine& engine, std::uint8_t nummer, TCellBox& cells)
{
    const int left = input.ConsumeIntegralInRange(0, kGridWidth - 1);
    const int top = input.ConsumeIntegralInRange(0, kGridHeight - 1);
    const int right = std::min(kGridWidth - 1, left + input.ConsumeIntegralInRange(0, 99));
    const int bottom = std::min(kGridHeight - 1, top + input.ConsumeIntegralInRange(0, 99));
    const bool even = input.ConsumeBool();
    const std::uint16_t highest = input.ConsumeIntegral<std::uint16_t>();
    TRandom zufall(input.ConsumeIntegral<std::uint32_t>());
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            if (ReadCell(engine, x, y).Besitzer != 0)
                continue;
            const auto hoehe = even ? highest : static_cast<std::uint16_t>(zufall.Random(std::uint32_t{highest} + 1));
            Belegen(engine, x, y, nummer, hoehe);
            cells.Add(x, y);
        }
    }
}

template <class T> T SmallOrAny(FuzzedDataProvider& input, T small)
{
    return input.ConsumeBool() ? input.ConsumeIntegralInRange<T>(-small, small) : input.ConsumeIntegral<T>();
}

// Every rule over its whole range, or near the values the program uses.
void RandomRules(FuzzedDataProvider& input, TGrundMasse& masse)
{
    const bool smallShifts = input.ConsumeBool();
    for (std::uint8_t* fluss : {&masse.FlussLinks, &masse.FlussRechts, &masse.FlussOben, &masse.FlussUnten})
        *fluss = smallShifts ? input.ConsumeIntegralInRange<std::uint8_t>(0, 17) : input.ConsumeIntegral<std::uint8_t>();
    const bool smallThresholds = input.ConsumeBool();
    for (std::uint16_t* schwelle : {&masse.Wachsschwelle, &masse.Sterbeschwelle})
        *schwelle = smallThresholds ? input.ConsumeIntegralInRange<std::uint16_t>(0, 2000)
                                    : input.ConsumeIntegral<std::uint16_t>();
    masse.Abgabe = SmallOrAny<std::int32_t>(input, 1000);
    masse.Vorrat = SmallOrAny<std::int32_t>(input, 1000000);
    masse.Rot = input.ConsumeIntegral<std::uint8_t>();
    masse.Gruen = input.ConsumeIntegral<std::uint8_t>();
    masse.Blau = input.ConsumeIntegral<std::uint8_t>();
}

// The box: mostly the cells' own box, else anywhere on the grid (possibly empty), or any values.
void RandomBox(FuzzedDataProvider& input, TMasse& masse, const TCellBox& cells)
{
    const int mode = input.ConsumeIntegralInRange(0, 7);
    if (mode <= 4) {
        masse.Bereich = TBereich{cells.Left, cells.Top, cells.Right, cells.Bottom};
    } else if (mode <= 6) {
        masse.Bereich = TBereich{input.ConsumeIntegralInRange(0, kGridWidth - 1), input.ConsumeIntegralInRange(0, kGridHeight - 1),
                              input.ConsumeIntegralInRange(0, kGridWidth - 1), input.ConsumeIntegralInRange(0, kGridHeight - 1)};
    } else {
        masse.Bereich = TBereich{input.ConsumeIntegral<std::int32_t>(), input.ConsumeIntegral<std::int32_t>(),
                              input.ConsumeIntegral<std::int32_t>(), input.ConsumeIntegral<std::int32_t>()};
    }
}

// Zellenzahl: the count of cells, the count of visits a step would make, or any value.
std::uint16_t RandomCount(FuzzedDataProvider& input, int cells)
{
    switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0: return static_cast<std::uint16_t>(std::min(cells, 0xFFFF));
    case 1: return static_cast<std::uint16_t>(std::min(2 * cells, 0xFFFF));
    default: return input.ConsumeIntegral<std::uint16_t>();
    }
}

void AddSoftMass(FuzzedDataProvider& input, TCommunication& communication, TMasseEngine& engine)
{
    auto& masse = NeueMasse<TGrundMasse>(communication, engine);
    TCellBox cells;
    const int rectangles = input.ConsumeIntegralInRange(1, 4);
    for (int i = 0; i < rectangles; ++i)
        ClaimRectangle(input, engine, masse.Nummer, cells);
    RandomRules(input, masse);
    RandomBox(input, masse, cells);
    masse.Zellenzahl = RandomCount(input, cells.Count);
}

void AddLetterMass(FuzzedDataProvider& input, TCommunication& communication, TMasseEngine& engine,
                   std::vector<std::unique_ptr<TForm>>& shapes)
{
    shapes.push_back(std::make_unique<TForm>(MakeShape(input)));
    const int x = input.ConsumeIntegralInRange(-kFormSize, kGridWidth);
    const int y = input.ConsumeIntegralInRange(-kFormSize, kGridHeight);
    TRandom zufall(input.ConsumeIntegral<std::uint32_t>());
    auto& masse = NeueMasse<TFormMatrixMasse>(communication, engine, x, y, *shapes.back(), zufall);
    TCellBox cells;
    if (masse.Zellenzahl != 0) {
        cells.Add(masse.Bereich.Left, masse.Bereich.Top);
        cells.Add(masse.Bereich.Right, masse.Bereich.Bottom);
        cells.Count = masse.Zellenzahl;
    }
    const bool changed = input.ConsumeBool();
    if (!changed)
        return; // as the scene builds it
    // Cells beyond the shape make boxes larger than the shape's window.
    const int rectangles = input.ConsumeIntegralInRange(0, 2);
    for (int i = 0; i < rectangles; ++i)
        ClaimRectangle(input, engine, masse.Nummer, cells);
    if (input.ConsumeBool())
        RandomRules(input, masse);
    RandomBox(input, masse, cells);
    masse.Zellenzahl = RandomCount(input, cells.Count);
}

// What every input reuses: the picture, the checker's copies, the engine's block and the log.
struct TFuzzStorage {
    TGuardedPicture Picture;
    TWorldChecker Checker;
    // Exactly one engine large, so that AddressSanitizer still sees a write past its end.
    std::unique_ptr<std::byte[]> EngineBlock{new std::byte[sizeof(TFuzzEngine)]};
    TStepLog Log;
};
TFuzzStorage* storage = nullptr;

// The engine built into the reused block; destroys its masses with it.
struct TEngineInBlock {
    TEngineInBlock(std::byte* block, TCommunication& communication) : Engine(*new (block) TFuzzEngine(communication)) {}
    ~TEngineInBlock() { Engine.~TFuzzEngine(); }
    TEngineInBlock(const TEngineInBlock&) = delete;
    TEngineInBlock& operator=(const TEngineInBlock&) = delete;
    TFuzzEngine& Engine;
};

void DescribeWorld()
{
    if (storage != nullptr)
        storage->Checker.Describe();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitialisiereSchattierung();
    static TFuzzStorage kept;
    storage = &kept;
    stepLog = &kept.Log;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    TCommunication communication{WriteErrorLog};
    TGuardedPicture& picture = storage->Picture;
    // Pitch: a row of 1280 bytes plus 8 to 256 bytes of padding.
    const int pitch = kRowBytes + 8 * input.ConsumeIntegralInRange(1, 32);
    picture.Reset(pitch, input.ConsumeIntegral<std::uint16_t>() & 0x7FFF);
    communication.SurfacePointer = picture.Pixels();
    communication.Pitch = picture.Pitch();

    std::vector<std::unique_ptr<TForm>> shapes; // outlive the engine, which owns the masses
    TEngineInBlock built(storage->EngineBlock.get(), communication);
    TFuzzEngine& engine = built.Engine;
    if (input.ConsumeBool())
        NeueMasse<TRandMasse>(communication, engine);
    const int masses = input.ConsumeIntegralInRange(1, 6);
    for (int i = 0; i < masses; ++i) {
        if (input.ConsumeBool())
            AddLetterMass(input, communication, engine, shapes);
        else
            AddSoftMass(input, communication, engine);
    }

    TWorldChecker& checker = storage->Checker;
    checker.Begin(engine, picture);
    const int frames = input.ConsumeIntegralInRange(1, 6);
    for (int frame = 0; frame < frames; ++frame) {
        communication.ClearSurface = input.ConsumeBool();
        for (int n = 1; n <= 255; ++n)
            if (engine.Massen[static_cast<std::size_t>(n)] != nullptr)
                checker.Step(frame, static_cast<std::uint8_t>(n));
    }
    return 0;
}
