#pragma once

#include "ZipCrypt.h"
#include "ZipRecords.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vst {

// WinZip AES entries: method 99, the real compression method in extra block 0x9901, and
// the data framed as salt, 2-byte password verifier, AES-CTR ciphertext, then a 10-byte
// HMAC-SHA1 authentication code of the ciphertext. OpenSSL's libcrypto does the work.
constexpr std::uint16_t kMethodAes = 99;
constexpr std::uint16_t kAesExtraTag = 0x9901;
constexpr std::uint16_t kVersionAes = 51;
constexpr std::size_t kAesVerifierSize = 2;
constexpr std::size_t kAesMacSize = 10;
constexpr std::uint8_t kAesStrength256 = 3;
// AE-1 keeps the CRC-32 of the data; AE-2 stores 0 there and relies on the code alone.
constexpr std::uint16_t kAesVendorVersion1 = 1;
constexpr std::uint16_t kAesVendorVersion2 = 2;

// How entries added from now on are encrypted when they have a password.
enum class ZipEncryption { Traditional, Aes256 };

// The 0x9901 block.
struct AesExtraField {
    std::uint16_t VendorVersion = kAesVendorVersion2;
    std::uint8_t Strength = kAesStrength256; // 1, 2, 3: 128, 192, 256-bit keys
    std::uint16_t Method = 0;                // the compression method inside
};

// The block of an extra field; nullopt when it is missing, too short or not from "AE".
std::optional<AesExtraField> FindAesField(const ExtraField& blocks);
ExtraBlock MakeAesBlock(const AesExtraField& field);
// Whether this reader knows the field's vendor version and strength.
bool IsReadableAesField(const AesExtraField& field);

// Salt length for a strength (8, 12 or 16 bytes); 0 for an unknown strength.
std::size_t AesSaltSize(std::uint8_t strength);
// What an AES entry holds beside its data: salt, verifier and authentication code.
std::size_t AesOverhead(std::uint8_t strength);

std::vector<std::uint8_t> Pbkdf2HmacSha1(std::string_view password,
                                         std::span<const std::uint8_t> salt, unsigned iterations,
                                         std::size_t length);

// The keys of one entry: PBKDF2-HMAC-SHA1 with 1000 rounds over password and salt gives
// the AES key, then the HMAC key of the same length, then the verifier.
struct AesKeys {
    std::vector<std::uint8_t> CipherKey;
    std::vector<std::uint8_t> MacKey;
    std::array<std::uint8_t, kAesVerifierSize> Verifier{};
};
AesKeys DeriveAesKeys(std::string_view password, std::span<const std::uint8_t> salt,
                      std::uint8_t strength);

// AES in counter mode as WinZip defines it: a 16-byte little-endian counter that starts
// at 1, with an HMAC-SHA1 running over the ciphertext.
class AesCipher {
public:
    explicit AesCipher(const AesKeys& keys);
    ~AesCipher();
    AesCipher(const AesCipher&) = delete;
    AesCipher& operator=(const AesCipher&) = delete;

    void Encrypt(std::uint8_t* data, std::size_t size);
    void Decrypt(std::uint8_t* data, std::size_t size);
    // Ciphertext that takes part in the code without being decrypted.
    void Authenticate(const std::uint8_t* data, std::size_t size);
    // The first 10 bytes of the HMAC of all ciphertext so far; ends the cipher.
    std::array<std::uint8_t, kAesMacSize> Mac();

private:
    void ApplyKeyStream(std::uint8_t* data, std::size_t size);
    struct State;
    std::unique_ptr<State> state_;
};

// Compares two authentication codes in constant time.
bool SameAesMac(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

// Salt and verifier that start an AES entry's data, and the cipher for what follows.
struct AesEntryStart {
    std::vector<std::uint8_t> Header; // salt then verifier
    std::unique_ptr<AesCipher> Cipher;
};
AesEntryStart StartAesEntry(std::string_view password, const RandomByteSource& random,
                            std::uint8_t strength = kAesStrength256);

} // namespace vst
