/*
 * Packs a replay's bytes into one zlib stream and unpacks such a stream through a window of fixed
 * size. Read copies out of the window and has Refill inflate the next part once the window is used
 * up; AtEnd refills the same way to learn whether anything is left. All three share the zlib state
 * and the two window positions, so a source runs forward once and cannot be rewound.
 */
#include "replay/Deflate.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace replay {

namespace {
constexpr std::size_t kWindow = 64 * 1024;
}

std::vector<std::uint8_t> Deflate(std::span<const std::uint8_t> bytes)
{
    // compressBound gives the worst case, so the buffer is large enough even for bytes that do not
    // shrink. size goes in as the room there is and comes back as the bytes written, which the
    // resize below cuts to.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<std::uint8_t> out(size);
    if (compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw EReplayFile("the replay could not be compressed");
    out.resize(size);
    return out;
}

InflateSource::InflateSource(std::span<const std::uint8_t> compressed)
    : compressed_(compressed), window_(kWindow)
{
    if (inflateInit(&stream_) != Z_OK)
        throw EReplayFile("the replay could not be inflated: zlib did not start");
    // Neither the span nor zlib copies the input, so the compressed bytes must stay in place for
    // as long as the source is read.
    stream_.next_in = const_cast<Bytef*>(compressed_.data());
    stream_.avail_in = static_cast<uInt>(compressed_.size());
}

InflateSource::~InflateSource()
{
    inflateEnd(&stream_);
}

bool InflateSource::Refill()
{
    if (ended_)
        return false;
    stream_.next_out = window_.data();
    stream_.avail_out = static_cast<uInt>(window_.size());
    const int result = inflate(&stream_, Z_NO_FLUSH);
    windowStart_ = 0;
    windowEnd_ = window_.size() - stream_.avail_out;
    if (result == Z_STREAM_END) {
        ended_ = complete_ = true;
        if (stream_.avail_in != 0)
            throw EReplayFile("the replay is damaged: there are bytes after its compressed stream");
    } else if (result == Z_BUF_ERROR && stream_.avail_in == 0) {
        ended_ = true; // the file ends inside the stream: truncated
    } else if (result != Z_OK) {
        throw EReplayFile(std::string("the replay is damaged: its compressed stream is broken (") +
                          (stream_.msg != nullptr ? stream_.msg : "zlib error") + ")");
    }
    // True may come with an empty window when zlib took input but gave nothing out yet; that is
    // why both callers loop.
    return windowEnd_ > 0 || !ended_;
}

bool InflateSource::Read(std::span<std::uint8_t> out)
{
    std::size_t done = 0;
    while (done < out.size()) {
        if (windowStart_ == windowEnd_ && !Refill())
            return false;
        const std::size_t count = std::min(out.size() - done, windowEnd_ - windowStart_);
        std::memcpy(out.data() + done, window_.data() + windowStart_, count);
        windowStart_ += count;
        done += count;
    }
    return true;
}

bool InflateSource::AtEnd()
{
    while (windowStart_ == windowEnd_) {
        if (!Refill()) {
            if (!complete_)
                throw EReplayFile("the replay is truncated after its last frame");
            return true;
        }
    }
    return false;
}

} // namespace replay
