#include "tools/clip/GifWriter.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include <gif_lib.h>

#include "tools/clip/Quantiser.h"

namespace clip {

namespace {

constexpr std::uint64_t kLongestDelayCs = 0xFFFF;
// What a GIF stream begins with: the signature and the screen descriptor (no global palette).
constexpr std::size_t kStreamHead = 13;

// The bytes giflib writes, into memory.
int AppendBytes(GifFileType* file, const GifByteType* bytes, int length)
{
    auto& out = *static_cast<std::vector<std::uint8_t>*>(file->UserData);
    out.insert(out.end(), bytes, bytes + length);
    return length;
}

[[noreturn]] void RaiseGifError(int code, const char* what)
{
    const char* detail = GifErrorString(code);
    throw std::runtime_error(std::string("giflib: ") + what + (detail != nullptr ? std::string(": ") + detail : ""));
}

// A giflib stream writing into bytes, closed (and its trailer written) by Close or on destruction.
class GifStream {
public:
    GifStream(std::vector<std::uint8_t>& bytes, int width, int height)
    {
        int error = 0;
        file_ = EGifOpen(&bytes, AppendBytes, &error);
        if (file_ == nullptr)
            RaiseGifError(error, "cannot start a GIF");
        EGifSetGifVersion(file_, true);
        if (EGifPutScreenDesc(file_, width, height, 8, 0, nullptr) == GIF_ERROR)
            RaiseGifError(file_->Error, "cannot write the screen");
    }
    ~GifStream()
    {
        if (file_ != nullptr)
            EGifCloseFile(file_, nullptr);
    }
    GifStream(const GifStream&) = delete;
    GifStream& operator=(const GifStream&) = delete;

