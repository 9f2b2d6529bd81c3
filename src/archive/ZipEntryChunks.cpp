/*
 * Turns an entry's source into compressed pieces: a disk file or a link's target text is opened as
 * a stream, cut into chunks, and each chunk is compressed with the tail of the one before it as
 * dictionary. InlineChunks joins these steps on the calling thread. WholeCrc, when wanted, must
 * run before the first Next, because it reads from the stream's current position and then rewinds
 * to the start.
 */
#include "ZipEntryChunks.h"

#include "ZipCrypt.h"
#include "ZipException.h"

#include <algorithm>
#include <climits>
#include <unistd.h>

namespace vst {
namespace {

std::unique_ptr<Stream> readLinkTarget(const std::string& path) {
    std::vector<std::uint8_t> target(PATH_MAX);
    const ssize_t n =
        ::readlink(path.c_str(), reinterpret_cast<char*>(target.data()), target.size());
    if (n < 0)
        return nullptr;
    // readlink adds no terminating null; the count it returns is the length of the text.
    target.resize(static_cast<std::size_t>(n));
    return std::make_unique<MemoryStream>(std::move(target));
}

} // namespace

std::unique_ptr<Stream> OpenSourceFile(const std::string& path, bool symlink) {
    if (symlink)
        return readLinkTarget(path);
    return FileStream::Open(path, FileStream::Access::Read);
}

std::uint32_t SourceCrc(Stream& stream, std::uint64_t size, const std::function<bool()>& stopped) {
    std::vector<std::uint8_t> buffer(
        static_cast<std::size_t>(std::min<std::uint64_t>(size, 1u << 20)));
    std::uint32_t crc = 0;
    std::uint64_t done = 0;
    // A source of 2.5 MiB takes reads of 1, 1 and 0.5 MiB, with stopped asked before each. Size 0
    // reads nothing and gives CRC 0.
    while (done < size && !(stopped && stopped())) {
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - done));
        const std::size_t got = stream.ReadFully(buffer.data(), want);
        crc = Crc32Update(crc, buffer.data(), got);
        done += got;
        if (got < want)
            throw EZipException(ZipError::SourceCutShort, std::to_string(size),
                                std::to_string(done));
    }
    return crc;
}

bool ChunkReader::Read(RawChunk& chunk) {
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(chunkSize_, size_ - offset_));
    chunk.Dictionary = tail_;
    chunk.Data.resize(want);
    // A short read leaves offset_ and tail_ as they were while the stream has moved on, so reading
    // cannot resume after it.
    if (stream_.ReadFully(chunk.Data.data(), want) < want)
        return false;
    offset_ += want;
    // Size 10 in chunks of 4 gives 4, 4 and 2 bytes, the third marked Last. An empty source gives
    // one empty chunk that is Last.
    chunk.Last = offset_ == size_;
    const std::size_t keep = std::min(want, kDeflateDictionarySize);
    tail_.assign(chunk.Data.end() - static_cast<std::ptrdiff_t>(keep), chunk.Data.end());
    return true;
}

std::span<std::uint8_t> CompressChunk(ChunkCompressor& compressor, RawChunk& raw) {
    return compressor.Compress(raw.Dictionary, raw.Data.data(), raw.Data.size(), raw.Last);
}

InlineChunks::InlineChunks(Stream& stream, std::uint64_t size, std::uint16_t method, int level,
                           ChunkCompressor& compressor)
    : stream_(stream), start_(stream.Position()), size_(size),
      reader_(stream, size, ChunkSizeForMode(level)), compressor_(compressor) {
    // The compressor is borrowed: it must outlive this object and not be begun for another entry
    // meanwhile.
    compressor_.Begin(method, level);
}

std::uint32_t InlineChunks::WholeCrc() {
    const std::uint32_t crc = SourceCrc(stream_, size_);
    stream_.Seek(start_);
    return crc;
}

bool InlineChunks::Next(CompressedChunk& chunk) {
    if (!reader_.Read(raw_))
        return false;
    // Starting from 0, this covers the one chunk and is no running value.
    chunk.Crc = Crc32Update(0, raw_.Data.data(), raw_.Data.size());
    chunk.Input = raw_.Data.size();
    chunk.Data = CompressChunk(compressor_, raw_);
    return true;
}

} // namespace vst
