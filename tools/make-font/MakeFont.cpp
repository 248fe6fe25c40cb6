// make-font: renders the glyph matrices that the title scene builds its letters from.
//
// Output: 256 records of 60 x 60 bytes, one per Windows-1252 character code, no header.
// A record is stored column after column (byte c * 60 + r is column c, row r); 255 marks a
// covered cell, 0 an empty one. The title places its letters only 30 columns apart and the
// left letter keeps the cells where two overlap, so every glyph is drawn centred in the left
// 30 columns of its matrix, on a baseline shared by all codes.
//
// Usage: make-font --font PATH.ttf --out PATH.mtx [--preview PICTURE.pgm|PICTURE.png]

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include "os/AtomicFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "world/scene/TitelLayout.h"
#include "runtime/Windows1252.h"

namespace {

// Layout of the glyph file.
constexpr int kCellSize = 60;
constexpr int kRecordSize = kCellSize * kCellSize;
constexpr int kCodeCount = 256;
constexpr std::uint8_t kCovered = 255;

// Glyph placement inside a record, tuned so the title reads well at a 30-column advance.
constexpr int kSlotWidth = kTitelBuchstabenAbstand;
constexpr int kEdgeMargin = 1;     // rows and columns kept clear at every edge of a record
constexpr int kBaselineRow = 46;   // bottom row of letters that stand on the baseline
constexpr int kPixelWidth = 40;    // horizontal em size; narrower than the height so that
constexpr int kPixelHeight = 48;   // bold letters fit the 30-column advance
constexpr std::uint8_t kCoverageThreshold = 128;  // anti-aliased coverage counted as ink
constexpr double kShrinkStep = 0.95;  // per retry, for the few glyphs too large for a record
constexpr double kSmallestScale = 0.25;

// Exit codes.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ToolError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------------------------
// Character set

// The character drawn for a code; none for control codes, undefined codes and the two blanks,
// whose records stay empty.
std::optional<char32_t> characterToDraw(int code) {
  const bool control = code < 0x20 || code == 0x7F;
  const bool blank = code == 0x20 || code == 0xA0;
  if (control || blank) {
    return std::nullopt;
  }
  return windows1252::ToUnicode(static_cast<unsigned char>(code));
}

// ---------------------------------------------------------------------------------------------
// Rendering

// The thresholded ink of one glyph, trimmed to its bounding box (row-major).
struct Ink {
  int width = 0;
  int height = 0;
  int rowsAboveBaseline = 0;  // of its top row: 1 for a row that sits right on the baseline
  std::vector<bool> covered;

  bool empty() const { return width == 0 || height == 0; }
  int rowsBelowBaseline() const { return height - rowsAboveBaseline; }
  bool at(int column, int row) const { return covered[static_cast<std::size_t>(row * width + column)]; }
};

std::string hex(unsigned value, int digits) {
  std::ostringstream text;
  text << std::uppercase << std::hex << std::setfill('0') << std::setw(digits) << value;
  return text.str();
}

// FreeType leaves its message strings out of the library; its error header builds them on request.
const char* freeTypeErrorText(FT_Error error) {
#undef FTERRORS_H_
#define FT_ERROR_START_LIST switch (error) {
#define FT_ERRORDEF(identifier, value, text) \
  case value:                                \
    return text;
#define FT_ERROR_END_LIST }
#include FT_ERRORS_H
  return "unknown error";
}

std::string freeTypeMessage(FT_Error error, std::string_view what) {
  return "FreeType: " + std::string(what) + " failed: " + freeTypeErrorText(error) + " (error 0x" +
         hex(static_cast<unsigned>(error), 2) + ")";
}

void checkFreeType(FT_Error error, std::string_view what) {
  if (error != 0) {
    throw ToolError(freeTypeMessage(error, what));
  }
}

// Top row of a bitmap; FreeType stores bottom-up bitmaps with a negative pitch.
const unsigned char* topRow(const FT_Bitmap& bitmap) {
  if (bitmap.pitch >= 0) {
    return bitmap.buffer;
  }
  return bitmap.buffer - static_cast<std::ptrdiff_t>(bitmap.pitch) * (static_cast<int>(bitmap.rows) - 1);
}

bool coverageAt(const FT_Bitmap& bitmap, int column, int row) {
  return topRow(bitmap)[static_cast<std::ptrdiff_t>(row) * bitmap.pitch + column] >= kCoverageThreshold;
}

// Thresholds a rendered grey bitmap and cuts it down to the rows and columns that hold ink.
Ink inkOf(const FT_Bitmap& bitmap, int bitmapTop) {
  const int width = static_cast<int>(bitmap.width);
  const int height = static_cast<int>(bitmap.rows);
  int firstColumn = width, lastColumn = -1, firstRow = height, lastRow = -1;
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      if (coverageAt(bitmap, column, row)) {
        firstColumn = std::min(firstColumn, column);
        lastColumn = std::max(lastColumn, column);
        firstRow = std::min(firstRow, row);
        lastRow = std::max(lastRow, row);
      }
    }
  }
  Ink ink;
  if (lastRow < 0) {
    return ink;
  }
  ink.width = lastColumn - firstColumn + 1;
  ink.height = lastRow - firstRow + 1;
  ink.rowsAboveBaseline = bitmapTop - firstRow;
  ink.covered.resize(static_cast<std::size_t>(ink.width * ink.height));
  for (int row = 0; row < ink.height; ++row) {
    for (int column = 0; column < ink.width; ++column) {
      ink.covered[static_cast<std::size_t>(row * ink.width + column)] =
          coverageAt(bitmap, firstColumn + column, firstRow + row);
    }
  }
  return ink;
}

