#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include <zlib.h>

namespace vst {

// Chunk size by compression mode: faster levels move smaller chunks.
std::size_t ChunkSizeForMode(int mode);

// Compresses one entry chunk by chunk. Deflate runs one raw stream per entry (zlib's
// stream without its 2-byte header and Adler-32 trailer, as the ZIP format wants) with a
// sync flush after every chunk but the last; stored entries pass chunks through.
// One object serves many entries, so zlib's state is allocated once, not per file.
class TChunkCompressor {
public:
    TChunkCompressor() = default;
    ~TChunkCompressor();
    TChunkCompressor(const TChunkCompressor&) = delete;
    TChunkCompressor& operator=(const TChunkCompressor&) = delete;

    void Begin(std::uint16_t method, int level);
    // The output for one chunk (the chunk itself when stored); valid until the next call.
    std::span<std::uint8_t> Compress(std::uint8_t* data, std::size_t size, bool last);

private:
    z_stream stream_{};
    bool initialised_ = false;
    int level_ = -1;
    std::uint16_t method_ = 0;
    std::vector<std::uint8_t> out_;
};

// Decompresses one entry chunk by chunk: one raw inflate stream per entry (method 8), or
// chunks passed through (method 0). Output goes to a sink in pieces of a fixed size, so
// memory never depends on what an entry claims or inflates to.
class TChunkDecompressor {
public:
    enum class Status { More, End, Failed, Stopped };
    // Returns false to stop the entry (a short write, too much output).
    using Sink = std::function<bool(const std::uint8_t* data, std::size_t size)>;

    TChunkDecompressor() = default;
    ~TChunkDecompressor();
    TChunkDecompressor(const TChunkDecompressor&) = delete;
    TChunkDecompressor& operator=(const TChunkDecompressor&) = delete;

    void Begin(std::uint16_t method);
    // End: the deflate stream is complete; More: it wants more input.
    Status Feed(const std::uint8_t* data, std::size_t size, const Sink& sink);

private:
    z_stream stream_{};
    bool initialised_ = false;
    std::uint16_t method_ = 0;
    std::vector<std::uint8_t> out_;
};

} // namespace vst
