/*
 * Turns one moment of the world into three files that share a path prefix: the cell grid and the
 * picture as raw bytes, the masses as JSON text. WriteStateDump calls one encoder for each and
 * passes the result on to be written; the encoders take their input as const and return a fresh
 * buffer. The binary forms carry no header or dimensions, so a reader must know the layout: three
 * bytes a cell, two a pixel.
 */
#include "tools/render/StateDump.h"

#include <sstream>

#include "masses/SpielMassen_Macro.h"
#include "scene/Menu1.h"
#include "tools/render/OutputFiles.h"

namespace {

// Low byte first whatever the host's byte order: 0x1234 is appended as 34 12.
void AppendWord(std::vector<std::uint8_t>& bytes, std::uint16_t word)
{
    bytes.push_back(static_cast<std::uint8_t>(word & 0xFFU));
    bytes.push_back(static_cast<std::uint8_t>(word >> 8U));
}

// The class name of the mass; the derived kinds are asked before their bases.
const char* KindOf(const TMasse& masse)
{
    if (dynamic_cast<const TFormMatrixMasse*>(&masse) != nullptr)
        return "TFormMatrixMasse";
    if (dynamic_cast<const TGrundMasse*>(&masse) != nullptr)
        return "TGrundMasse";
    if (dynamic_cast<const TRandMasse*>(&masse) != nullptr)
        return "TRandMasse";
    if (dynamic_cast<const THauptMenu*>(&masse) != nullptr)
        return "THauptMenu";
    return "TMasse";
}

// The character code whose glyph the mass was cut from, or -1 when its shape is no glyph.
int CharacterOf(const TFormMatrixMasse& masse)
{
    // Compares addresses, not shapes: an equal copy of a glyph gives -1. Empty entries are
    // skipped, and the lowest code wins if two share a glyph.
    for (std::size_t code = 0; code < Schrift.size(); ++code)
        if (Schrift[code] && Schrift[code].get() == &masse.Form)
            return static_cast<int>(code);
    return -1;
}

void DescribeSoftMass(std::ostringstream& out, const TGrundMasse& masse)
{
    // Starts with a comma, so the caller must already have written a member into the open object.
    // The unsigned{} casts make byte-sized values print as numbers, not characters.
    out << ", \"Vorrat\": " << masse.Vorrat << ", \"Zellenzahl\": " << masse.Zellenzahl
        << ", \"Rot\": " << unsigned{masse.Rot} << ", \"Gruen\": " << unsigned{masse.Gruen}
        << ", \"Blau\": " << unsigned{masse.Blau} << ", \"FlussLinks\": " << unsigned{masse.FlussLinks}
        << ", \"FlussRechts\": " << unsigned{masse.FlussRechts} << ", \"FlussOben\": " << unsigned{masse.FlussOben}
        << ", \"FlussUnten\": " << unsigned{masse.FlussUnten} << ", \"Wachsschwelle\": " << masse.Wachsschwelle
        << ", \"Sterbeschwelle\": " << masse.Sterbeschwelle << ", \"Abgabe\": " << masse.Abgabe;
}

} // namespace

std::vector<std::uint8_t> EncodeGrid(const TMasseEngine& engine)
{
    std::vector<std::uint8_t> bytes;
    // 640 * 480 * 3 = 921600 bytes, reserved at once so that the appends need not reallocate.
    bytes.reserve(std::size_t{kGridWidth} * kGridHeight * 3);
    for (const auto& row : engine.Zeilen()) {
        for (const TZelle& zelle : row) {
            bytes.push_back(zelle.Besitzer);
            AppendWord(bytes, zelle.Hoehe);
        }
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
        // Free numbers leave null entries; skipping them before the separator is chosen keeps
        // stray commas out of the list.
        if (masse == nullptr)
            continue;
        out << (first ? "\n" : ",\n");
        first = false;
        const TRect& box = masse->Bereich;
        out << "  {\"Nummer\": " << unsigned{masse->Nummer} << ", \"kind\": \"" << KindOf(*masse)
            << "\", \"Bereich\": [" << box.Left << ", " << box.Top << ", " << box.Right << ", " << box.Bottom << "]";
        if (const auto* soft = dynamic_cast<const TGrundMasse*>(masse))
            DescribeSoftMass(out, *soft);
        if (const auto* letter = dynamic_cast<const TFormMatrixMasse*>(masse)) {
            const int code = CharacterOf(*letter);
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
    // Appends to the name without a separator and keeps any dot already in it: "out/run.5" becomes
    // "out/run.5.grid".
    file += extension;
    return file;
}

void WriteStateDump(const std::filesystem::path& prefix, const TMasseEngine& engine,
                    std::span<const std::uint16_t> picture, std::uint32_t frame, std::uint32_t seed)
{
    WriteFileAtomically(DumpFile(prefix, ".grid"), EncodeGrid(engine));
    WriteFileAtomically(DumpFile(prefix, ".pic"), EncodePicture(picture));
    // Kept in a named local because the span below only refers to its bytes.
    const std::string description = DescribeMasses(engine, frame, seed);
    WriteFileAtomically(DumpFile(prefix, ".json"),
                        std::span(reinterpret_cast<const std::uint8_t*>(description.data()), description.size()));
}
