#pragma once
// Where the title scene puts its letters: one 60 x 60 glyph matrix per character, 30 columns
// apart from column 50 on row 100; a longer text wraps onto further rows 70 apart. The glyph
// tool's preview draws the same layout, so it includes this header (and nothing else of the
// program).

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

// Left column of letter number 1..kTitleMaxLetters.
constexpr int TitleLetterLeft(int number)
{
    return kTitleLetterSpacing * ((number - 1) % kTitleLettersPerRow + 1) + 20;
}

// Top row of letter number 1..kTitleMaxLetters.
constexpr int TitleLetterTop(int number)
{
    return kTitleTop + kTitleRowSpacing * ((number - 1) / kTitleLettersPerRow);
}

static_assert(TitleLetterLeft(kTitleLettersPerRow) + kTitleLetterSpacing <= 639);
static_assert(TitleLetterTop(kTitleMaxLetters) + 59 < 479);
