/*
 * Writes and reads the uncompressed form of a replay: a header, then frames that each hold flags
 * and the fields those flags announce. Writer and Reader both keep the previous frame's input,
 * because held keys, buttons and the pointer are stored only when they change; the two must update
 * it alike or playback drifts from the recording. Writer also holds back its newest frame until
 * the next one or Finish settles whether its hashes are stored. Reader checks each frame as it
 * decodes it, and Validate runs a Reader over a whole source.
 */
#include "replay/ReplayFormat.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/Backend.h"
#include "world/engine/ScanCodes.h"

namespace replay {

namespace {

using platform::InputSnapshot;
using platform::PicturePoint;

// One bit for each optional field of a frame. The fields follow the flags in the order of these
// bits, and since they carry no tags, Emit and NextFrame must keep to the same order.
constexpr std::uint32_t kKeysChanged = 0x01;
constexpr std::uint32_t kKeysPressed = 0x02;
constexpr std::uint32_t kMotion = 0x04;
constexpr std::uint32_t kButton = 0x08;
constexpr std::uint32_t kPointer = 0x10;
constexpr std::uint32_t kText = 0x20;
constexpr std::uint32_t kCheckpoint = 0x40;
constexpr std::uint32_t kWheel = 0x80;
// From version 3 on, where the flags are a varint:
constexpr std::uint32_t kRightButton = 0x100;
constexpr std::uint32_t kMiddleButton = 0x200;
// The ten bits above together. A new flag must be added here too, or the reader refuses the frames
// that use it.
constexpr std::uint32_t kKnownFlags = 0x3FF;

// ------------------------------------------------------------------ writing

void PutByte(std::vector<std::uint8_t>& out, std::uint8_t value)
{
    out.push_back(value);
}

// Lowest byte first, whatever the machine's own order: 0x1234 in 2 bytes becomes 34 12.
void PutLittleEndian(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes)
{
    for (int k = 0; k < bytes; ++k)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}

void PutVarint(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    // Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes AC 02,
    // and anything below 128 is a single byte.
    while (value >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(value));
}

// Zigzag: small magnitudes of either sign take few bytes.
void PutSignedVarint(std::vector<std::uint8_t>& out, std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    // The sign ends up in bit 0: 0, -1, 1, -2 become 0, 1, 2, 3. Shifting the unsigned copy keeps
    // this defined for negative values.
    PutVarint(out, (bits << 1) ^ (value < 0 ? 0xFFFFFFFFU : 0U));
}

void PutString(std::vector<std::uint8_t>& out, const std::string& text, std::size_t limit, const char* what)
{
    if (text.size() > limit)
        throw EReplayFile(std::string("the ") + what + " is longer than a replay holds");
    // The length is a single byte, so a limit passed in must not be over 255; the two in use are
    // 32 and 255.
    PutByte(out, static_cast<std::uint8_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// ------------------------------------------------------------------ reading

class Input {
public:
    Input(ByteSource& source, std::string where) : source_(source), where_(std::move(where)) {}

    void SetWhere(std::string where) { where_ = std::move(where); }

    [[noreturn]] void Damaged(const std::string& what) const
    {
        throw EReplayFile("the replay is damaged " + where_ + ": " + what);
    }

    void Bytes(std::span<std::uint8_t> out)
    {
        if (!source_.Read(out))
            throw EReplayFile("the replay is truncated " + where_);
    }
    std::uint8_t Byte()
    {
        std::uint8_t value = 0;
        Bytes({&value, 1});
        return value;
    }
    std::uint64_t LittleEndian(int bytes)
    {
        std::array<std::uint8_t, 8> raw{};
        // raw holds 8 bytes, so bytes must not be more than 8.
        Bytes({raw.data(), static_cast<std::size_t>(bytes)});
        std::uint64_t value = 0;
        for (int k = bytes - 1; k >= 0; --k)
            value = (value << 8) | raw[static_cast<std::size_t>(k)];
        return value;
    }
    std::uint32_t Varint()
    {
        std::uint32_t value = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            const std::uint8_t byte = Byte();
            // The fifth byte starts at bit 28, where only four more bits fit. The mask covers its
            // top bit as well, so a sixth byte is refused here too.
            if (shift == 28 && (byte & 0xF0) != 0)
                Damaged("a number beyond 32 bits");
            value |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0)
                return value;
        }
        Damaged("a number beyond 32 bits");
    }
    std::int32_t SignedVarint()
    {
        const std::uint32_t bits = Varint();
        // Undoes the zigzag: 3 gives 1 ^ 0xFFFFFFFF, which is -2, and 4 gives 2 ^ 0, which is 2.
        return static_cast<std::int32_t>((bits >> 1) ^ (0U - (bits & 1U)));
    }
    // A counted text, read in pieces so that only bytes that are there take memory.
    std::string Text(std::size_t length)
    {
        std::string text;
        std::array<std::uint8_t, 4096> piece{};
        while (text.size() < length) {
            const std::size_t count = std::min(piece.size(), length - text.size());
            Bytes({piece.data(), count});
            text.append(reinterpret_cast<const char*>(piece.data()), count);
        }
        return text;
    }

private:
    ByteSource& source_;
    std::string where_;
};

// Key codes in strictly ascending order, as a writer puts them.
template <class Each>
void ReadCodes(Input& in, const char* what, Each each)
{
    const std::uint32_t count = in.Varint();
    // An empty list has its flag left out instead, and ascending byte codes cannot number more
    // than 256.
    if (count == 0 || count > 256)
        in.Damaged(std::string("a list of ") + what + " of " + std::to_string(count));
    // Starting below 0 lets code 0 come first. The strict order also bars a code given twice,
    // which would toggle a key back again.
    int previous = -1;
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint8_t code = in.Byte();
        if (code <= previous)
            in.Damaged(std::string("the ") + what + " out of order");
        previous = code;
        // Called before the next code is read, because for key presses the callback reads the
        // count that follows each code.
        each(code);
    }
}

} // namespace

