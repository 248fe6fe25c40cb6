#include "tools/render/RenderOptions.h"

#include <charconv>
#include <limits>

const char kRenderUsage[] =
    "usage: dxtest-render [--frames N] [--seed S] [--font PATH] [--png FILE] [--every K DIR] "
    "[--hud] [--dump-state-at N PREFIX]...";

namespace {

// Hands out the arguments one by one; a flag that wants more values than are left is an error.
class ArgumentReader {
public:
    explicit ArgumentReader(std::span<const std::string> arguments) : arguments_(arguments) {}

    bool Done() const { return next_ == arguments_.size(); }
    const std::string& Next() { return arguments_[next_++]; }

    const std::string& ValueOf(const std::string& flag)
    {
        if (Done())
            throw UsageError(flag + " needs a value");
        return Next();
    }

    // Decimal digits only, 0..4294967295.
    std::uint32_t NumberOf(const std::string& flag)
    {
        const std::string& text = ValueOf(flag);
        std::uint64_t value = 0;
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data(), end, value);
        if (text.empty() || error == std::errc::invalid_argument || stop != end)
            throw UsageError(flag + ": '" + text + "' is not a number");
        if (error == std::errc::result_out_of_range || value > std::numeric_limits<std::uint32_t>::max())
            throw UsageError(flag + ": " + text + " is out of range (0 to 4294967295)");
        return static_cast<std::uint32_t>(value);
    }

private:
    std::span<const std::string> arguments_;
    std::size_t next_ = 0;
};

} // namespace

RenderOptions ParseRenderOptions(std::span<const std::string> arguments)
{
    RenderOptions options;
    ArgumentReader reader(arguments);
    while (!reader.Done()) {
        const std::string& flag = reader.Next();
        if (flag == "--frames") {
            options.Frames = reader.NumberOf(flag);
        } else if (flag == "--seed") {
            options.Seed = reader.NumberOf(flag);
        } else if (flag == "--font") {
            options.Font = reader.ValueOf(flag);
        } else if (flag == "--png") {
            options.Png = reader.ValueOf(flag);
        } else if (flag == "--every") {
            options.Every = reader.NumberOf(flag);
            if (options.Every == 0)
                throw UsageError("--every: K must be at least 1");
            options.EveryDirectory = reader.ValueOf(flag);
        } else if (flag == "--dump-state-at") {
            const std::uint32_t frame = reader.NumberOf(flag);
            options.Dumps.push_back({frame, reader.ValueOf(flag)});
        } else if (flag == "--hud") {
            options.Hud = true;
        } else if (flag == "--help" || flag == "-h") {
            options.Help = true;
        } else {
            throw UsageError("unknown option '" + flag + "'");
        }
    }
    for (const StateDumpRequest& dump : options.Dumps)
        if (dump.Frame > options.Frames)
            throw UsageError("--dump-state-at " + std::to_string(dump.Frame) + " lies beyond the last frame (" +
                             std::to_string(options.Frames) + ")");
    return options;
}
