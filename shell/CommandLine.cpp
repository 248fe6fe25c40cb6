#include "shell/CommandLine.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <map>
#include <string_view>

struct TCommandLine::TParser {
    CLI::App App;
    // How many values each option's name takes at least, to find the "--" that ends the options.
    std::map<std::string, int, std::less<>> Least;

    void Names(const std::string& names, int least)
    {
        for (std::size_t start = 0; start <= names.size();) {
            const std::size_t comma = std::min(names.find(',', start), names.size());
            Least[names.substr(start, comma - start)] = least;
            start = comma + 1;
        }
    }

    // Where the options end: at the first "--" that is no option's value. (CLI11 itself lets
    // options follow a "--" that comes right after an option's values.)
    std::size_t OptionsEnd(std::span<const std::string> arguments) const
    {
        for (std::size_t next = 0; next < arguments.size(); ++next) {
            const std::string& argument = arguments[next];
            if (argument == "--")
                return next;
            if (argument.find('=') != std::string::npos)
                continue;
            if (const auto known = Least.find(argument); known != Least.end())
                next += static_cast<std::size_t>(known->second);
        }
        return arguments.size();
    }
};

TCommandLine::TCommandLine() : parser_(std::make_unique<TParser>())
{
    CLI::App& app = parser_->App;
    // The programs write their own help; what CLI11 does not know is collected and refused in
    // Parse with a message of ours.
    app.set_help_flag();
    app.allow_extras();
}

TCommandLine::~TCommandLine() = default;

void TCommandLine::Option(const std::string& names, const std::string& valueNames, int least, int most,
                          std::function<void(const TValues&)> handle)
{
    // Handled as each occurrence is read, so that a repeated option acts in the order given (the
    // last value of a single-valued option counts).
    parser_->Names(names, least);
    parser_->App.add_option_function<TValues>(names, std::move(handle))
        ->type_name(valueNames)
        ->expected(least, most)
        // A single value leaves the next argument alone: it may be the program's file.
        ->allow_extra_args(most > 1)
        ->trigger_on_parse();
}

void TCommandLine::Option(const std::string& names, const std::string& valueName,
                          std::function<void(const std::string&)> handle)
{
    Option(names, valueName, 1, 1, [handle = std::move(handle)](const TValues& values) { handle(values.front()); });
}

void TCommandLine::Flag(const std::string& names, bool& given)
{
    parser_->Names(names, 0);
    parser_->App.add_flag(names, given);
}

void TCommandLine::Parse(std::span<const std::string> arguments)
{
    const std::size_t end = parser_->OptionsEnd(arguments);
    // CLI11 takes the arguments back to front.
    std::vector<std::string> reversed(arguments.rbegin() + static_cast<std::ptrdiff_t>(arguments.size() - end),
                                      arguments.rend());
    try {
        parser_->App.parse(reversed);
    } catch (const CLI::ParseError& error) {
        throw EUsage(error.what());
    }
    const std::vector<std::string> unknown = parser_->App.remaining();
    for (const std::string& argument : unknown)
        if (argument.starts_with("-"))
            throw EUsage("unknown option '" + argument + "'");
    std::vector<std::string> others = unknown;
    for (std::size_t at = end + 1; at < arguments.size(); ++at)
        others.push_back(arguments[at]);
    if (others.empty())
        return;
    if (!positional_)
        throw EUsage("unexpected argument '" + others.front() + "' (the options take no other arguments)");
    if (others.size() > 1)
        throw EUsage("unexpected argument '" + others.back() + "' (one " + positionalName_ + " at most)");
    positional_(others.front());
}

void TCommandLine::Positional(const std::string& name, std::function<void(const std::string&)> handle)
{
    positionalName_ = name;
    positional_ = std::move(handle);
}

std::uint32_t NumberOption(const std::string& option, const std::string& text, std::uint32_t least,
                           std::uint32_t most)
{
    const std::string range = "(" + std::to_string(least) + " to " + std::to_string(most) + ")";
    // Digits, perhaps after a minus: "-1" is a number, only out of range.
    const bool negative = text.starts_with("-");
    const std::string_view digits = std::string_view(text).substr(negative ? 1 : 0);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw EUsage(option + ": '" + text + "' is not a number " + range);
    std::uint64_t value = 0;
    const std::errc error = std::from_chars(digits.data(), digits.data() + digits.size(), value).ec;
    if (negative || error != std::errc{} || value < least || value > most)
        throw EUsage(option + ": '" + text + "' is out of range " + range);
    return static_cast<std::uint32_t>(value);
}