platform::InputSnapshot SceneInput(const platform::InputSnapshot& snapshot)
{
    InputSnapshot input = snapshot;
    // States are brought down to 0 or kDown. The reader rebuilds keys by flipping kDown and
    // refuses other button states, so any further bits in a state must not reach a file.
    for (std::uint8_t& key : input.Keys)
        key = key != 0 ? InputSnapshot::kDown : 0;
    input.Keys[kScanEsc] = 0;
    input.KeyPresses[kScanEsc] = 0;
    input.Button = input.Button != 0 ? InputSnapshot::kDown : 0;
    input.RightButton = input.RightButton != 0 ? InputSnapshot::kDown : 0;
    input.MiddleButton = input.MiddleButton != 0 ? InputSnapshot::kDown : 0;
    input.CloseRequested = false;
    input.DisplayLost = false;
    return input;
}

// ------------------------------------------------------------------ Writer

Writer::Writer(Header header) : header_(std::move(header)) {}

void Writer::AddFrame(const platform::InputSnapshot& snapshot, const std::optional<Checkpoint>& checkpoint)
{
    if (pending_) {
        // frameCount_ is still the number of the waiting frame, counted from 1. When frame 61
        // arrives it is 60, so frame 60 is written now and has to have its hashes.
        if (frameCount_ % kCheckpointInterval == 0) {
            if (!pending_->second)
                throw std::logic_error("replay frame " + std::to_string(frameCount_) + " came without its hashes");
            Emit(pending_->first, pending_->second);
            // The point Finish can cut back to: a replay that ends here ends with a frame that has
            // its hashes.
            storedEnd_ = frames_.size();
            storedFrames_ = frameCount_;
        } else {
            // Hashes that came with such a frame are dropped, since the reader refuses them
            // anywhere but on every 60th frame and the last.
            Emit(pending_->first, std::nullopt);
        }
    }
    ++frameCount_;
    pending_.emplace(SceneInput(snapshot), checkpoint);
}

