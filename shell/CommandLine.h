#pragma once
// The one command-line parser of both programs (CLI11 underneath, in CommandLine.cpp only): long
// options as "--opt value" or "--opt=value", "--" ends the options. Each program declares its
// options, the parser hands every occurrence to its handler in the order given, and every
// failure is an EUsage (exit code 2) whose message the program prefixes with its name.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "shell/ProgramOptions.h"

class TCommandLine {
public:
    using TValues = std::vector<std::string>;

    TCommandLine();
    TCommandLine(const TCommandLine&) = delete;
    TCommandLine& operator=(const TCommandLine&) = delete;
    ~TCommandLine();

    // An option taking least to most values; handle sees each occurrence's values, in order.
    // valueNames names them in CLI11's own messages ("N PREFIX").
    void Option(const std::string& names, const std::string& valueNames, int least, int most,
                std::function<void(const TValues&)> handle);
    // An option taking one value.
    void Option(const std::string& names, const std::string& valueName, std::function<void(const std::string&)> handle);
    // An option without a value ("-h,--help"); given sets the flag.
    void Flag(const std::string& names, bool& given);

    // One argument that is no option (before "--" or after it), named name in messages; without
    // this, the parser takes none.
    void Positional(const std::string& name, std::function<void(const std::string&)> handle);

    // Raises EUsage for an unknown option, a missing or extra value, any argument that is no option
    // beyond the one Positional takes, and whatever a handler raises.
    void Parse(std::span<const std::string> arguments);

private:
    struct TParser;
    std::unique_ptr<TParser> parser_;
    std::string positionalName_;
    std::function<void(const std::string&)> positional_;
};

// A whole decimal number from least to most; raises EUsage naming the option, the text and the
// range ("--delay: '0' is out of range (1 to 16777215)", "--frames: 'ten' is not a number").
std::uint32_t NumberOption(const std::string& option, const std::string& text, std::uint32_t least,
                           std::uint32_t most);
