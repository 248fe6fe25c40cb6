#include "tools/clip/ClipEncoder.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "tools/clip/GifWriter.h"
#include "tools/clip/WebpWriter.h"

namespace clip {

namespace {

// Pictures waiting for the WebP thread: enough to ride out an uneven frame, few enough that a
// clip of any length needs little memory.
constexpr std::size_t kMostWaitingPictures = 8;

} // namespace

TimeUnits UnitsOf(Format format)
{
    return format == Format::Gif ? kGifUnits : kWebpUnits;
}

// A GIF spreads its frames over the workers itself. libwebp's animation encoder takes one frame
// after another, so with workers it runs on one thread of its own beside the caller's.
struct Encoder::State {
    struct Waiting {
        std::vector<std::uint16_t> Picture;
        std::uint64_t EndMs;
    };

    std::optional<GifWriter> Gif;
    std::optional<WebpWriter> Webp;

    std::mutex Lock;
    std::condition_variable Changed;
    std::deque<Waiting> Queue;
    bool Closing = false;
    std::exception_ptr Failure;
    std::thread WebpThread;

    void EncodeWebp()
    {
        std::unique_lock<std::mutex> hold(Lock);
        while (true) {
            Changed.wait(hold, [&] { return Closing || !Queue.empty(); });
            if (Queue.empty())
                return;
            Waiting next = std::move(Queue.front());
            Queue.pop_front();
            Changed.notify_all();
            if (Failure)
                continue;
            hold.unlock();
            try {
                Webp->Add(next.Picture, next.EndMs);
            } catch (...) {
                hold.lock();
                Failure = std::current_exception();
                continue;
            }
            hold.lock();
        }
    }

    void StopWebpThread()
    {
        if (!WebpThread.joinable())
            return;
        {
            std::lock_guard<std::mutex> hold(Lock);
            Closing = true;
        }
        Changed.notify_all();
        WebpThread.join();
    }
};

Encoder::Encoder(const Settings& settings) : state_(std::make_unique<State>())
{
    if (settings.Kind == Format::Gif) {
        state_->Gif.emplace(settings.Width, settings.Height, settings.Workers);
        return;
    }
    if (settings.WebpQuality && (*settings.WebpQuality < 0 || *settings.WebpQuality > 100))
        throw std::invalid_argument("clip::Encoder: a WebP quality of 0 to 100");
    state_->Webp.emplace(settings.Width, settings.Height, settings.WebpQuality);
    if (settings.Workers > 0)
        state_->WebpThread = std::thread([this] { state_->EncodeWebp(); });
}

Encoder::~Encoder()
{
    state_->StopWebpThread();
}

void Encoder::Add(std::span<const std::uint16_t> picture, std::uint64_t endMs)
{
    State& state = *state_;
    if (state.Gif) {
        state.Gif->Add(picture, endMs);
        return;
    }
    if (!state.WebpThread.joinable()) {
        state.Webp->Add(picture, endMs);
        return;
    }
    std::unique_lock<std::mutex> hold(state.Lock);
    if (state.Closing)
        throw std::logic_error("clip::Encoder::Add after Finish");
    state.Changed.wait(hold, [&] { return state.Failure || state.Queue.size() < kMostWaitingPictures; });
    if (state.Failure)
        std::rethrow_exception(state.Failure);
    state.Queue.push_back({{picture.begin(), picture.end()}, endMs});
    state.Changed.notify_all();
}

std::vector<std::uint8_t> Encoder::Finish()
{
    State& state = *state_;
    if (state.Gif)
        return state.Gif->Finish();
    state.StopWebpThread();
    if (state.Failure)
        std::rethrow_exception(state.Failure);
    return state.Webp->Finish();
}

} // namespace clip
