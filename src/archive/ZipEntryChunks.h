#pragma once

#include "ZipDeflate.h"
#include "ZipStream.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vst {

// A disk file opened for reading, or a link's target text; null when it cannot be opened.
std::unique_ptr<Stream> OpenSourceFile(const std::string& path, bool symlink);

// The CRC-32 of size bytes from the stream's position (the pass encryption needs before
// the data). Raises native error 34 when the source delivers fewer bytes. stopped, when
// given, ends the pass early; the result is then meaningless.
std::uint32_t SourceCrc(Stream& stream, std::uint64_t size,
                        const std::function<bool()>& stopped = {});

// One chunk of input as read, with the input before it that it may refer back to.
struct RawChunk {
    std::vector<std::uint8_t> Dictionary;
    std::vector<std::uint8_t> Data;
    bool Last = false;
};

// Cuts a source into chunks in order. The size is fixed when reading begins: a source
// that grew is read to that size, one that shrank gives a short read.
class ChunkReader {
public:
    ChunkReader(Stream& stream, std::uint64_t size, std::size_t chunkSize)
        : stream_(stream), size_(size), chunkSize_(chunkSize) {}
    bool Done() const { return offset_ >= size_; }
    std::uint64_t Offset() const { return offset_; }
    // False on a short read.
    bool Read(RawChunk& chunk);

private:
    Stream& stream_;
    std::uint64_t size_;
    std::size_t chunkSize_;
    std::uint64_t offset_ = 0;
    std::vector<std::uint8_t> tail_;
};

// One chunk's compressed output; data stays valid until the next chunk is asked for.
struct CompressedChunk {
    std::span<std::uint8_t> Data;
    std::uint32_t Crc = 0; // of the chunk's input
    std::size_t Input = 0;
};

// An entry's source as a sequence of compressed chunks.
class EntryChunks {
public:
    virtual ~EntryChunks() = default;
    // The size the source had when reading began.
    virtual std::uint64_t Size() const = 0;
    // The CRC-32 of the whole source, read ahead of its data for encryption.
    virtual std::uint32_t WholeCrc() = 0;
    // False after a short read.
    virtual bool Next(CompressedChunk& chunk) = 0;
};

// Reads and compresses on the calling thread, one chunk per call.
class InlineChunks : public EntryChunks {
public:
    InlineChunks(Stream& stream, std::uint64_t size, std::uint16_t method, int level,
                 ChunkCompressor& compressor);
    std::uint64_t Size() const override { return size_; }
    std::uint32_t WholeCrc() override;
    bool Next(CompressedChunk& chunk) override;

private:
    Stream& stream_;
    std::uint64_t start_;
    std::uint64_t size_;
    ChunkReader reader_;
    ChunkCompressor& compressor_;
    RawChunk raw_;
};

// Compresses one chunk read by ChunkReader.
std::span<std::uint8_t> CompressChunk(ChunkCompressor& compressor, RawChunk& raw);

} // namespace vst
