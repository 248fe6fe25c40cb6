#pragma once
// Where the title scene puts its letters: one 60 x 60 glyph matrix per character, 30 columns
// apart from column 50 on row 100; a longer text wraps onto further rows 70 apart, and a newline
// starts the next row. The glyph tool's preview draws the same layout, so it includes this header
// (and nothing else of the program).

#include <string_view>
#include <vector>

constexpr char kTitelText[] = "Das ist ein Test";
constexpr int kTitelBuchstaben = sizeof kTitelText - 1;
constexpr int kTitelBuchstabenAbstand = 30;
constexpr int kTitelOben = 100;
constexpr int kTitelZeilenAbstand = 70;
// Letters a row: the 19th starts at column 590, its 30 columns end inside the border.
constexpr int kTitelBuchstabenJeZeile = 19;
// Rows whose matrices lie inside the border: the 5th spans rows 380 to 439, a 6th would reach 509.
constexpr int kTitelZeilen = 5;
constexpr int kTitelHoechstBuchstaben = kTitelBuchstabenJeZeile * kTitelZeilen;

constexpr char kTitelZeilenumbruch = '\n';

// Left column of the letter in column 0.. of its row, top row of row 0.. of the text.
constexpr int TitelSpalteLinks(int column)
{
    return kTitelBuchstabenAbstand * (column + 1) + 20;
}
constexpr int TitelZeileOben(int row)
{
    return kTitelOben + kTitelZeilenAbstand * row;
}

// Left column of letter number 1..kTitelHoechstBuchstaben of a text without newlines.
constexpr int TitelBuchstabeLinks(int number)
{
    return TitelSpalteLinks((number - 1) % kTitelBuchstabenJeZeile);
}

// Top row of letter number 1..kTitelHoechstBuchstaben of a text without newlines.
constexpr int TitelBuchstabeOben(int number)
{
    return TitelZeileOben((number - 1) / kTitelBuchstabenJeZeile);
}

struct TTitelPlatz {
    int Left;
    int Top;
    int Row; // 0.. from the top; a text whose last letter is on row kTitelZeilen or below does not fit
    friend bool operator==(const TTitelPlatz&, const TTitelPlatz&) = default;
};

// Where each letter of Text goes, in the text's order: 19 a row, a newline (which is no letter)
// starting the next row.
inline std::vector<TTitelPlatz> TitleLetterPlaces(std::string_view Text)
{
    std::vector<TTitelPlatz> places;
    int row = 0;
    int column = 0;
    for (const char zeichen : Text) {
        if (zeichen == kTitelZeilenumbruch || column == kTitelBuchstabenJeZeile) {
            ++row;
            column = 0;
        }
        if (zeichen != kTitelZeilenumbruch)
            places.push_back(TTitelPlatz{TitelSpalteLinks(column++), TitelZeileOben(row), row});
    }
    return places;
}

static_assert(TitelBuchstabeLinks(kTitelBuchstabenJeZeile) + kTitelBuchstabenAbstand <= 639);
static_assert(TitelBuchstabeOben(kTitelHoechstBuchstaben) + 59 < 479);