void Writer::Emit(const platform::InputSnapshot& input, const std::optional<Checkpoint>& checkpoint)
{
    // The flags come first in the file but are known only once all fields have been looked at, so
    // the fields gather here until then.
    std::vector<std::uint8_t> body;
    std::uint32_t flags = 0;

    std::vector<std::uint8_t> toggled;
    std::vector<std::uint8_t> pressed;
    for (int code = 0; code < 256; ++code) {
        const auto index = static_cast<std::size_t>(code);
        if (input.Keys[index] != previous_.Keys[index])
            toggled.push_back(static_cast<std::uint8_t>(code));
        if (input.KeyPresses[index] != 0)
            pressed.push_back(static_cast<std::uint8_t>(code));
    }
    if (!toggled.empty()) {
        flags |= kKeysChanged;
        PutVarint(body, static_cast<std::uint32_t>(toggled.size()));
        body.insert(body.end(), toggled.begin(), toggled.end());
    }
    if (!pressed.empty()) {
        flags |= kKeysPressed;
        PutVarint(body, static_cast<std::uint32_t>(pressed.size()));
        for (const std::uint8_t code : pressed) {
            PutByte(body, code);
            PutByte(body, input.KeyPresses[code]);
        }
    }
    if (input.MotionX != 0 || input.MotionY != 0) {
        flags |= kMotion;
        PutSignedVarint(body, input.MotionX);
        PutSignedVarint(body, input.MotionY);
    }
    // A press and release inside one frame leaves the state as it was, so the press count alone
    // must also bring the field in.
    if (input.Button != previous_.Button || input.ButtonPresses != 0) {
        flags |= kButton;
        PutByte(body, input.Button);
        PutByte(body, input.ButtonPresses);
    }
    // The pointer may be absent, so a byte says whether coordinates follow; leaving the picture is
    // a change and is stored as a lone 0.
    if (input.Pointer != previous_.Pointer) {
        flags |= kPointer;
        PutByte(body, input.Pointer ? 1 : 0);
        if (input.Pointer) {
            PutVarint(body, static_cast<std::uint32_t>(input.Pointer->X));
            PutVarint(body, static_cast<std::uint32_t>(input.Pointer->Y));
        }
    }
    if (!input.Text.empty()) {
        flags |= kText;
        // Text past 65535 bytes is cut off, because the reader refuses a longer one and with it
        // the whole replay.
        const std::size_t length = std::min(input.Text.size(), kMaxTextPerFrame);
        PutVarint(body, static_cast<std::uint32_t>(length));
        body.insert(body.end(), input.Text.begin(), input.Text.begin() + static_cast<std::ptrdiff_t>(length));
    }
    if (checkpoint) {
        flags |= kCheckpoint;
        PutLittleEndian(body, checkpoint->GridHash, 8);
        PutLittleEndian(body, checkpoint->PictureHash, 8);
    }
    if (input.Wheel != 0) {
        flags |= kWheel;
        PutSignedVarint(body, input.Wheel);
    }
    const auto button = [&](std::uint32_t flag, std::uint8_t state, std::uint8_t before, std::uint8_t presses) {
        if (state != before || presses != 0) {
            flags |= flag;
            PutByte(body, state);
            PutByte(body, presses);
        }
    };
    // These two were added after the wheel and must stay behind it, in the order of their flag
    // bits.
    button(kRightButton, input.RightButton, previous_.RightButton, input.RightButtonPresses);
    button(kMiddleButton, input.MiddleButton, previous_.MiddleButton, input.MiddleButtonPresses);
    PutVarint(frames_, flags);
    frames_.insert(frames_.end(), body.begin(), body.end());
    previous_ = input;
    previous_.KeyPresses = {};
    previous_.ButtonPresses = 0;
    previous_.RightButtonPresses = 0;
    previous_.MiddleButtonPresses = 0;
}

std::vector<std::uint8_t> Writer::Finish(std::uint32_t milliFramesPerSecond)
{
    // The waiting frame is the last one. With hashes it is written; without them the frames are
    // cut back to the newest stored checkpoint. A run of 130 frames whose last has no hashes ends
    // with frame 120, and one of fewer than 60 ends up with no frames.
    if (pending_ && pending_->second) {
        Emit(pending_->first, pending_->second);
    } else if (pending_) {
        frames_.resize(storedEnd_);
        frameCount_ = storedFrames_;
    }
    // With the waiting frame gone, a second Finish straight after gives the same frames and does
    // not write it twice.
    pending_.reset();
    std::vector<std::uint8_t> out(std::begin(kMagic), std::end(kMagic));
    PutLittleEndian(out, kFormatVersion, 2);
    PutString(out, header_.ProgramVersion, kMaxVersionLength, "program version");
    PutLittleEndian(out, header_.Seed, 4);
    PutByte(out, static_cast<std::uint8_t>(header_.Scene));
    PutString(out, header_.TitleText, kMaxTitleLength, "title's text");
    PutLittleEndian(out, milliFramesPerSecond, 4);
    // Written only after the cut above, so that the count matches the frames that follow; the
    // reader relies on it to find the end.
    PutLittleEndian(out, frameCount_, 4);
    out.insert(out.end(), frames_.begin(), frames_.end());
    return out;
}