    GifFileType* operator->() const { return file_; }
    GifFileType* get() const { return file_; }
    void Close()
    {
        int error = 0;
        GifFileType* file = file_;
        file_ = nullptr;
        if (EGifCloseFile(file, &error) == GIF_ERROR)
            RaiseGifError(error, "cannot end a GIF");
    }

private:
    GifFileType* file_ = nullptr;
};

struct ColourMap {
    explicit ColourMap(std::size_t colours)
    {
        int size = 2;
        while (static_cast<std::size_t>(size) < colours)
            size *= 2;
        map = GifMakeMapObject(size, nullptr);
        if (map == nullptr)
            throw std::runtime_error("giflib: out of memory for a palette");
    }
    ~ColourMap() { GifFreeMapObject(map); }
    ColourMap(const ColourMap&) = delete;
    ColourMap& operator=(const ColourMap&) = delete;
    ColorMapObject* map;
};

// One frame's image block: descriptor, palette and compressed pixels.
struct EncodedFrame {
    std::vector<std::uint8_t> Bytes;
    int Transparent = NO_TRANSPARENT_COLOR;
    bool Unchanged = false;
};

// The rectangle [left, right) x [top, bottom) in which the shown colours differ; empty when none.
struct Rectangle {
    int Left, Top, Right, Bottom;
    bool Empty() const { return Right <= Left; }
};

Rectangle ChangedRectangle(const IndexedPicture* before, const IndexedPicture& now, int width, int height)
{
    if (before == nullptr)
        return {0, 0, width, height};
    Rectangle changed{width, height, 0, 0};
    for (int y = 0; y < height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        int first = -1;
        int last = -1;
        for (int x = 0; x < width; ++x)
            if (before->Palette[before->Indices[row + static_cast<std::size_t>(x)]] !=
                now.Palette[now.Indices[row + static_cast<std::size_t>(x)]]) {
                if (first < 0)
                    first = x;
                last = x;
            }
        if (first < 0)
            continue;
        changed.Left = std::min(changed.Left, first);
        changed.Right = std::max(changed.Right, last + 1);
        changed.Top = std::min(changed.Top, y);
        changed.Bottom = y + 1;
    }
    return changed;
}

EncodedFrame EncodeFrame(const IndexedPicture* before, const IndexedPicture& now, int width, int height)
{
    EncodedFrame frame;
    Rectangle area = ChangedRectangle(before, now, width, height);
    // Inside the rectangle the pixels that stay as they were are transparent, where the palette
    // leaves room for that.
    const bool transparency = before != nullptr && now.Palette.size() < 256;
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint32_t> palette;
    if (area.Empty()) {
        frame.Unchanged = true;
        area = {0, 0, 1, 1};
        palette = {0};
        frame.Transparent = 0;
        pixels = {0};
    } else {
        // The palette holds only the colours inside the rectangle, in the order they come.
        std::array<int, 256> newIndex;
        newIndex.fill(-1);
        const int transparent = transparency ? 0 : -1;
        if (transparency) {
            palette.push_back(0);
            frame.Transparent = 0;
        }
        pixels.reserve(static_cast<std::size_t>(area.Right - area.Left) * static_cast<std::size_t>(area.Bottom - area.Top));
        for (int y = area.Top; y < area.Bottom; ++y)
            for (int x = area.Left; x < area.Right; ++x) {
                const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
                const std::uint8_t index = now.Indices[at];
                if (transparency && before->Palette[before->Indices[at]] == now.Palette[index]) {
                    pixels.push_back(static_cast<std::uint8_t>(transparent));
                    continue;
                }
                if (newIndex[index] < 0) {
                    newIndex[index] = static_cast<int>(palette.size());
                    palette.push_back(now.Palette[index]);
                }
                pixels.push_back(static_cast<std::uint8_t>(newIndex[index]));
            }
    }

    ColourMap map(palette.size());
    for (std::size_t index = 0; index < palette.size(); ++index)
        map.map->Colors[index] = {static_cast<GifByteType>(palette[index] >> 16U),
                                  static_cast<GifByteType>(palette[index] >> 8U), static_cast<GifByteType>(palette[index])};
    std::vector<std::uint8_t> stream;
    {
        GifStream gif(stream, width, height);
        const int areaWidth = area.Right - area.Left;
        if (EGifPutImageDesc(gif.get(), area.Left, area.Top, areaWidth, area.Bottom - area.Top, false, map.map) ==
            GIF_ERROR)
            RaiseGifError(gif->Error, "cannot start a frame");
        for (int row = 0; row < area.Bottom - area.Top; ++row)
            if (EGifPutLine(gif.get(), pixels.data() + static_cast<std::ptrdiff_t>(row) * areaWidth, areaWidth) == GIF_ERROR)
                RaiseGifError(gif->Error, "cannot compress a frame");
        gif.Close();
    }
    // The frame alone, without the stream's head and trailer.
    if (stream.size() < kStreamHead + 1 || std::memcmp(stream.data(), "GIF89a", 6) != 0)
        throw std::runtime_error("giflib: a frame's stream has an unexpected head");
    frame.Bytes.assign(stream.begin() + kStreamHead, stream.end() - 1);
    return frame;
}

// The graphic control extension before a frame: its time, its transparent index, and that the
// frame stays as the ground of the next.
std::array<std::uint8_t, 8> ControlBlock(std::uint64_t delayCs, int transparent)
{
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = static_cast<int>(delayCs);
    control.TransparentColor = transparent;
    std::array<std::uint8_t, 8> block{0x21, GRAPHICS_EXT_FUNC_CODE, 4, 0, 0, 0, 0, 0};
    EGifGCBToExtension(&control, block.data() + 3);
    return block;
}

} // namespace

struct GifWriter::State {
    struct Slot {
        std::vector<std::uint16_t> Picture; // until quantised
        std::shared_ptr<const IndexedPicture> Indexed;
        std::uint64_t EndMs = 0;
        bool Quantised = false;
        bool EncodeQueued = false;
        bool Encoded = false;
        EncodedFrame Frame;
    };
    struct Task {
        bool Quantise; // else encode
        std::uint64_t Number;
        std::shared_ptr<const IndexedPicture> Before, Now; // for encoding
    };

    int Width, Height;
    std::size_t MostWaiting;

    std::mutex Lock;
    std::condition_variable WorkArrived; // for the workers
    std::condition_variable WorkDone;    // for Add and Finish
    std::deque<Slot> Slots;              // the pictures not yet written, from number FirstSlot on
    std::uint64_t FirstSlot = 0;
    std::deque<Task> Tasks;
    std::exception_ptr Failure;
    bool Stopping = false;
    bool Finishing = false;
    bool Finished = false;
    std::vector<std::thread> Workers;

