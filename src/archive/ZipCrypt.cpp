/*
 * Computes CRC-32 values and runs the traditional ZIP cipher. Bulk checksums go to libdeflate,
 * while the cipher steps its keys a byte at a time through zlib's table. A cipher object's keys
 * move on with every byte, so one object serves one entry in one direction, header first and then
 * the data in order.
 */
#include "ZipCrypt.h"

#include <libdeflate.h>

#include <stdexcept>
#include <sys/random.h>
#include <zlib.h>

namespace vst {
namespace {

const z_crc_t* crcTable() {
    static const z_crc_t* table = get_crc_table();
    return table;
}

// One bare table step, without the complementing that Crc32Update does; the cipher's keys need it
// so.
std::uint32_t crcByte(std::uint32_t crc, std::uint8_t b) {
    return crcTable()[(crc ^ b) & 0xFF] ^ (crc >> 8);
}

} // namespace

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t size) {
    // libdeflate's carry-less multiplication runs several times faster than zlib's tables.
    return libdeflate_crc32(crc, data, size);
}

// The second length is needed to shift the first CRC past that many bytes; with an empty second
// piece (CRC 0, size 0) the first comes back unchanged.
std::uint32_t Crc32Combine(std::uint32_t first, std::uint32_t second, std::size_t secondSize) {
    return static_cast<std::uint32_t>(
        crc32_combine(first, second, static_cast<z_off_t>(secondSize)));
}

RandomByteSource SystemRandomSource() {
    return [](std::uint8_t* out, std::size_t count) {
        while (count > 0) {
            // May deliver fewer bytes than asked for, hence the loop.
            const ssize_t n = getrandom(out, count, 0);
            if (n <= 0)
                throw std::runtime_error("no random bytes available");
            out += n;
            count -= static_cast<std::size_t>(n);
        }
    };
}

TraditionalCipher::TraditionalCipher(std::string_view password) {
    for (char c : password)
        UpdateKeys(static_cast<std::uint8_t>(c));
}

void TraditionalCipher::UpdateKeys(std::uint8_t plain) {
    // The order matters: key1_ takes the new key0_, and key2_ the top byte of the new key1_. The
    // product wraps modulo 2^32 as the cipher requires.
    key0_ = crcByte(key0_, plain);
    key1_ = (key1_ + (key0_ & 0xFF)) * 134775813u + 1;
    key2_ = crcByte(key2_, static_cast<std::uint8_t>(key1_ >> 24));
}

std::uint8_t TraditionalCipher::KeyStreamByte() const {
    // Unsigned 32-bit product: the 16-bit operands would otherwise promote to int and overflow.
    const std::uint32_t temp = (key2_ | 2) & 0xFFFF;
    // With key2_ at 0x34567890, temp is 0x7892 and the byte is 0xAB.
    return static_cast<std::uint8_t>((temp * (temp ^ 1)) >> 8);
}

void TraditionalCipher::Encrypt(std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        // Kept because the keys advance on the plain byte, which the next line overwrites.
        const std::uint8_t plain = data[i];
        data[i] = plain ^ KeyStreamByte();
        UpdateKeys(plain);
    }
}

void TraditionalCipher::Decrypt(std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        data[i] ^= KeyStreamByte();
        // Already decrypted here, so the keys follow the same path as in Encrypt.
        UpdateKeys(data[i]);
    }
}

std::array<std::uint8_t, kEncryptionHeaderSize>
TraditionalCipher::MakeHeader(std::uint32_t crc, const RandomByteSource& random) {
    std::array<std::uint8_t, kEncryptionHeaderSize> header{};
    random(header.data(), 10);
    // A CRC of 0x12345678 puts 0x34 here and 0x12 last; a reader compares the last byte to detect
    // a wrong password.
    header[10] = static_cast<std::uint8_t>(crc >> 16);
    header[11] = static_cast<std::uint8_t>(crc >> 24);
    Encrypt(header.data(), header.size());
    return header;
}

} // namespace vst
