#include "tools/clip/GifWriter.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <cstdlib>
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

// What one frame stores: a rectangle of palette indices (its palette holding only the colours
// used there), decided in the frames' order against what the viewer shows by then.
struct MarkedFrame {
    int Left = 0, Top = 0, Width = 1, Height = 1;
    std::vector<std::uint8_t> Pixels{0};
    std::vector<std::uint32_t> Palette{0};
    int Transparent = 0;
};

// One frame's image block: descriptor, palette and compressed pixels.
struct EncodedFrame {
    std::vector<std::uint8_t> Bytes;
    int Transparent = NO_TRANSPARENT_COLOR;
};

// How far (per channel, at 8 bits) what a pixel shows may lie from its new colour in a quantised
// frame and still stay: half a step of the 5-bit source, which no one sees, and which saves storing
// the pixels whose colour only moved between two palettes' entries.
constexpr int kStaysWithin = 4;

bool Close(std::uint32_t a, std::uint32_t b)
{
    for (const unsigned shift : {0U, 8U, 16U})
        if (std::abs(static_cast<int>((a >> shift) & 0xFFU) - static_cast<int>((b >> shift) & 0xFFU)) > kStaysWithin)
            return false;
    return true;
}

// What the viewer shows after each frame, kept by the writer to decide the next one against. A
// pixel whose picture did not change keeps what it shows (however an earlier palette gave it),
// so that a frame's own palette moving the colours a little does not store them all again, nor a
// pixel whose new colour lies within half a source step of what it shows; unless the frame is
// exact, when every pixel must show exactly its own colour. Pixels that show
// what they showed before are transparent, and only the rectangle around the rest is stored.
class Canvas {
public:
    Canvas(int width, int height)
        : width_(static_cast<std::size_t>(width)), height_(static_cast<std::size_t>(height)), shown_(width_ * height_)
    {
    }

    MarkedFrame Mark(const std::vector<std::uint16_t>* before, const std::vector<std::uint16_t>& now,
                     const IndexedPicture& indexed)
    {
        constexpr int kKeep = -1;
        // Transparency needs a free index; an exact frame of 256 colours has none and stores its
        // rectangle whole.
        const bool transparency = before != nullptr && indexed.Palette.size() < 256;
        std::vector<int> chosen(width_ * height_, kKeep);
        std::size_t left = width_, right = 0, top = height_, bottom = 0;
        for (std::size_t y = 0; y < height_; ++y) {
            const std::size_t row = y * width_;
            if (before != nullptr && !indexed.Exact &&
                std::memcmp(before->data() + row, now.data() + row, width_ * sizeof(std::uint16_t)) == 0)
                continue;
            for (std::size_t x = 0; x < width_; ++x) {
                const std::size_t at = row + x;
                const std::uint32_t colour = indexed.Palette[indexed.Indices[at]];
                if (before != nullptr) {
                    const bool same = (*before)[at] == now[at] && (!indexed.Exact || shown_[at] == Rgb(now[at]));
                    if (same || shown_[at] == colour || (!indexed.Exact && Close(shown_[at], colour)))
                        continue;
                }
                chosen[at] = indexed.Indices[at];
                shown_[at] = colour;
                left = std::min(left, x);
                right = std::max(right, x + 1);
                top = std::min(top, y);
                bottom = y + 1;
            }
        }
        // Nothing changed: a single transparent pixel keeps the frame and its time.
        MarkedFrame frame;
        if (right <= left)
            return frame;
        frame.Left = static_cast<int>(left);
        frame.Top = static_cast<int>(top);
        frame.Width = static_cast<int>(right - left);
        frame.Height = static_cast<int>(bottom - top);
        frame.Pixels.clear();
        frame.Palette.clear();
        frame.Transparent = NO_TRANSPARENT_COLOR;
        if (transparency) {
            frame.Palette.push_back(0);
            frame.Transparent = 0;
        }
        // The palette holds only the colours inside the rectangle, in the order they come.
        std::array<int, 256> newIndex;
        newIndex.fill(-1);
        frame.Pixels.reserve((right - left) * (bottom - top));
        for (std::size_t y = top; y < bottom; ++y)
            for (std::size_t x = left; x < right; ++x) {
                const std::size_t at = y * width_ + x;
                int index = chosen[at];
                if (index == kKeep) {
                    if (transparency) {
                        frame.Pixels.push_back(0);
                        continue;
                    }
                    index = indexed.Indices[at]; // shows this already
                }
                if (newIndex[static_cast<std::size_t>(index)] < 0) {
                    newIndex[static_cast<std::size_t>(index)] = static_cast<int>(frame.Palette.size());
                    frame.Palette.push_back(indexed.Palette[static_cast<std::size_t>(index)]);
                }
                frame.Pixels.push_back(static_cast<std::uint8_t>(newIndex[static_cast<std::size_t>(index)]));
            }
        return frame;
    }

private:
    std::size_t width_, height_;
    std::vector<std::uint32_t> shown_;
};

