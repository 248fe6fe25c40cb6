/*
 * Turns the engine's cells, a picture and the registered masses into two byte buffers and one JSON
 * text, then writes them to three sibling files. The encoders only read what they are given and
 * return a finished buffer, so they can be used without touching the disk. WriteStateDump encodes
 * and writes one file before it starts the next. The JSON also draws on the shared glyph table
 * Schrift, to name a mass's shape by character code.
 */
#include "programs/dxtest-render/StateDump.h"

#include <sstream>

#include "world/masses/SpielMassen_Macro.h"
#include "world/scene/Menu1.h"
#include "os/AtomicFile.h"

namespace {

// Low byte first whatever the host's byte order: 0x1234 is appended as 0x34, 0x12.
void AppendWord(std::vector<std::uint8_t>& bytes, std::uint16_t word)
{
    bytes.push_back(static_cast<std::uint8_t>(word & 0xFFU));
    bytes.push_back(static_cast<std::uint8_t>(word >> 8U));
}

// The character code whose glyph is the shape, or -1 when the shape is no glyph.
int CharacterOf(const TForm& form)
{
    // Shapes are matched by address, not by content, so an equal copy of a glyph gives -1; empty
    // slots are passed over.
    for (std::size_t code = 0; code < Schrift.size(); ++code)
        if (Schrift[code] && Schrift[code].get() == &form)
            return static_cast<int>(code);
    return -1;
}

void DescribeSoftMass(std::ostringstream& out, const TGrundMasse& masse)
{
    JedenWert(masse.Werte(), [&out](const char* name, std::int64_t wert) { out << ", \"" << name << "\": " << wert; });
}

} // namespace

std::vector<std::uint8_t> EncodeGrid(const TMasseEngine& engine)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(std::size_t{kGridWidth} * kGridHeight * 3);
    for (const TZelle& zelle : engine.Zellen) { // row 0 first, each row from column 0
        bytes.push_back(zelle.Besitzer);
        AppendWord(bytes, zelle.Hoehe);
    }
    return bytes;
}

std::vector<std::uint8_t> EncodePicture(std::span<const std::uint16_t> picture)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(picture.size() * 2);
    for (const std::uint16_t pixel : picture)
        AppendWord(bytes, pixel);
    return bytes;
}

std::string DescribeMasses(const TMasseEngine& engine, std::uint32_t frame, std::uint32_t seed)
{
    std::ostringstream out;
    out << "{\"frame\": " << frame << ", \"seed\": " << seed << ", \"masses\": [";
    bool first = true;
    for (const TMasse* masse : engine.Massen) {
        if (masse == nullptr)
            continue;
        // A flag, not the loop position, decides the comma, because null slots are skipped and the
        // first one may be null.
        out << (first ? "\n" : ",\n");
        first = false;
        const TBereich& box = masse->Bereich;
        out << "  {\"Nummer\": " << unsigned{masse->Nummer} << ", \"kind\": \"" << masse->KindName()
            << "\", \"Bereich\": [" << box.Left << ", " << box.Top << ", " << box.Right << ", " << box.Bottom << "]";
        const TGrundMasse* soft = masse->Grundmasse();
        if (soft != nullptr)
            DescribeSoftMass(out, *soft);
        // Zeichen has three outcomes: absent without a shape, null for a shape that is no glyph,
        // else the code.
        if (const TForm* form = soft != nullptr ? soft->Formmatrix() : nullptr) {
            const int code = CharacterOf(*form);
            out << ", \"Zeichen\": ";
            if (code < 0)
                out << "null";
            else
                out << code;
        }
        out << "}";
    }
    out << "\n]}\n";
    return out.str();
}

std::filesystem::path DumpFile(const std::filesystem::path& prefix, const char* extension)
{
    std::filesystem::path file = prefix;
    // The path's += inserts no separator: run.5 with .pic gives run.5.pic.
    file += extension;
    return file;
}

void WriteStateDump(const std::filesystem::path& prefix, const TMasseEngine& engine,
                    std::span<const std::uint16_t> picture, std::uint32_t frame, std::uint32_t seed)
{
    // If one write throws, the files written before it stay.
    os::WriteFileAtomically(DumpFile(prefix, ".grid"), EncodeGrid(engine));
    os::WriteFileAtomically(DumpFile(prefix, ".pic"), EncodePicture(picture));
    os::WriteFileAtomically(DumpFile(prefix, ".json"), DescribeMasses(engine, frame, seed));
}