class Font {
 public:
  explicit Font(const std::string& path) {
    FT_Library library = nullptr;
    checkFreeType(FT_Init_FreeType(&library), "initialisation");
    library_.reset(library);
    FT_Face face = nullptr;
    checkFreeType(FT_New_Face(library_.get(), path.c_str(), 0, &face), "opening font " + path);
    face_.reset(face);
    if (!FT_IS_SCALABLE(face_.get())) {
      throw ToolError("FreeType: " + path + " is not a scalable font");
    }
  }

  bool hasCharacter(char32_t character) const { return FT_Get_Char_Index(face_.get(), character) != 0; }

  // The ink of a character at the nominal size times scale.
  Ink render(char32_t character, double scale) const {
    const std::string what = "rendering U+" + hex(character, 4);
    checkFreeType(FT_Set_Pixel_Sizes(face_.get(), scaledSize(kPixelWidth, scale), scaledSize(kPixelHeight, scale)),
                  what);
    const FT_UInt index = FT_Get_Char_Index(face_.get(), character);
    checkFreeType(FT_Load_Glyph(face_.get(), index, FT_LOAD_RENDER | FT_LOAD_NO_BITMAP), what);
    const FT_GlyphSlot slot = face_->glyph;
    if (slot->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
      throw ToolError("FreeType: " + what + " gave no grey-level bitmap");
    }
    return inkOf(slot->bitmap, slot->bitmap_top);
  }

 private:
  static FT_UInt scaledSize(int size, double scale) {
    return static_cast<FT_UInt>(std::lround(size * scale));
  }

  struct LibraryDeleter {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
  };
  struct FaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
  };
  // Declared in this order so that the face is released before its library.
  std::unique_ptr<FT_LibraryRec_, LibraryDeleter> library_;
  std::unique_ptr<FT_FaceRec_, FaceDeleter> face_;
};

// ---------------------------------------------------------------------------------------------
// Placement

using GlyphRecord = std::array<std::uint8_t, kRecordSize>;

// Centred in the slot of the title advance, but never closer than the margin to the left edge.
int leftColumnFor(const Ink& ink) {
  return std::max(kEdgeMargin, (kSlotWidth - ink.width) / 2);
}

int topRowFor(const Ink& ink) {
  return kBaselineRow + 1 - ink.rowsAboveBaseline;
}

bool fitsInRecord(const Ink& ink) {
  const int rightEdge = leftColumnFor(ink) + ink.width;
  const int bottomEdge = topRowFor(ink) + ink.height;
  return topRowFor(ink) >= kEdgeMargin && bottomEdge <= kCellSize - kEdgeMargin &&
         rightEdge <= kCellSize - kEdgeMargin;
}

