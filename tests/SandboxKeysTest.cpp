// The sandbox's key table against what is made from it and what describes it: a binding added to
// the table and missing from a text, or one that steals another's presses, fails here.

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "programs/web/Shortcuts.h"
#include "shell/Guide.h"
#include "shell/ProgramOptions.h"
#include "world/scene/SandkastenTasten.h"

namespace {

// The name as a key's name: not the tail of a longer one ("Enter" in "Alt+Enter") nor the head
// of one ("F2" in "F20").
bool NamesKey(const std::string& text, const std::string& name)
{
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const auto partOfName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+'; };
        const bool startsHere = at == 0 || !partOfName(text[at - 1]);
        const std::size_t end = at + name.size();
        const bool endsHere = end == text.size() || std::isalnum(static_cast<unsigned char>(text[end])) == 0;
        if (startsHere && endsHere)
            return true;
    }
    return false;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + '\n';
    return text;
}

std::string SourceFile(const std::string& path)
{
    std::ifstream file(std::string(DXTEST_SOURCE_DIR) + "/" + path, std::ios::binary);
    EXPECT_TRUE(file) << path;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(SandboxKeysTest, EveryBindingIsNamedWhereTheKeysAreDescribed)
{
    const std::vector<std::pair<std::string, std::string>> descriptions = {
        {"the help on screen", Joined(HelpText(true))},
        {"--help", kProgramHelp},
        {"the manual page", SourceFile("packaging/linux/dxtest.6.in")},
        {"the README", SourceFile("README.md")},
    };
    for (const TTastenBelegung& belegung : kSandkastenTasten)
        for (const auto& [where, text] : descriptions)
            EXPECT_TRUE(NamesKey(text, belegung.Name)) << belegung.Name << " is missing from " << where;
}

// A key whose presses two commands count at once, with modifiers both accept, would do both.
TEST(SandboxKeysTest, NoPressCountsForTwoCommands)
{
    for (const TTastenBelegung& a : kSandkastenTasten) {
        for (const TTastenBelegung& b : kSandkastenTasten) {
            if (&a == &b || a.Taste != b.Taste || a.Befehl == b.Befehl)
                continue;
            for (int held = 0; held < 8; ++held) {
                const bool strg = (held & 1) != 0, umschalt = (held & 2) != 0, alt = (held & 4) != 0;
                EXPECT_FALSE(ModifikatorenPassen(a.Mit, alt, strg, umschalt) && ModifikatorenPassen(b.Mit, alt, strg, umschalt))
                    << a.Name << " and " << b.Name << " share a press";
            }
        }
    }
}

TEST(SandboxKeysTest, ThePageLeavesExactlyTheCtrlBindingsToTheProgram)
{
    EXPECT_EQ(SandboxShortcuts(), "Ctrl+KeyZ Ctrl+KeyY Ctrl+Shift+KeyY Ctrl+Shift+KeyZ");
}

} // namespace