    std::vector<std::uint8_t> Bytes;  // the file so far
    std::uint64_t WrittenEndMs = 0;   // where the frames written end
    bool HasPending = false;          // a frame waiting for its delay (a later one may lengthen it)
    EncodedFrame Pending;
    std::uint64_t PendingStartMs = 0;
    std::uint64_t PendingEndMs = 0;
    std::uint64_t LastEndMs = 0;
    std::uint64_t Pictures = 0;

    // Under the lock: the next picture, and its quantising queued.
    void AddSlot(std::span<const std::uint16_t> picture, std::uint64_t endMs)
    {
        Slot& slot = Slots.emplace_back();
        slot.Picture.assign(picture.begin(), picture.end());
        slot.EndMs = endMs;
        Tasks.push_back({true, Pictures++, nullptr, nullptr});
        WorkArrived.notify_one();
    }

    Slot& At(std::uint64_t number) { return Slots[static_cast<std::size_t>(number - FirstSlot)]; }
    bool Holds(std::uint64_t number) const { return number >= FirstSlot && number < FirstSlot + Slots.size(); }

    // Under the lock: queues the encoding of picture number once it and the one before are
    // quantised.
    void QueueEncodeIfReady(std::uint64_t number)
    {
        if (!Holds(number))
            return;
        Slot& slot = At(number);
        if (!slot.Quantised || slot.EncodeQueued)
            return;
        std::shared_ptr<const IndexedPicture> before;
        if (number > 0) {
            if (!Holds(number - 1) || !At(number - 1).Quantised)
                return;
            before = At(number - 1).Indexed;
        }
        slot.EncodeQueued = true;
        Tasks.push_back({false, number, std::move(before), slot.Indexed});
        WorkArrived.notify_one();
    }

    // Under the lock: writes the frames done at the front, each one once the next has taken what
    // it needs of it.
    void WriteDone()
    {
        while (!Slots.empty()) {
            Slot& front = Slots.front();
            const bool lastOne = Finishing && Slots.size() == 1;
            if (!front.Encoded || !(lastOne || (Slots.size() > 1 && Slots[1].EncodeQueued)))
                break;
            Emit(std::move(front.Frame), front.EndMs);
            Slots.pop_front();
            ++FirstSlot;
        }
    }

    void Emit(EncodedFrame frame, std::uint64_t endMs)
    {
        if (HasPending && frame.Unchanged && (endMs - PendingStartMs) / 10 <= kLongestDelayCs) {
            PendingEndMs = endMs;
            return;
        }
        FlushPending();
        HasPending = true;
        Pending = std::move(frame);
        PendingStartMs = WrittenEndMs;
        PendingEndMs = endMs;
    }

    void FlushPending()
    {
        if (!HasPending)
            return;
        const std::array<std::uint8_t, 8> control = ControlBlock((PendingEndMs - PendingStartMs) / 10, Pending.Transparent);
        Bytes.insert(Bytes.end(), control.begin(), control.end());
        Bytes.insert(Bytes.end(), Pending.Bytes.begin(), Pending.Bytes.end());
        WrittenEndMs = PendingEndMs;
        HasPending = false;
    }

    void Run(Task task)
    {
        if (task.Quantise) {
            std::vector<std::uint16_t> picture;
            {
                std::lock_guard<std::mutex> hold(Lock);
                picture = std::move(At(task.Number).Picture);
            }
            auto indexed = std::make_shared<const IndexedPicture>(Quantise(picture, static_cast<std::size_t>(Width)));
            std::lock_guard<std::mutex> hold(Lock);
            Slot& slot = At(task.Number);
            slot.Indexed = std::move(indexed);
            slot.Quantised = true;
            QueueEncodeIfReady(task.Number);
            QueueEncodeIfReady(task.Number + 1);
            WriteDone();
            WorkDone.notify_all();
            return;
        }
        EncodedFrame frame = EncodeFrame(task.Before.get(), *task.Now, Width, Height);
        task.Before.reset();
        task.Now.reset();
        std::lock_guard<std::mutex> hold(Lock);
        Slot& slot = At(task.Number);
        slot.Frame = std::move(frame);
        slot.Encoded = true;
        WriteDone();
        WorkDone.notify_all();
    }

