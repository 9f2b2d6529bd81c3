#pragma once

#include "ZipCrypt.h"
#include "ZipDeflate.h"
#include "ZipDirectory.h"
#include "ZipStream.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vst {

class TZipBaseArchiver;

// Decompresses one entry of the open archive into a stream: local header, traditional
// decryption, inflate or stored data in chunks of at most 1 MiB, then the size and
// CRC-32 check. Memory never depends on what the entry claims.
class TZipEntryReader {
public:
    enum class Result { Verified, Kept, Skipped, Cancelled };
    // Called before each chunk with the compressed bytes consumed; true cancels.
    using Progress = std::function<bool(std::uint64_t consumed, std::uint64_t total)>;

    explicit TZipEntryReader(TZipBaseArchiver& owner) : owner_(owner) {}

    // Kept: the data did not verify and stays because ExtractCorruptedFiles is on.
    // Skipped: no password opened the entry. Raises native error 55 for Deflate64 and 8
    // for data that does not verify. promptPassword: OnPassword may be asked.
    Result Read(const TDirItem& item, TStream& out, const Progress& progress, bool promptPassword);
    // Whether the check byte of the entry's encryption header agrees with password.
    bool CheckByteMatches(const TDirItem& item, const std::string& password);

private:
    struct Data {
        bool found = false;
        std::uint64_t start = 0;
        std::uint64_t packed = 0;
        std::optional<TTraditionalCipher> cipher;
    };
    Data locate(const TDirItem& item);
    // The decrypted encryption header agrees with the entry; data.cipher is then ready.
    bool tryPassword(const TDirItem& item, Data& data, const std::string& password);
    bool unlock(const TDirItem& item, Data& data, bool promptPassword);
    // False when the data could not be read, inflated or written in full.
    bool copyData(const TDirItem& item, Data& data, TStream& out, const Progress& progress,
                  bool& cancelled, std::uint32_t& crc, std::uint64_t& written);

    TZipBaseArchiver& owner_;
    TChunkDecompressor decompressor_;
    std::vector<std::uint8_t> buffer_;
};

} // namespace vst