EncodedFrame EncodeFrame(const MarkedFrame& marked, int width, int height)
{
    EncodedFrame frame;
    frame.Transparent = marked.Transparent;
    ColourMap map(marked.Palette.size());
    for (std::size_t index = 0; index < marked.Palette.size(); ++index)
        map.map->Colors[index] = {static_cast<GifByteType>(marked.Palette[index] >> 16U),
                                  static_cast<GifByteType>(marked.Palette[index] >> 8U),
                                  static_cast<GifByteType>(marked.Palette[index])};
    std::vector<std::uint8_t> stream;
    {
        GifStream gif(stream, width, height);
        if (EGifPutImageDesc(gif.get(), marked.Left, marked.Top, marked.Width, marked.Height, false, map.map) == GIF_ERROR)
            RaiseGifError(gif->Error, "cannot start a frame");
        std::vector<GifPixelType> line(static_cast<std::size_t>(marked.Width));
        for (int row = 0; row < marked.Height; ++row) {
            std::copy_n(marked.Pixels.begin() + static_cast<std::ptrdiff_t>(row) * marked.Width, marked.Width, line.begin());
            if (EGifPutLine(gif.get(), line.data(), marked.Width) == GIF_ERROR)
                RaiseGifError(gif->Error, "cannot compress a frame");
        }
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

// Each picture goes through three tasks: quantising (in any order, on any worker), marking against
// the canvas (one at a time, in the pictures' order) and compressing (in any order). The file is
// written in order as the frames are done.
struct GifWriter::State {
    enum class Step { Quantise, Mark, Compress };
    struct Slot {
        std::vector<std::uint16_t> Picture; // until the next picture is marked against it
        std::unique_ptr<IndexedPicture> Indexed; // until marked
        MarkedFrame Marked;                      // until compressed
        std::uint64_t EndMs = 0;
        bool Quantised = false;
        bool IsMarked = false;
        bool Encoded = false;
        EncodedFrame Frame;
    };
    struct Task {
        Step What;
        std::uint64_t Number;
    };

    int Width, Height;
    std::size_t MostWaiting;
    Canvas Shown;

    std::mutex Lock;
    std::condition_variable WorkArrived; // for the workers
    std::condition_variable WorkDone;    // for Add and Finish
    std::deque<Slot> Slots;              // the pictures not yet written, from number FirstSlot on
    std::uint64_t FirstSlot = 0;
    std::uint64_t NextToMark = 0;
    bool Marking = false;
    std::deque<Task> Tasks;
    std::exception_ptr Failure;
    bool Stopping = false;
    bool Finishing = false;
    bool Finished = false;
    std::vector<std::thread> Workers;

    std::vector<std::uint8_t> Bytes; // the file so far
    std::uint64_t WrittenEndMs = 0;  // where the frames written end
    std::uint64_t LastEndMs = 0;
    std::uint64_t Pictures = 0;

    State(int width, int height, unsigned workers)
        : Width(width), Height(height), MostWaiting(2 * std::size_t{workers} + 2), Shown(width, height)
    {
    }

    // Under the lock: the next picture, and its quantising queued.
    void AddSlot(std::span<const std::uint16_t> picture, std::uint64_t endMs)
    {
        Slot& slot = Slots.emplace_back();
        slot.Picture.assign(picture.begin(), picture.end());
        slot.EndMs = endMs;
        Queue({Step::Quantise, Pictures++});
    }

    void Queue(Task task)
    {
        Tasks.push_back(task);
        WorkArrived.notify_one();
    }

    Slot& At(std::uint64_t number) { return Slots[static_cast<std::size_t>(number - FirstSlot)]; }
    bool Holds(std::uint64_t number) const { return number >= FirstSlot && number < FirstSlot + Slots.size(); }

    // Under the lock: queues the marking of the next picture in order once it is quantised.
    void QueueMarkIfReady()
    {
        if (Marking || !Holds(NextToMark) || !At(NextToMark).Quantised)
            return;
        Marking = true;
        Queue({Step::Mark, NextToMark});
    }

    // Under the lock: writes the frames done at the front, each once the next one no longer needs
    // its picture.
    void WriteDone()
    {
        while (!Slots.empty()) {
            Slot& front = Slots.front();
            const bool lastOne = Finishing && Slots.size() == 1;
            if (!front.Encoded || !(lastOne || (Slots.size() > 1 && Slots[1].IsMarked)))
                break;
            Emit(front.Frame, front.EndMs);
            Slots.pop_front();
            ++FirstSlot;
        }
        WorkDone.notify_all();
    }

    void Emit(const EncodedFrame& frame, std::uint64_t endMs)
    {
        const std::array<std::uint8_t, 8> control = ControlBlock((endMs - WrittenEndMs) / 10, frame.Transparent);
        Bytes.insert(Bytes.end(), control.begin(), control.end());
        Bytes.insert(Bytes.end(), frame.Bytes.begin(), frame.Bytes.end());
        WrittenEndMs = endMs;
    }

    void Run(const Task& task)
    {
        // The slots' places in the deque move; what a task works on is reached by pointer while
        // the lock is held, and no other task touches that part of its slot meanwhile.
        std::unique_lock<std::mutex> hold(Lock);
        Slot* slot = &At(task.Number);
        switch (task.What) {
        case Step::Quantise: {
            const std::vector<std::uint16_t>* picture = &slot->Picture;
            hold.unlock();
            auto indexed = std::make_unique<IndexedPicture>(Quantise(*picture, static_cast<std::size_t>(Width), 255));
            hold.lock();
            slot = &At(task.Number);
            slot->Indexed = std::move(indexed);
            slot->Quantised = true;
            QueueMarkIfReady();
            break;
        }
        case Step::Mark: {
            const std::vector<std::uint16_t>* before = task.Number > FirstSlot ? &At(task.Number - 1).Picture : nullptr;
            if (task.Number > 0 && before == nullptr)
                throw std::logic_error("GifWriter: the picture before was let go too early");
            const std::vector<std::uint16_t>* now = &slot->Picture;
            const IndexedPicture* indexed = slot->Indexed.get();
            hold.unlock();
            MarkedFrame marked = Shown.Mark(before, *now, *indexed);
            hold.lock();
            slot = &At(task.Number);
            slot->Marked = std::move(marked);
            slot->Indexed.reset();
            slot->IsMarked = true;
            Marking = false;
            ++NextToMark;
            Queue({Step::Compress, task.Number});
            QueueMarkIfReady();
            WriteDone();
            break;
        }
        case Step::Compress: {
            const MarkedFrame* marked = &slot->Marked;
            hold.unlock();
            EncodedFrame frame = EncodeFrame(*marked, Width, Height);
            hold.lock();
            slot = &At(task.Number);
            slot->Marked = MarkedFrame{};
            slot->Frame = std::move(frame);
            slot->Encoded = true;
            WriteDone();
            break;
        }
        }
    }

    // Runs one task, catching what it raises; false when there was none.
    bool RunOne(std::unique_lock<std::mutex>& hold)
    {
        if (Tasks.empty() || Failure)
            return false;
        const Task task = Tasks.front();
        Tasks.pop_front();
        hold.unlock();
        try {
            Run(task);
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

GifWriter::GifWriter(int width, int height, unsigned workers)
{
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF)
        throw std::invalid_argument("clip::GifWriter: a size GIF can hold");
    state_ = std::make_unique<State>(width, height, workers);
    State& state = *state_;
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
    state.Finished = true;
    state.Bytes.push_back(';');
    return std::move(state.Bytes);
}

} // namespace clip
