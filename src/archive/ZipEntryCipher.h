#pragma once

#include "ZipCrypt.h"
#include "ZipDirectory.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace vst {

// The encryption of one entry's data, whichever kind the entry uses: the bytes ahead of the
// data (made when writing, checked against the password when reading), the data itself
// transformed in place, and the bytes behind it that authenticate it.
class EntryCipher {
public:
    virtual ~EntryCipher() = default;

    virtual std::size_t HeaderSize() const = 0;
    // 0 for a cipher that authenticates nothing.
    virtual std::size_t TrailerSize() const = 0;
    // Whether the header carries the data's CRC-32, which must then be known before the data.
    virtual bool HeaderNeedsCrc() const = 0;

    // Writing: the header from random bytes, and from crc when the header carries it.
    virtual std::vector<std::uint8_t> MakeHeader(std::uint32_t crc,
                                                 const RandomByteSource& random) = 0;
    // Reading: whether the header as stored agrees with the password; the cipher is then
    // ready for the data.
    virtual bool CheckHeader(std::span<const std::uint8_t> header) = 0;

    virtual void Encrypt(std::uint8_t* data, std::size_t size) = 0;
    virtual void Decrypt(std::uint8_t* data, std::size_t size) = 0;
    // Ciphertext that takes part in the trailer without being decrypted.
    virtual void Authenticate(const std::uint8_t* data, std::size_t size) = 0;

    // Writing: the trailer of all the data so far. Reading: whether the stored one agrees.
    virtual std::vector<std::uint8_t> MakeTrailer() = 0;
    virtual bool CheckTrailer(std::span<const std::uint8_t> trailer) = 0;
};

// The one place that chooses an entry's cipher, from its fields: WinZip AES for method 99
// with an AES field this engine reads, the traditional cipher for any other encrypted entry;
// nullptr for an entry without encryption or with an AES field of an unknown kind.
std::unique_ptr<EntryCipher> MakeEntryCipher(const TDirItem& item, std::string_view password);

} // namespace vst