// ------------------------------------------------------------------ reading

bool MemorySource::Read(std::span<std::uint8_t> out)
{
    // position_ never passes the size, so the subtraction cannot wrap, while adding the two sizes
    // could. A read that does not fit takes nothing.
    if (bytes_.size() - position_ < out.size())
        return false;
    std::memcpy(out.data(), bytes_.data() + position_, out.size());
    position_ += out.size();
    return true;
}

Reader::Reader(ByteSource& source) : source_(source)
{
    Input in(source_, "in its header");
    std::array<std::uint8_t, sizeof kMagic> magic{};
    // Read directly and not through in, so that a file too short for the magic is called no replay
    // rather than a truncated one.
    if (!source_.Read(magic) || std::memcmp(magic.data(), kMagic, sizeof kMagic) != 0)
        throw EReplayFile("this is not a replay file");
    header_.FormatVersion = static_cast<std::uint16_t>(in.LittleEndian(2));
    if (header_.FormatVersion == 0)
        in.Damaged("format version 0");
    if (header_.FormatVersion > kFormatVersion)
        throw EReplayFile("the replay's format version " + std::to_string(header_.FormatVersion) +
                          " is newer than this program reads (" + std::to_string(kFormatVersion) + ")");
    const std::uint8_t versionLength = in.Byte();
    if (versionLength > kMaxVersionLength)
        in.Damaged("a program version of " + std::to_string(versionLength) + " bytes");
    header_.ProgramVersion = in.Text(versionLength);
    header_.Seed = static_cast<std::uint32_t>(in.LittleEndian(4));
    const std::uint8_t scene = in.Byte();
    // Checked before the cast, so that header_ never holds a scene the enum does not name.
    if (scene > static_cast<std::uint8_t>(StartScene::Sandbox))
        in.Damaged("starting scene " + std::to_string(scene));
    header_.Scene = static_cast<StartScene>(scene);
    // No check is needed here: the length is one byte, and kMaxTitleLength is the largest value a
    // byte has.
    header_.TitleText = in.Text(in.Byte());
    header_.MilliFramesPerSecond = static_cast<std::uint32_t>(in.LittleEndian(4));
    header_.FrameCount = static_cast<std::uint32_t>(in.LittleEndian(4));
    if (header_.FrameCount > kMaxFrames)
        in.Damaged(std::to_string(header_.FrameCount) + " frames");
}

