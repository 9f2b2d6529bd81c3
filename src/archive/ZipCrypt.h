#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace vst {

// The ZIP CRC-32 (register starts at 0xFFFFFFFF, result complemented); start with 0.
std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t size);
// The CRC-32 of two pieces put together, from the CRC-32 of each.
std::uint32_t Crc32Combine(std::uint32_t first, std::uint32_t second, std::size_t secondSize);

// Fills a buffer with random bytes; tests put in a fixed source to make output repeatable.
using RandomByteSource = std::function<void(std::uint8_t* out, std::size_t count)>;
RandomByteSource SystemRandomSource();

constexpr std::size_t kEncryptionHeaderSize = 12;

// Traditional PKWARE encryption, keyed from the password's bytes (UTF-8 here).
class TraditionalCipher {
public:
    explicit TraditionalCipher(std::string_view password);
    void Encrypt(std::uint8_t* data, std::size_t size);
    void Decrypt(std::uint8_t* data, std::size_t size);

    // Ten random bytes then the two top bytes of the CRC-32, all encrypted.
    std::array<std::uint8_t, kEncryptionHeaderSize> MakeHeader(std::uint32_t crc,
                                                               const RandomByteSource& random);

private:
    void UpdateKeys(std::uint8_t plain);
    std::uint8_t KeyStreamByte() const;
    std::uint32_t key0_ = 0x12345678;
    std::uint32_t key1_ = 0x23456789;
    std::uint32_t key2_ = 0x34567890;
};

} // namespace vst
