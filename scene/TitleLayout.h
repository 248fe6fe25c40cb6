#pragma once
// Where the title scene puts its letters: one 60 x 60 glyph matrix per character, 30 columns
// apart. The glyph tool's preview draws the same layout, so it includes this header (and nothing
// else of the program).

constexpr char kTitleText[] = "Das ist ein Test";
constexpr int kTitleLetterCount = sizeof kTitleText - 1;
constexpr int kTitleLetterSpacing = 30;
constexpr int kTitleTop = 100;

// Left column of letter number 1..kTitleLetterCount.
constexpr int TitleLetterLeft(int number)
{
    return kTitleLetterSpacing * number + 20;
}
