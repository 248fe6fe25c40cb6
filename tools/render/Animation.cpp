/*
 * Feeds 16-bit screen pictures to libwebp's animation encoder one at a time and returns the
 * finished WebP file as bytes. The constructor prepares the encoder, the lossless settings and one
 * ARGB buffer. Add overwrites that buffer, hands it over with its start time and moves the clock
 * on by the delay; Finish closes the last picture's time span and assembles the file. At least one
 * Add must come before the single Finish.
 */
#include "tools/render/Animation.h"

#include <stdexcept>
#include <string>

#include <webp/encode.h>
#include <webp/mux.h>

#include "shell/platform/Platform.h"
#include "shell/platform/PixelFormat.h"
#include "tools/render/OutputFiles.h"

namespace {

constexpr int kWidth = platform::kScreenWidth;
constexpr int kHeight = platform::kScreenHeight;

// libwebp's lossless effort, 0 (fastest) to 9. On the title scene 3 gives the smallest files of
// all but 9, which is under 2 % smaller at fifty times the cost; 0 doubles the size.
constexpr int kLosslessEffort = 3;

[[noreturn]] void RaiseEncoderError(WebPAnimEncoder* encoder, const char* what)
{
    // The message belongs to the encoder, so it is copied into the exception before unwinding can
    // destroy the encoder.
    const char* detail = encoder != nullptr ? WebPAnimEncoderGetError(encoder) : nullptr;
    throw std::runtime_error(std::string("libwebp: ") + what + (detail != nullptr && *detail ? std::string(": ") + detail : ""));
}

} // namespace

struct AnimationEncoder::State {
    struct EncoderDeleter {
        void operator()(WebPAnimEncoder* encoder) const { WebPAnimEncoderDelete(encoder); }
    };

    std::unique_ptr<WebPAnimEncoder, EncoderDeleter> Encoder;
    WebPConfig Config{};
    WebPPicture Frame{}; // reused for every picture: 640 x 480 ARGB
    int DelayMs = 0;
    int Timestamp = 0; // where the next picture starts, in milliseconds
    int Pictures = 0;
    bool Finished = false;

    // Also runs when the constructor of AnimationEncoder throws halfway. Frame starts zeroed, so
    // freeing it before WebPPictureAlloc finds null pointers and does nothing.
    ~State() { WebPPictureFree(&Frame); }
};

AnimationEncoder::AnimationEncoder(std::uint32_t delayMs) : state_(std::make_unique<State>())
{
    State& state = *state_;
    state.DelayMs = static_cast<int>(delayMs);

    WebPAnimEncoderOptions options;
    if (WebPAnimEncoderOptionsInit(&options) == 0)
        throw std::runtime_error("libwebp: the animation encoder's version does not match its header");
    options.anim_params.loop_count = 0; // forever
    options.allow_mixed = 0;            // lossless frames only
    state.Encoder.reset(WebPAnimEncoderNew(kWidth, kHeight, &options));
    if (!state.Encoder)
        throw std::runtime_error("libwebp: cannot create the animation encoder");

    if (WebPConfigInit(&state.Config) == 0 || WebPConfigLosslessPreset(&state.Config, kLosslessEffort) == 0)
        throw std::runtime_error("libwebp: cannot set up lossless encoding");

    if (WebPPictureInit(&state.Frame) == 0)
        throw std::runtime_error("libwebp: the picture's version does not match its header");
    // These three must be set before WebPPictureAlloc: use_argb makes it allocate the ARGB plane
    // that Add writes to instead of YUV planes, and the dimensions give its size.
    state.Frame.use_argb = 1;
    state.Frame.width = kWidth;
    state.Frame.height = kHeight;
    if (WebPPictureAlloc(&state.Frame) == 0)
        throw std::runtime_error("libwebp: out of memory for a picture");
}

// Defaulted here and not in the header because unique_ptr needs the complete State to delete it.
AnimationEncoder::~AnimationEncoder() = default;

void AnimationEncoder::Add(std::span<const std::uint16_t> picture)
{
    State& state = *state_;
    if (state.Finished)
        throw std::logic_error("AnimationEncoder::Add after Finish");
    // The loops below read exactly this many pixels without further checks.
    if (picture.size() != static_cast<std::size_t>(kWidth) * kHeight)
        throw std::runtime_error("a picture of " + std::to_string(picture.size()) + " pixels is not 640 x 480");

    for (int y = 0; y < kHeight; ++y) {
        // argb_stride counts pixels, not bytes, and may differ from the width, so target and
        // source rows are located separately.
        std::uint32_t* row = state.Frame.argb + static_cast<std::ptrdiff_t>(y) * state.Frame.argb_stride;
        const std::uint16_t* source = picture.data() + static_cast<std::ptrdiff_t>(y) * kWidth;
        for (int x = 0; x < kWidth; ++x) {
            const platform::Rgb8 pixel = platform::WidenPixel(source[x]);
            row[x] = 0xFF000000U | (std::uint32_t{pixel.Red} << 16U) | (std::uint32_t{pixel.Green} << 8U) | pixel.Blue;
        }
    }
    if (WebPAnimEncoderAdd(state.Encoder.get(), &state.Frame, state.Timestamp, &state.Config) == 0)
        RaiseEncoderError(state.Encoder.get(), "cannot encode a picture");
    // With a delay of 40, three pictures start at 0, 40 and 80, and Finish passes 120 as the end.
    // A picture that failed to encode has already thrown and does not advance the clock.
    state.Timestamp += state.DelayMs;
    ++state.Pictures;
}

std::vector<std::uint8_t> AnimationEncoder::Finish()
{
    State& state = *state_;
    if (state.Finished)
        throw std::logic_error("AnimationEncoder::Finish twice");
    // Set before the steps that can throw, so a failed Finish, even one without pictures, cannot
    // be repeated or followed by Add.
    state.Finished = true;
    if (state.Pictures == 0)
        throw std::runtime_error("an animation needs at least one picture");
    // The end time gives the last picture its display time.
    if (WebPAnimEncoderAdd(state.Encoder.get(), nullptr, state.Timestamp, nullptr) == 0)
        RaiseEncoderError(state.Encoder.get(), "cannot end the animation");
    WebPData assembled;
    WebPDataInit(&assembled);
    if (WebPAnimEncoderAssemble(state.Encoder.get(), &assembled) == 0)
        RaiseEncoderError(state.Encoder.get(), "cannot assemble the animation");
    // libwebp allocated the assembled data, so it is copied into the vector and then released
    // through WebPDataClear.
    std::vector<std::uint8_t> bytes(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    return bytes;
}
