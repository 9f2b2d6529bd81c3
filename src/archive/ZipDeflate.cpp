#include "ZipDeflate.h"

#include "ZipLargePages.h"
#include "ZipRecords.h"

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <stdexcept>

namespace vst {

std::size_t ChunkSizeForMode(int mode) {
    if (mode >= 1 && mode <= 3)
        return 512u << 10;
    if (mode >= 7 && mode <= 9)
        return 1536u << 10;
    return 1u << 20;
}

namespace {

// libdeflate's level for a whole entry at the engine's level, 0 where zlib stays: on the
// create benchmark's tree (bench/small_entry_codecs) these make output no larger than
// zlib's at the engine's level with less time; from level 7 on none does both.
int wholeEntryLevel(int level) {
    switch (level) {
    case 1:
    case 2:
    case 3:
    case 4:
        return level;
    case 5:
        return 6;
    case 6:
        return 7;
    default:
        return 0;
    }
}

// The same for the chunks of an entry of several. They lose the 32 KiB before them, which
// at level 6 tips libdeflate's output over zlib's on the create benchmark's large text
// (bench/zip_create): there zlib with that dictionary stays.
int chunkLevel(int level) {
    return level <= 5 ? wholeEntryLevel(level) : 0;
}

// Chunks from this size on are probed for data that does not compress; below it the probe
// would cost a good part of the compression it might save.
constexpr std::size_t kProbedSize = 64u << 10;

} // namespace

ChunkCompressor::~ChunkCompressor() {
    if (initialised_)
        deflateEnd(&stream_);
    if (walkerReady_)
        inflateEnd(&walker_);
    libdeflate_free_compressor(whole_);
    libdeflate_free_compressor(probe_);
}

void ChunkCompressor::Begin(std::uint16_t method, int level) {
    method_ = method;
    if (method != kMethodDeflated)
        return;
    if (initialised_ && level == level_) {
        deflateReset(&stream_);
        return;
    }
    if (initialised_)
        deflateEnd(&stream_);
    initialised_ = false;
    stream_ = z_stream{};
    // Negative window bits: raw deflate, the zlib stream minus header and trailer.
    if (deflateInit2(&stream_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflate cannot start");
    initialised_ = true;
    level_ = level;
}

std::span<std::uint8_t> ChunkCompressor::Compress(std::span<const std::uint8_t> dictionary,
                                                  std::uint8_t* data, std::size_t size, bool last) {
    if (method_ != kMethodDeflated)
        return {data, size};
    const Sample sample = size >= kProbedSize ? Probe(data, size) : Sample::Ordinary;
    // Photos, films and archives: no codec gains anything there, and every one of them is
    // slower at finding that out than a copy into stored blocks.
    if (sample == Sample::Incompressible)
        return Stored(data, size, last);
    // A chunk from libdeflate that another follows has to be walked through to find its
    // final block; on runs and zeros that walk costs more than zlib takes for the chunk.
    const bool walked = !last && sample == Sample::Repetitive;
    const int level = dictionary.empty() && last ? wholeEntryLevel(level_) : chunkLevel(level_);
    if (level == 0 || walked)
        return CompressPrimed(dictionary, data, size, last);
    const std::span<std::uint8_t> whole = CompressWhole(level, data, size);
    return last ? whole : Continued(whole.size());
}

std::span<std::uint8_t> ChunkCompressor::CompressPrimed(std::span<const std::uint8_t> dictionary,
                                                        std::uint8_t* data, std::size_t size,
                                                        bool last) {
    deflateReset(&stream_);
    if (!dictionary.empty() && deflateSetDictionary(&stream_, dictionary.data(),
                                                    static_cast<uInt>(dictionary.size())) != Z_OK)
        throw std::runtime_error("deflate refused its dictionary");
    const std::size_t bound = deflateBound(&stream_, static_cast<uLong>(size)) + 64;
    if (out_.size() < bound)
        out_.resize(bound);
    stream_.next_in = data;
    stream_.avail_in = static_cast<uInt>(size);
    std::size_t produced = 0;
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        stream_.next_out = out_.data() + produced;
        stream_.avail_out = static_cast<uInt>(out_.size() - produced);
        const int rc = deflate(&stream_, flush);
        produced = out_.size() - stream_.avail_out;
        if (rc == Z_STREAM_ERROR)
            throw std::runtime_error("deflate failed");
        if (stream_.avail_out != 0)
            break;
        out_.resize(out_.size() * 2);
    }
    return {out_.data(), produced};
}

std::span<std::uint8_t> ChunkCompressor::CompressWhole(int level, const std::uint8_t* data,
                                                       std::size_t size) {
    if (level != wholeLevel_) {
        libdeflate_free_compressor(whole_);
        wholeLevel_ = 0;
        whole_ = libdeflate_alloc_compressor(level);
        if (!whole_)
            throw std::bad_alloc();
        wholeLevel_ = level;
    }
    const std::size_t bound = libdeflate_deflate_compress_bound(whole_, size);
    if (out_.size() < bound)
        out_.resize(bound);
    const std::size_t produced =
        libdeflate_deflate_compress(whole_, data, size, out_.data(), out_.size());
    if (produced == 0)
        throw std::runtime_error("deflate failed");
    return {out_.data(), produced};
}

ChunkCompressor::Sample ChunkCompressor::Probe(const std::uint8_t* data, std::size_t size) {
    // A sample from the middle, past any headers, packed at the fastest level: text and
    // code shrink to half or less.
    constexpr std::size_t kSample = 16u << 10;
    if (!probe_) {
        probe_ = libdeflate_alloc_compressor(1);
        if (!probe_)
            throw std::bad_alloc();
    }
    const std::size_t sample = std::min(size, kSample);
    probeOut_.resize(libdeflate_deflate_compress_bound(probe_, sample));
    const std::size_t packed = libdeflate_deflate_compress(
        probe_, data + (size - sample) / 2, sample, probeOut_.data(), probeOut_.size());
    if (packed == 0 || packed > sample / 16 * 15)
        return Sample::Incompressible;
    return packed < sample / 10 ? Sample::Repetitive : Sample::Ordinary;
}

std::span<std::uint8_t> ChunkCompressor::Stored(const std::uint8_t* data, std::size_t size,
                                                bool last) {
    // Blocks of at most 65,535 bytes, each a header byte, its length and the length's
    // complement; a chunk another follows ends with an empty one, as a sync flush does.
    constexpr std::size_t kBlock = 0xFFFF;
    const std::size_t blocks = std::max<std::size_t>(1, (size + kBlock - 1) / kBlock);
    out_.resize(std::max(out_.size(), size + (blocks + 1) * 5));
    std::uint8_t* out = out_.data();
    const auto block = [&out](const std::uint8_t* from, std::size_t length, bool final) {
        *out++ = final ? 1 : 0;
        const auto word = static_cast<std::uint16_t>(length);
        const auto complement = static_cast<std::uint16_t>(~word);
        *out++ = static_cast<std::uint8_t>(word);
        *out++ = static_cast<std::uint8_t>(word >> 8);
        *out++ = static_cast<std::uint8_t>(complement);
        *out++ = static_cast<std::uint8_t>(complement >> 8);
        out = std::copy(from, from + length, out);
    };
    std::size_t done = 0;
    do {
        const std::size_t length = std::min(kBlock, size - done);
        block(data + done, length, last && done + length == size);
        done += length;
    } while (done < size);
    if (!last)
        block(data, 0, false);
    return {out_.data(), static_cast<std::size_t>(out - out_.data())};
}

std::span<std::uint8_t> ChunkCompressor::Continued(std::size_t produced) {
    // Where the final block starts, found by walking the stream block by block.
    if (!walkerReady_) {
        if (inflateInit2(&walker_, -MAX_WBITS) != Z_OK)
            throw std::runtime_error("inflate cannot start");
        walkerReady_ = true;
    }
    inflateReset(&walker_);
    walker_.next_in = out_.data();
    walker_.avail_in = static_cast<uInt>(produced);
    std::uint8_t scratch[64u << 10];
    std::uint64_t finalBlock = 0; // in bits from the start
    int padding = -1;             // bits after the final block's end
    while (padding < 0) {
        walker_.next_out = scratch;
        walker_.avail_out = sizeof scratch;
        const int rc = inflate(&walker_, Z_BLOCK);
        if (rc != Z_OK && rc != Z_STREAM_END)
            throw std::runtime_error("deflate made a stream inflate cannot read");
        // Just past a block's end (128), of the final block (64) or of one before it.
        const int type = walker_.data_type;
        if (type & 128) {
            if (type & 64)
                padding = type & 7;
            else
                finalBlock = std::uint64_t(walker_.total_in) * 8 - (type & 7);
        } else if (rc == Z_STREAM_END) {
            throw std::runtime_error("deflate made a stream without a final block");
        }
    }
    // Not final after all; the bits that padded its end start an empty stored block, which
    // brings the stream back to a byte boundary as a sync flush does.
    out_[finalBlock / 8] &= static_cast<std::uint8_t>(~(1u << (finalBlock % 8)));
    const bool headerFits = padding >= 3;
    const std::uint8_t emptyStored[] = {0, 0, 0, 0xFF, 0xFF};
    const std::size_t extra = headerFits ? 4 : 5;
    if (out_.size() < produced + extra)
        out_.resize(produced + extra);
    std::copy(std::end(emptyStored) - extra, std::end(emptyStored), out_.begin() + produced);
    return {out_.data(), produced + extra};
}

ChunkDecompressor::~ChunkDecompressor() {
    if (initialised_)
        inflateEnd(&stream_);
    libdeflate_free_decompressor(whole_);
}

void ChunkDecompressor::Begin(std::uint16_t method) {
    method_ = method;
    if (method != kMethodDeflated)
        return;
    if (initialised_) {
        inflateReset(&stream_);
        return;
    }
    stream_ = z_stream{};
    if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK)
        throw std::runtime_error("inflate cannot start");
    initialised_ = true;
    out_.resize(256u << 10);
}

ChunkDecompressor::Status ChunkDecompressor::Feed(const std::uint8_t* data, std::size_t size,
                                                  const Sink& sink) {
    if (method_ != kMethodDeflated)
        return sink(data, size) ? Status::More : Status::Stopped;
    stream_.next_in = const_cast<std::uint8_t*>(data);
    stream_.avail_in = static_cast<uInt>(size);
    for (;;) {
        stream_.next_out = out_.data();
        stream_.avail_out = static_cast<uInt>(out_.size());
        const int rc = inflate(&stream_, Z_NO_FLUSH);
        const std::size_t produced = out_.size() - stream_.avail_out;
        if (produced > 0 && !sink(out_.data(), produced))
            return Status::Stopped;
        if (rc == Z_STREAM_END)
            return Status::End;
        if (rc == Z_BUF_ERROR || (rc == Z_OK && stream_.avail_in == 0 && stream_.avail_out != 0))
            return Status::More;
        if (rc != Z_OK)
            return Status::Failed;
    }
}

bool ChunkDecompressor::InflateWhole(const std::uint8_t* data, std::size_t packed,
                                     std::uint64_t entrySize, const Sink& sink, Status& status) {
    if (method_ != kMethodDeflated || entrySize > WholeInflateGrant::kBudget)
        return false;
    const auto size = static_cast<std::size_t>(entrySize);
    if (!whole_) {
        whole_ = libdeflate_alloc_decompressor();
        if (!whole_)
            throw std::bad_alloc();
    }
    // Room for one byte more: an entry that inflates to more than it claims is not whole.
    GrowBuffer(wholeOut_, size + 1);
    std::size_t produced = 0;
    const bool whole = libdeflate_deflate_decompress(whole_, data, packed, wholeOut_.data(),
                                                     size + 1, &produced) == LIBDEFLATE_SUCCESS &&
                       produced == size;
    if (whole) {
        status = Status::End;
        for (std::size_t at = 0; at < size; at += out_.size())
            if (!sink(wholeOut_.data() + at, std::min(out_.size(), size - at))) {
                status = Status::Stopped;
                break;
            }
    }
    if (wholeOut_.size() > kWholeInflateLimit + 1)
        wholeOut_ = ScratchBytes();
    return whole;
}

namespace {
std::atomic<std::size_t> wholeInflateBytesHeld{0};
} // namespace

WholeInflateGrant::WholeInflateGrant(std::size_t bytes) {
    std::size_t held = wholeInflateBytesHeld.load();
    while (held + bytes <= kBudget)
        if (wholeInflateBytesHeld.compare_exchange_weak(held, held + bytes)) {
            bytes_ = bytes;
            return;
        }
}

WholeInflateGrant::~WholeInflateGrant() {
    wholeInflateBytesHeld -= bytes_;
}

} // namespace vst