GlyphRecord recordOf(const Ink& ink) {
  GlyphRecord record{};
  const int left = leftColumnFor(ink);
  const int top = topRowFor(ink);
  for (int column = 0; column < ink.width; ++column) {
    for (int row = 0; row < ink.height; ++row) {
      if (ink.at(column, row)) {
        record[static_cast<std::size_t>((left + column) * kCellSize + top + row)] = kCovered;
      }
    }
  }
  return record;
}

struct GlyphTable {
  std::vector<GlyphRecord> records;
  std::vector<int> shrunkCodes;   // drawn smaller than the nominal size so that they fit
  std::vector<int> missingCodes;  // characters the font does not have; left empty
};

// Renders at the nominal size, shrinking step by step if the glyph would cross an edge.
std::optional<Ink> renderFitting(const Font& font, char32_t character, bool& shrunk) {
  shrunk = false;
  for (double scale = 1.0; scale >= kSmallestScale; scale *= kShrinkStep) {
    Ink ink = font.render(character, scale);
    if (fitsInRecord(ink)) {
      return ink;
    }
    shrunk = true;
  }
  return std::nullopt;
}

GlyphTable buildGlyphTable(const Font& font) {
  GlyphTable table;
  table.records.resize(kCodeCount);
  for (int code = 0; code < kCodeCount; ++code) {
    const std::optional<char32_t> character = characterToDraw(code);
    if (!character) {
      continue;
    }
    if (!font.hasCharacter(*character)) {
      table.missingCodes.push_back(code);
      continue;
    }
    bool shrunk = false;
    const std::optional<Ink> ink = renderFitting(font, *character, shrunk);
    if (!ink) {
      throw ToolError("glyph of code " + std::to_string(code) + " does not fit its record");
    }
    table.records[static_cast<std::size_t>(code)] = recordOf(*ink);
    if (shrunk) {
      table.shrunkCodes.push_back(code);
    }
  }
  return table;
}

std::vector<std::uint8_t> glyphFileBytes(const GlyphTable& table) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(kCodeCount * kRecordSize));
  for (const GlyphRecord& record : table.records) {
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  return bytes;
}

// ---------------------------------------------------------------------------------------------
// Preview: the title text as the title scene lays it out

constexpr int kCanvasWidth = 640;
constexpr int kCanvasHeight = 480;
constexpr std::uint8_t kBackgroundShade = 255;
constexpr std::array<std::uint8_t, 2> kLetterShades = {0, 110};  // alternate, to show who owns a cell

struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // row-major
};

// Letters claim their covered cells from left to right; a cell already claimed stays with the
// letter further left, as in the title scene.
GreyImage titlePreview(const GlyphTable& table) {
  GreyImage image{kCanvasWidth, kCanvasHeight,
                  std::vector<std::uint8_t>(static_cast<std::size_t>(kCanvasWidth * kCanvasHeight), kBackgroundShade)};
  std::vector<bool> claimed(image.pixels.size(), false);
  for (int number = 1; number <= kTitelBuchstaben; ++number) {
    const auto code = static_cast<unsigned char>(kTitelText[number - 1]);
    const GlyphRecord& record = table.records[code];
    for (int column = 0; column < kCellSize; ++column) {
      for (int row = 0; row < kCellSize; ++row) {
        const auto pixel = static_cast<std::size_t>((kTitelOben + row) * kCanvasWidth + TitelBuchstabeLinks(number) + column);
        if (record[static_cast<std::size_t>(column * kCellSize + row)] != 0 && !claimed[pixel]) {
          claimed[pixel] = true;
          image.pixels[pixel] = kLetterShades[static_cast<std::size_t>(number % 2)];
        }
      }
    }
  }
  return image;
}

std::vector<std::uint8_t> encodePgm(const GreyImage& image) {
  const std::string header = "P5\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
  std::vector<std::uint8_t> bytes(header.begin(), header.end());
  bytes.insert(bytes.end(), image.pixels.begin(), image.pixels.end());
  return bytes;
}

std::vector<std::uint8_t> encodePng(const GreyImage& image) {
  png_image description{};
  description.version = PNG_IMAGE_VERSION;
  description.width = static_cast<png_uint_32>(image.width);
  description.height = static_cast<png_uint_32>(image.height);
  description.format = PNG_FORMAT_GRAY;
  png_alloc_size_t size = 0;
  const bool sized = png_image_write_get_memory_size(description, size, 0, image.pixels.data(), 0, nullptr) != 0;
  std::vector<std::uint8_t> bytes(size);
  if (!sized ||
      png_image_write_to_memory(&description, bytes.data(), &size, 0, image.pixels.data(), 0, nullptr) == 0) {
    throw ToolError(std::string("libpng: ") + description.message);
  }
  bytes.resize(size);
  return bytes;
}

