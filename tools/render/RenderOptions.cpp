#include "tools/render/RenderOptions.h"

#include <charconv>
#include <limits>

#include "os/Os.h"

const char kRenderUsage[] =
    "usage: dxtest-render [--frames N] [--seed S] [--font PATH] [--png FILE] [--every K [DIR]] "
    "[--webp FILE] [--delay MS] [--hud] [--text TEXT] [--fps N] [--dump-state-at N PREFIX]...";

namespace {

// Hands out the arguments one by one; a flag that wants more values than are left is an error.
class ArgumentReader {
public:
    explicit ArgumentReader(std::span<const std::string> arguments) : arguments_(arguments) {}

    bool Done() const { return next_ == arguments_.size(); }
    // The next argument, if there is one and it is no option.
    bool NextIsValue() const { return !Done() && !arguments_[next_].starts_with("-"); }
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
    bool everyGiven = false;
    bool delayGiven = false;
    ArgumentReader reader(arguments);
    while (!reader.Done()) {
        const std::string& flag = reader.Next();
        if (flag == "--frames") {
            options.Frames = reader.NumberOf(flag);
        } else if (flag == "--seed") {
            options.Seed = reader.NumberOf(flag);
        } else if (flag == "--font") {
            options.Font = os::PathFromUtf8(reader.ValueOf(flag));
        } else if (flag == "--png") {
            options.Png = os::PathFromUtf8(reader.ValueOf(flag));
        } else if (flag == "--every") {
            options.Every = reader.NumberOf(flag);
            if (options.Every == 0)
                throw UsageError("--every: K must be at least 1");
            everyGiven = true;
            // DIR is optional: "--every 3 --webp f.webp" thins out the animation only.
            if (reader.NextIsValue()) {
                options.EveryDirectory = os::PathFromUtf8(reader.Next());
                if (options.EveryDirectory.empty())
                    throw UsageError("--every: the directory is empty");
            }
        } else if (flag == "--webp") {
            options.Webp = os::PathFromUtf8(reader.ValueOf(flag));
        } else if (flag == "--delay") {
            options.DelayMs = reader.NumberOf(flag);
            if (options.DelayMs == 0 || options.DelayMs > kMaxDelayMs)
                throw UsageError("--delay: MS must be 1 to " + std::to_string(kMaxDelayMs));
            delayGiven = true;
        } else if (flag == "--dump-state-at") {
            const std::uint32_t frame = reader.NumberOf(flag);
            options.Dumps.push_back({frame, os::PathFromUtf8(reader.ValueOf(flag))});
        } else if (flag == "--text") {
            options.Text = TitleTextOption(reader.ValueOf(flag));
        } else if (flag == "--fps") {
            options.FramesPerSecond = FramesPerSecondOption(reader.ValueOf(flag));
        } else if (flag == "--hud") {
            options.Hud = true;
        } else if (flag == "--help" || flag == "-h") {
            options.Help = true;
        } else {
            throw UsageError("unknown option '" + flag + "'");
        }
    }
    if (everyGiven && options.EveryDirectory.empty() && !options.Webp)
        throw UsageError("--every: give a directory DIR for the pictures, or --webp FILE");
    if (delayGiven && !options.Webp)
        throw UsageError("--delay sets the animation's frame time and needs --webp FILE");
    if (options.Webp) {
        const std::uint32_t pictures = PictureCount(options);
        if (pictures == 0)
            throw UsageError("--webp: " + std::to_string(options.Frames) + " frames hold no picture for the animation");
        // libwebp counts the animation's time in int milliseconds.
        if (std::uint64_t{pictures} * options.DelayMs > std::uint64_t{std::numeric_limits<int>::max()})
            throw UsageError("--webp: " + std::to_string(pictures) + " pictures of " +
                             std::to_string(options.DelayMs) + " ms are too long an animation");
    }
    for (const StateDumpRequest& dump : options.Dumps)
        if (dump.Frame > options.Frames)
            throw UsageError("--dump-state-at " + std::to_string(dump.Frame) + " lies beyond the last frame (" +
                             std::to_string(options.Frames) + ")");
    return options;
}