bool Reader::NextFrame(platform::InputSnapshot& input, std::optional<Checkpoint>& checkpoint)
{
    if (framesRead_ == header_.FrameCount) {
        // Asking also makes an InflateSource run to the end of its zlib stream, so a stream cut
        // off after the last frame is caught here.
        if (!source_.AtEnd())
            throw EReplayFile("the replay is damaged: there are bytes after its last frame");
        return false;
    }
    // Frames count from 1, as in the writer, so that the checkpoint rule below falls on the same
    // frames.
    const std::uint32_t frame = framesRead_ + 1;
    Input in(source_, "in frame " + std::to_string(frame));
    // A flags byte cannot hold bits 8 and 9, so versions 1 and 2 never bring the right or middle
    // button.
    const std::uint32_t flags = header_.FormatVersion >= 3 ? in.Varint() : in.Byte();
    if ((flags & ~kKnownFlags) != 0)
        in.Damaged("flags with fields this format does not have");

    InputSnapshot next;
    // Only what lasts from frame to frame is carried over. Presses, motion, wheel and text belong
    // to one frame and come from its own fields.
    next.Keys = previous_.Keys;
    next.Button = previous_.Button;
    next.RightButton = previous_.RightButton;
    next.MiddleButton = previous_.MiddleButton;
    next.Pointer = previous_.Pointer;
    const auto button = [&in](const char* which, std::uint8_t& state, std::uint8_t& presses) {
        state = in.Byte();
        presses = in.Byte();
        if (state != 0 && state != InputSnapshot::kDown)
            in.Damaged(std::string("a ") + which + " state " + std::to_string(state));
    };
    if ((flags & kKeysChanged) != 0)
        ReadCodes(in, "keys", [&](std::uint8_t code) { next.Keys[code] ^= InputSnapshot::kDown; });
    if ((flags & kKeysPressed) != 0)
        ReadCodes(in, "key presses", [&](std::uint8_t code) {
            next.KeyPresses[code] = in.Byte();
            if (next.KeyPresses[code] == 0)
                in.Damaged("a key pressed 0 times");
        });
    if ((flags & kMotion) != 0) {
        next.MotionX = in.SignedVarint();
        next.MotionY = in.SignedVarint();
    }
    if ((flags & kButton) != 0)
        button("button", next.Button, next.ButtonPresses);
    if ((flags & kPointer) != 0) {
        const std::uint8_t present = in.Byte();
        if (present > 1)
            in.Damaged("a pointer flag " + std::to_string(present));
        next.Pointer.reset();
        if (present == 1) {
            const std::uint32_t x = in.Varint();
            const std::uint32_t y = in.Varint();
            // Both numbers are unsigned, so the upper bounds are enough. The checks come before
            // the cast to signed coordinates.
            if (x >= platform::kScreenWidth || y >= platform::kScreenHeight)
                in.Damaged("a pointer outside the picture");
            next.Pointer = PicturePoint{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
        }
    }
    if ((flags & kText) != 0) {
        const std::uint32_t length = in.Varint();
        if (length == 0 || length > kMaxTextPerFrame)
            in.Damaged("a typed text of " + std::to_string(length) + " bytes");
        next.Text = in.Text(length);
    }
    // The caller passes the same object for each frame, so the hashes of an earlier one must not
    // stay in it.
    checkpoint.reset();
    if ((flags & kCheckpoint) != 0) {
        const std::uint64_t grid = in.LittleEndian(8);
        checkpoint = Checkpoint{grid, in.LittleEndian(8)};
    }
    if ((flags & kWheel) != 0) {
        next.Wheel = in.SignedVarint();
        // A wheel at rest has no flag, so a stored 0 cannot come from the writer.
        if (next.Wheel == 0)
            in.Damaged("a wheel turned by 0 notches");
    }
    if ((flags & kRightButton) != 0)
        button("right button", next.RightButton, next.RightButtonPresses);
    if ((flags & kMiddleButton) != 0)
        button("middle button", next.MiddleButton, next.MiddleButtonPresses);
    // Hashes must stand on every 60th frame and on the last, and nowhere else: a replay of 130
    // frames has them on 60, 120 and 130.
    const bool last = frame == header_.FrameCount;
    if ((frame % kCheckpointInterval == 0 || last) && !checkpoint)
        in.Damaged("its hashes are missing");
    if (frame % kCheckpointInterval != 0 && !last && checkpoint)
        in.Damaged("hashes where none belong");

    // Copied before next is moved out below. What belongs to this frame alone is then cleared,
    // leaving the held state for the next frame to build on.
    previous_ = next;
    previous_.KeyPresses = {};
    previous_.ButtonPresses = 0;
    previous_.RightButtonPresses = 0;
    previous_.MiddleButtonPresses = 0;
    previous_.MotionX = previous_.MotionY = 0;
    previous_.Text.clear();
    if (header_.FormatVersion == 1)
        AsVersion2Keys(next);
    // The caller's input changes only here, after every check has passed, so a damaged frame never
    // reaches it.
    input = std::move(next);
    framesRead_ = frame;
    return true;
}

// In version 1 the Space key stopped and started the sandbox's flow (its typed space moved the
// typing position on as well) and a typed '.' stepped it; Pause, F5 and F6 did nothing.
void AsVersion2Keys(platform::InputSnapshot& input)
{
    // Overwrites the Pause presses the frame recorded, as they did nothing in version 1. The Space
    // presses stay in place.
    input.KeyPresses[kScanPause] = input.KeyPresses[kScanSpace];
    input.KeyPresses[kScanF5] = 0;
    // The dots are taken out of the text as they are counted, or they would be typed as well as
    // step the flow.
    const auto dots = std::erase(input.Text, '.');
    // A press count is one byte: 300 dots become 255 presses, where a bare cast would leave 44.
    input.KeyPresses[kScanF6] = static_cast<std::uint8_t>(std::min<std::size_t>(dots, 255));
}

Header Validate(ByteSource& source)
{
    Reader reader(source);
    platform::InputSnapshot input;
    std::optional<Checkpoint> checkpoint;
    // NextFrame does the checking, so the frames themselves are thrown away. The source is used up
    // afterwards, and playing needs a fresh one.
    while (reader.NextFrame(input, checkpoint)) {
    }
    return reader.GetHeader();
}

} // namespace replay
