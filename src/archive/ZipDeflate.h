#pragma once

#include "ZipLargePages.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include <zlib.h>

struct libdeflate_compressor;
struct libdeflate_decompressor;

namespace vst {

// Chunk size by compression mode: faster levels move smaller chunks.
std::size_t ChunkSizeForMode(int mode);

// The input a chunk may refer back to: the last 32 KiB of the chunk before it.
constexpr std::size_t kDeflateDictionarySize = 32u << 10;

// Compresses one entry chunk by chunk. Every chunk is deflated on its own and ends on a
// byte boundary after an empty stored block, as a sync flush ends (the last one finishes
// the stream): the chunks' outputs put together are the entry's raw deflate stream, and
// chunks of one entry can be compressed on different threads. Chunks that hardly compress
// (photos, films, archives) are copied into stored blocks. The others go through
// libdeflate, which packs whole buffers faster, at the level that keeps its output no larger
// than zlib's: entries of one chunk up to level 6, chunks of larger entries up to level 5;
// it takes no dictionary. Otherwise, and for chunks of runs and zeros that another chunk
// follows, they go through zlib, primed with the previous chunk's last 32 KiB as
// dictionary. One object serves many entries, so the codecs' state is allocated once.
class ChunkCompressor {
public:
    ChunkCompressor() = default;
    ~ChunkCompressor();
    ChunkCompressor(const ChunkCompressor&) = delete;
    ChunkCompressor& operator=(const ChunkCompressor&) = delete;

    void Begin(std::uint16_t method, int level);
    // The output for one chunk (the chunk itself when stored); valid until the next call.
    std::span<std::uint8_t> Compress(std::span<const std::uint8_t> dictionary, std::uint8_t* data,
                                     std::size_t size, bool last);

private:
    std::span<std::uint8_t> CompressPrimed(std::span<const std::uint8_t> dictionary,
                                           std::uint8_t* data, std::size_t size, bool last);
    // The buffer packed by libdeflate at its given level.
    std::span<std::uint8_t> CompressWhole(int level, const std::uint8_t* data, std::size_t size);
    // How well the chunk compresses, judged from a sample of it: hardly at all, to a tenth
    // or less, or in between.
    enum class Sample { Incompressible, Repetitive, Ordinary };
    Sample Probe(const std::uint8_t* data, std::size_t size);
    std::span<std::uint8_t> Stored(const std::uint8_t* data, std::size_t size, bool last);
    // libdeflate's produced bytes in out_ made a chunk that another follows: its final
    // block made not final, and the stream ended on a byte boundary.
    std::span<std::uint8_t> Continued(std::size_t produced);

    z_stream stream_{};
    bool initialised_ = false;
    int level_ = -1;
    std::uint16_t method_ = 0;
    std::vector<std::uint8_t> out_;
    libdeflate_compressor* whole_ = nullptr;
    int wholeLevel_ = 0; // libdeflate's level whole_ was made for; 0 for none
    libdeflate_compressor* probe_ = nullptr;
    std::vector<std::uint8_t> probeOut_;
    z_stream walker_{};
    bool walkerReady_ = false;
};

// Decompresses one entry chunk by chunk: one raw inflate stream per entry (method 8), or
// chunks passed through (method 0). Output goes to a sink in pieces of a fixed size, so
// memory never depends on what an entry claims or inflates to.
class ChunkDecompressor {
public:
    enum class Status { More, End, Failed, Stopped };
    // Returns false to stop the entry (a short write, too much output).
    using Sink = std::function<bool(const std::uint8_t* data, std::size_t size)>;

    ChunkDecompressor() = default;
    ~ChunkDecompressor();
    ChunkDecompressor(const ChunkDecompressor&) = delete;
    ChunkDecompressor& operator=(const ChunkDecompressor&) = delete;

    void Begin(std::uint16_t method);
    // End: the deflate stream is complete; More: it wants more input.
    Status Feed(const std::uint8_t* data, std::size_t size, const Sink& sink);
    // The entry's whole deflate stream inflated at once by libdeflate, several times faster
    // than zlib, when it gives exactly entrySize bytes (at most kWholeInflateLimit): the
    // output goes to the sink in the pieces Feed uses and status says how it went. False
    // with nothing sent when it does not (damaged data, another size): Feed then tells what
    // is wrong as before.
    // Output beyond kWholeInflateLimit is freed before it returns.
    bool InflateWhole(const std::uint8_t* data, std::size_t packed, std::uint64_t entrySize,
                      const Sink& sink, Status& status);

    // The largest entry inflated whole with buffers a reading thread keeps: with a thread
    // per core a higher limit would cost a many-core machine hundreds of MB. Larger entries
    // inflate whole only with bytes of the process's WholeInflateGrant budget.
    static constexpr std::size_t kWholeInflateLimit = 8u << 20;
    // Shorter deflate streams inflate faster through zlib: building libdeflate's tables
    // costs more than their data (100,000 entries of 20 to 300 bytes inflate in a sixth
    // less time).
    static constexpr std::size_t kWholeInflateMinimum = 192;

private:
    z_stream stream_{};
    bool initialised_ = false;
    std::uint16_t method_ = 0;
    std::vector<std::uint8_t> out_;
    libdeflate_decompressor* whole_ = nullptr;
    ScratchBytes wholeOut_;
};

// Bytes of the budget shared by every reading thread of the process, held while an entry
// too large for a thread's own buffers (kWholeInflateLimit) inflates whole: large entries
// go at libdeflate's speed, and any number of threads costs at most the budget more.
class WholeInflateGrant {
public:
    static constexpr std::size_t kBudget = 64u << 20;

    // Takes bytes when that many are free; otherwise holds none.
    explicit WholeInflateGrant(std::size_t bytes);
    ~WholeInflateGrant();
    WholeInflateGrant(const WholeInflateGrant&) = delete;
    WholeInflateGrant& operator=(const WholeInflateGrant&) = delete;

    bool Granted() const { return bytes_ != 0; }

private:
    std::size_t bytes_ = 0;
};

} // namespace vst