// ---------------------------------------------------------------------------------------------
// Command line

constexpr std::string_view kUsage =
    "usage: make-font --font PATH.ttf --out PATH.mtx [--preview PICTURE.pgm|PICTURE.png]\n"
    "Renders the 256 Windows-1252 character codes as 60x60 glyph matrices into PATH.mtx;\n"
    "--preview also draws the title text as the title scene lays it out.\n";

struct Options {
  std::string fontPath;
  std::string outPath;
  std::optional<std::string> previewPath;
};

bool wantsHelp(std::span<char* const> arguments) {
  return std::any_of(arguments.begin(), arguments.end(), [](std::string_view argument) {
    return argument == "--help" || argument == "-h";
  });
}

std::optional<std::string>& optionSlot(std::string_view name, std::optional<std::string>& font,
                                       std::optional<std::string>& out, std::optional<std::string>& preview) {
  if (name == "--font") {
    return font;
  }
  if (name == "--out") {
    return out;
  }
  if (name == "--preview") {
    return preview;
  }
  throw UsageError("unknown argument '" + std::string(name) + "'");
}

bool isPreviewFormat(const std::filesystem::path& path) {
  return path.extension() == ".pgm" || path.extension() == ".png";
}

Options parseArguments(std::span<char* const> arguments) {
  std::optional<std::string> font, out, preview;
  for (std::size_t i = 0; i < arguments.size(); i += 2) {
    const std::string_view name = arguments[i];
    std::optional<std::string>& slot = optionSlot(name, font, out, preview);
    if (i + 1 >= arguments.size() || std::string_view(arguments[i + 1]).empty()) {
      throw UsageError(std::string(name) + " needs a path");
    }
    if (slot) {
      throw UsageError(std::string(name) + " given twice");
    }
    slot = arguments[i + 1];
  }
  if (!font || !out) {
    throw UsageError("--font and --out are required");
  }
  if (preview && !isPreviewFormat(*preview)) {
    throw UsageError("--preview must name a .pgm or .png file");
  }
  if (preview && std::filesystem::path(*preview) == std::filesystem::path(*out)) {
    throw UsageError("--preview and --out must name different files");
  }
  return Options{*font, *out, preview};
}

std::string codeList(const std::vector<int>& codes) {
  std::string list;
  for (int code : codes) {
    list += " 0x" + hex(static_cast<unsigned>(code), 2);
  }
  return list;
}

void reportTable(const GlyphTable& table, const Options& options) {
  std::cout << "make-font: wrote " << kCodeCount << " glyphs to " << options.outPath << '\n';
  if (!table.shrunkCodes.empty()) {
    std::cout << "make-font: drawn smaller to fit:" << codeList(table.shrunkCodes) << '\n';
  }
  if (!table.missingCodes.empty()) {
    std::cout << "make-font: not in the font, left empty:" << codeList(table.missingCodes) << '\n';
  }
}

void run(const Options& options) {
  const Font font(options.fontPath);
  const GlyphTable table = buildGlyphTable(font);
  os::WriteFileAtomically(options.outPath, glyphFileBytes(table));
  reportTable(table, options);
  if (options.previewPath) {
    const GreyImage preview = titlePreview(table);
    const bool png = std::filesystem::path(*options.previewPath).extension() == ".png";
    os::WriteFileAtomically(*options.previewPath, png ? encodePng(preview) : encodePgm(preview));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<char* const> arguments(argv + 1, static_cast<std::size_t>(std::max(argc - 1, 0)));
  if (wantsHelp(arguments)) {
    std::cout << kUsage;
    return 0;
  }
  try {
    run(parseArguments(arguments));
    return 0;
  } catch (const UsageError& error) {
    std::cerr << "make-font: " << error.what() << '\n' << kUsage;
    return kExitUsage;
  } catch (const std::exception& error) {
    std::cerr << "make-font: " << error.what() << '\n';
    return kExitFailure;
  }
}