    // Runs one task, catching what it raises; false when there was none.
    bool RunOne(std::unique_lock<std::mutex>& hold)
    {
        if (Tasks.empty() || Failure)
            return false;
        Task task = std::move(Tasks.front());
        Tasks.pop_front();
        hold.unlock();
        try {
            Run(std::move(task));
        } catch (...) {
            std::lock_guard<std::mutex> failed(Lock);
            if (!Failure)
                Failure = std::current_exception();
            WorkDone.notify_all();
        }
        hold.lock();
        return true;
    }

    void Work()
    {
        std::unique_lock<std::mutex> hold(Lock);
        while (true) {
            WorkArrived.wait(hold, [&] { return Stopping || (!Tasks.empty() && !Failure); });
            if (Stopping)
                return;
            RunOne(hold);
        }
    }

    void RaiseFailure()
    {
        if (Failure)
            std::rethrow_exception(Failure);
    }
};

GifWriter::GifWriter(int width, int height, unsigned workers) : state_(std::make_unique<State>())
{
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF)
        throw std::invalid_argument("clip::GifWriter: a size GIF can hold");
    State& state = *state_;
    state.Width = width;
    state.Height = height;
    state.MostWaiting = 2 * std::size_t{workers} + 2;
    {
        // The head: the screen without a global palette and the loop that never ends.
        GifStream gif(state.Bytes, width, height);
        static constexpr std::array<GifByteType, 3> kLoopForever{1, 0, 0};
        if (EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
            EGifPutExtensionBlock(gif.get(), 11, "NETSCAPE2.0") == GIF_ERROR ||
            EGifPutExtensionBlock(gif.get(), 3, kLoopForever.data()) == GIF_ERROR ||
            EGifPutExtensionTrailer(gif.get()) == GIF_ERROR)
            RaiseGifError(gif->Error, "cannot write the loop");
        gif.Close();
        state.Bytes.pop_back(); // the trailer comes after the frames
    }
    for (unsigned worker = 0; worker < workers; ++worker)
        state.Workers.emplace_back([&state] { state.Work(); });
}

GifWriter::~GifWriter()
{
    {
        std::lock_guard<std::mutex> hold(state_->Lock);
        state_->Stopping = true;
    }
    state_->WorkArrived.notify_all();
    for (std::thread& worker : state_->Workers)
        worker.join();
}

void GifWriter::Add(std::span<const std::uint16_t> picture, std::uint64_t endMs)
{
    State& state = *state_;
    if (picture.size() != static_cast<std::size_t>(state.Width) * static_cast<std::size_t>(state.Height))
        throw std::runtime_error("a picture of " + std::to_string(picture.size()) + " pixels is not " +
                                 std::to_string(state.Width) + " x " + std::to_string(state.Height));
    std::unique_lock<std::mutex> hold(state.Lock);
    if (state.Finished || state.Finishing)
        throw std::logic_error("GifWriter::Add after Finish");
    state.RaiseFailure();
    if (endMs <= state.LastEndMs || endMs % 10 != 0)
        throw std::runtime_error("a GIF frame must end after the one before, on a whole 10 ms");
    if ((endMs - state.LastEndMs) / 10 > kLongestDelayCs)
        throw std::runtime_error("a picture shown for " + std::to_string(endMs - state.LastEndMs) +
                                 " ms is longer than a GIF frame can be (655350 ms)");
    state.LastEndMs = endMs;
    if (state.Workers.empty()) {
        // On the caller's thread: the picture's own tasks now.
        state.AddSlot(picture, endMs);
        while (state.RunOne(hold))
            ;
        state.RaiseFailure();
        return;
    }
    state.WorkDone.wait(hold, [&] { return state.Failure || state.Slots.size() < state.MostWaiting; });
    state.RaiseFailure();
    state.AddSlot(picture, endMs);
}

std::vector<std::uint8_t> GifWriter::Finish()
{
    State& state = *state_;
    std::unique_lock<std::mutex> hold(state.Lock);
    if (state.Finished || state.Finishing)
        throw std::logic_error("GifWriter::Finish twice");
    state.Finishing = true;
    if (state.Pictures == 0)
        throw std::runtime_error("an animation needs at least one picture");
    state.WriteDone();
    state.WorkDone.wait(hold, [&] { return state.Failure || state.Slots.empty(); });
    state.RaiseFailure();
    state.FlushPending();
    state.Finished = true;
    state.Bytes.push_back(';');
    return std::move(state.Bytes);
}

} // namespace clip
