#pragma once

#include "ZipDeflate.h"
#include "ZipDirectory.h"
#include "ZipEntryCipher.h"
#include "ZipReadWindow.h"
#include "ZipStream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vst {

class ZipContext;

// Counts what it is given and keeps nothing: tests verify data without scratch space.
class DiscardStream : public Stream {
public:
    std::uint64_t Size() override { return size_; }
    std::uint64_t Position() override { return size_; }
    void Seek(std::uint64_t) override {}
    std::size_t Read(void*, std::size_t) override { return 0; }
    std::size_t Write(const void*, std::size_t count) override {
        size_ += count;
        return count;
    }
    void Truncate(std::uint64_t size) override { size_ = size; }

private:
    std::uint64_t size_ = 0;
};

// Whether the engine can decode the entry's data: stored or deflated, plain, traditionally
// encrypted or in a WinZip AES field it knows.
bool IsDecodable(const TDirItem& item);
// Raises the error that says why the entry cannot be decoded: Deflate64, UnknownAes (an
// AES field missing or of an unknown kind) or UnsupportedMethod naming the method; nothing
// when it can be.
void RequireDecodable(const TDirItem& item);

// Raises EntryOverlaps for an entry whose data overlaps another's or the directory.
void RequireNotOverlapping(const TDirItem& item);

// Decompresses one entry of the open archive into a stream: local header, traditional or
// AES decryption, inflate or stored data read in chunks of at most 1 MiB (deflated data of
// entries up to kWholeInflateLimit inflated at once), then the size and CRC-32 check (AES
// entries: their authentication code, and the CRC-32 for AE-1). Memory never depends on
// what the entry claims beyond that limit.
class ZipEntryReader {
public:
    // The span of archive read at once for the headers and data of small entries.
    static constexpr std::size_t kReadWindowSize = 128u << 10;

    enum class Result { Verified, Kept, Skipped, Cancelled };
    // Called before each chunk with the compressed bytes consumed; true cancels.
    using Progress = std::function<bool(std::uint64_t consumed, std::uint64_t total)>;

    explicit ZipEntryReader(ZipContext& context) : context_(context) {}

    // Kept: the data did not verify and stays because ExtractCorruptedFiles is on.
    // Skipped: no password opened the entry. Raises Deflate64, UnsupportedMethod or UnknownAes for
    // a method the engine cannot decode, CannotWrite when out fails to take the data (with
    // the system's reason), AesAuthenticationFailed for AES data whose authentication code
    // does not match, DataNotVerified for data that does not verify, EntryCutShort for an
    // entry the file ends inside, EntryOverlaps for one that overlaps another.
    // promptPassword: OnPassword may be asked.
    Result Read(const TDirItem& item, Stream& out, const Progress& progress, bool promptPassword);
    // Whether the check byte of the entry's encryption header (the password verifier of
    // an AES entry) agrees with password.
    bool CheckByteMatches(const TDirItem& item, const std::string& password);

private:
    struct Data {
        bool Found = false;
        std::uint64_t Start = 0;
        std::uint64_t Packed = 0;
        std::uint64_t Consumed = 0; // of packed, by copyData
        std::size_t Header = 0;     // encryption bytes ahead of the data
        std::size_t Trailer = 0;    // and behind it (the AES authentication code)
        std::unique_ptr<EntryCipher> Cipher;
    };
    // Reads of the archive, small ones through the window.
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count);
    Data Locate(const TDirItem& item);
    // The encryption header (the AES verifier) agrees with password; data.cipher is then
    // ready.
    bool TryPassword(const TDirItem& item, Data& data, const std::string& password);
    // The trailer of all the ciphertext, the part copyData left included, is the stored one.
    bool Authentic(Data& data);
    bool Unlock(const TDirItem& item, Data& data, bool promptPassword);
    // Whether libdeflate may take the entry's data at once (streams of at least
    // kWholeInflateMinimum bytes): within this thread's own buffers (kWholeInflateLimit),
    // or with bytes of the shared budget, then held by largeGrant_ until ReleaseLarge.
    bool InflatesWhole(const TDirItem& item, const Data& data);
    // Frees the buffers a large entry grew and gives its bytes back to the budget.
    void ReleaseLarge();
    // False when the data could not be read, inflated or written in full.
    bool CopyData(const TDirItem& item, Data& data, Stream& out, const Progress& progress,
                  bool& cancelled, std::uint32_t& crc, std::uint64_t& written);
    // The system's reason when out took less than it was given (0: it took everything).
    int writeError_ = 0;

    ZipContext& context_;
    ZipReadWindow window_{kReadWindowSize};
    ChunkDecompressor decompressor_;
    std::vector<std::uint8_t> buffer_;
    // The data of an entry of several chunks that inflates whole; grown only up to
    // kWholeInflateLimit, beyond it held with largeGrant_.
    ScratchBytes whole_;
    std::optional<WholeInflateGrant> largeGrant_;
};

} // namespace vst
