#include "tools/clip/WebpWriter.h"

#include <limits>
#include <stdexcept>
#include <string>

#include <webp/encode.h>
#include <webp/mux.h>

#include "platform/PixelFormat.h"

namespace clip {

namespace {

// libwebp's lossy method (0 fastest to 6): 2 keeps a clip of the title well ahead of real time.
constexpr int kLossyMethod = 2;
// libwebp's lossless effort, 0 (fastest) to 9. On the title scene 3 gives the smallest files of
// all but 9, which is under 2 % smaller at fifty times the cost; 0 doubles the size.
constexpr int kLosslessEffort = 3;
constexpr std::uint64_t kLongestFrameMs = 0xFFFFFF;

[[noreturn]] void RaiseEncoderError(WebPAnimEncoder* encoder, const char* what)
{
    const char* detail = encoder != nullptr ? WebPAnimEncoderGetError(encoder) : nullptr;
    throw std::runtime_error(std::string("libwebp: ") + what + (detail != nullptr && *detail ? std::string(": ") + detail : ""));
}

} // namespace

struct WebpWriter::State {
    struct EncoderDeleter {
        void operator()(WebPAnimEncoder* encoder) const { WebPAnimEncoderDelete(encoder); }
    };

    std::unique_ptr<WebPAnimEncoder, EncoderDeleter> Encoder;
    WebPConfig Config{};
    WebPPicture Frame{}; // reused for every picture: 640 x 480 ARGB
    int Width = 0, Height = 0;
    std::uint64_t Timestamp = 0; // where the next picture starts, in milliseconds
    int Pictures = 0;
    bool Finished = false;

    ~State() { WebPPictureFree(&Frame); }
};

WebpWriter::WebpWriter(int width, int height, std::optional<int> lossyQuality) : state_(std::make_unique<State>())
{
    State& state = *state_;
    state.Width = width;
    state.Height = height;

    WebPAnimEncoderOptions options;
    if (WebPAnimEncoderOptionsInit(&options) == 0)
        throw std::runtime_error("libwebp: the animation encoder's version does not match its header");
    options.anim_params.loop_count = 0; // forever
    options.allow_mixed = 0;            // one kind of frame throughout
    // No key frames beyond the first: a looping clip is played from its start, and each frame's
    // encoding as a key frame too would double the time.
    options.kmax = 0;
    state.Encoder.reset(WebPAnimEncoderNew(width, height, &options));
    if (!state.Encoder)
        throw std::runtime_error("libwebp: cannot create the animation encoder");

    if (lossyQuality) {
        if (WebPConfigPreset(&state.Config, WEBP_PRESET_DEFAULT, static_cast<float>(*lossyQuality)) == 0)
            throw std::runtime_error("libwebp: cannot set up lossy encoding");
        state.Config.method = kLossyMethod;
    } else if (WebPConfigInit(&state.Config) == 0 || WebPConfigLosslessPreset(&state.Config, kLosslessEffort) == 0) {
        throw std::runtime_error("libwebp: cannot set up lossless encoding");
    }

    if (WebPPictureInit(&state.Frame) == 0)
        throw std::runtime_error("libwebp: the picture's version does not match its header");
    state.Frame.use_argb = 1;
    state.Frame.width = width;
    state.Frame.height = height;
    if (WebPPictureAlloc(&state.Frame) == 0)
        throw std::runtime_error("libwebp: out of memory for a picture");
}

WebpWriter::~WebpWriter() = default;

void WebpWriter::Add(std::span<const std::uint16_t> picture, std::uint64_t endMs)
{
    State& state = *state_;
    if (state.Finished)
        throw std::logic_error("WebpWriter::Add after Finish");
    if (picture.size() != static_cast<std::size_t>(state.Width) * static_cast<std::size_t>(state.Height))
        throw std::runtime_error("a picture of " + std::to_string(picture.size()) + " pixels is not " +
                                 std::to_string(state.Width) + " x " + std::to_string(state.Height));
    // libwebp counts the animation's time in int milliseconds.
    if (endMs <= state.Timestamp || endMs > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
        throw std::runtime_error("a WebP frame must end after the one before and within " +
                                 std::to_string(std::numeric_limits<int>::max()) + " ms");
    if (endMs - state.Timestamp > kLongestFrameMs)
        throw std::runtime_error("a picture shown for " + std::to_string(endMs - state.Timestamp) +
                                 " ms is longer than a WebP frame can be (16777215 ms)");

    for (int y = 0; y < state.Height; ++y) {
        std::uint32_t* row = state.Frame.argb + static_cast<std::ptrdiff_t>(y) * state.Frame.argb_stride;
        const std::uint16_t* source = picture.data() + static_cast<std::ptrdiff_t>(y) * state.Width;
        for (int x = 0; x < state.Width; ++x) {
            const platform::Rgb8 pixel = platform::WidenPixel(source[x]);
            row[x] = 0xFF000000U | (std::uint32_t{pixel.Red} << 16U) | (std::uint32_t{pixel.Green} << 8U) | pixel.Blue;
        }
    }
    if (WebPAnimEncoderAdd(state.Encoder.get(), &state.Frame, static_cast<int>(state.Timestamp), &state.Config) == 0)
        RaiseEncoderError(state.Encoder.get(), "cannot encode a picture");
    state.Timestamp = endMs;
    ++state.Pictures;
}

std::vector<std::uint8_t> WebpWriter::Finish()
{
    State& state = *state_;
    if (state.Finished)
        throw std::logic_error("WebpWriter::Finish twice");
    state.Finished = true;
    if (state.Pictures == 0)
        throw std::runtime_error("an animation needs at least one picture");
    // The end time gives the last picture its display time.
    if (WebPAnimEncoderAdd(state.Encoder.get(), nullptr, static_cast<int>(state.Timestamp), nullptr) == 0)
        RaiseEncoderError(state.Encoder.get(), "cannot end the animation");
    WebPData assembled;
    WebPDataInit(&assembled);
    if (WebPAnimEncoderAssemble(state.Encoder.get(), &assembled) == 0)
        RaiseEncoderError(state.Encoder.get(), "cannot assemble the animation");
    std::vector<std::uint8_t> bytes(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    return bytes;
}

} // namespace clip
