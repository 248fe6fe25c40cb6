#pragma once
// Where the title scene puts its letters: one 60 x 60 glyph matrix per character, 30 columns
// apart from column 50 on row 100; a longer text wraps onto further rows 70 apart, and a newline
// starts the next row. The glyph tool's preview draws the same layout, so it includes this header
// (and nothing else of the program).

#include <string_view>
#include <vector>

constexpr char kTitleText[] = "Das ist ein Test";
constexpr int kTitleLetterCount = sizeof kTitleText - 1;
constexpr int kTitleLetterSpacing = 30;
constexpr int kTitleTop = 100;
constexpr int kTitleRowSpacing = 70;
// Letters a row: the 19th starts at column 590, its 30 columns end inside the border.
constexpr int kTitleLettersPerRow = 19;
// Rows whose matrices lie inside the border: the 5th spans rows 380 to 439, a 6th would reach 509.
constexpr int kTitleRows = 5;
constexpr int kTitleMaxLetters = kTitleLettersPerRow * kTitleRows;

constexpr char kTitleNewline = '\n';

// Left column of the letter in column 0.. of its row, top row of row 0.. of the text.
constexpr int TitleColumnLeft(int column)
{
    return kTitleLetterSpacing * (column + 1) + 20;
}
constexpr int TitleRowTop(int row)
{
    return kTitleTop + kTitleRowSpacing * row;
}

// Left column of letter number 1..kTitleMaxLetters of a text without newlines.
constexpr int TitleLetterLeft(int number)
{
    return TitleColumnLeft((number - 1) % kTitleLettersPerRow);
}

// Top row of letter number 1..kTitleMaxLetters of a text without newlines.
constexpr int TitleLetterTop(int number)
{
    return TitleRowTop((number - 1) / kTitleLettersPerRow);
}

struct TTitlePlace {
    int Left;
    int Top;
    int Row; // 0.. from the top; a text whose last letter is on row kTitleRows or below does not fit
    friend bool operator==(const TTitlePlace&, const TTitlePlace&) = default;
};

// Where each letter of Text goes, in the text's order: 19 a row, a newline (which is no letter)
// starting the next row.
inline std::vector<TTitlePlace> TitleLetterPlaces(std::string_view Text)
{
    std::vector<TTitlePlace> places;
    int row = 0;
    int column = 0;
    for (const char zeichen : Text) {
        if (zeichen == kTitleNewline || column == kTitleLettersPerRow) {
            ++row;
            column = 0;
        }
        if (zeichen != kTitleNewline)
            places.push_back(TTitlePlace{TitleColumnLeft(column++), TitleRowTop(row), row});
    }
    return places;
}

static_assert(TitleLetterLeft(kTitleLettersPerRow) + kTitleLetterSpacing <= 639);
static_assert(TitleLetterTop(kTitleMaxLetters) + 59 < 479);
