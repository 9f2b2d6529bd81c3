#pragma once

#include "ZipDirectory.h"
#include "ZipStream.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vst {

// Finds a 4-byte signature between two offsets of a stream, reading windows of 65535
// bytes; each window starts at the first offset not yet tested, so a signature that
// straddles two windows is never missed.
class SignatureScanner {
public:
    SignatureScanner(Stream& file, std::uint32_t signature, std::uint64_t from, std::uint64_t end);
    // The next offset at which the signature starts (4 bytes on from the previous hit).
    std::optional<std::uint64_t> Next();

private:
    bool Fill(std::uint64_t at);
    Stream& file_;
    std::uint8_t signature_[4];
    std::uint64_t next_;
    std::uint64_t end_;
    std::uint64_t windowStart_ = 0;
    std::vector<std::uint8_t> window_;
};

// Makes the directory from the local headers found anywhere in the file, in file order;
// sizes and CRC-32 of entries with data descriptors come from the descriptors. Raises
// NoEntryFound when the file holds no local header at all.
void ScanLocalHeaders(Stream& file, TZipDirManager& dir);

} // namespace vst
