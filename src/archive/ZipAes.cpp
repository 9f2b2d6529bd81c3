/*
 * Derives an entry's keys from password and salt, then encrypts or decrypts its data in place
 * while an HMAC runs over the ciphertext. For writing, StartAesEntry draws the salt and returns
 * the header together with a ready AesCipher; for reading, DeriveAesKeys needs the stored salt.
 * Counter, unused key stream and HMAC carry over between calls, so the data must pass once and in
 * order, in pieces of any size, and Mac comes last. A failing OpenSSL call is thrown as
 * std::runtime_error.
 */
#include "ZipAes.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace vst {
namespace {

constexpr unsigned kAesIterations = 1000;
constexpr std::size_t kBlock = 16;
// Key stream made per call to the library: 64 KiB of counter blocks.
constexpr std::size_t kStreamBlocks = 4096;

// The OpenSSL calls checked here return 1 for success; a pointer test passed in becomes 1 or 0.
void require(int ok, const char* what) {
    if (ok != 1)
        throw std::runtime_error(std::string("OpenSSL failed: ") + what);
}

// Strengths 1, 2 and 3 give 16, 24 and 32 bytes. The 0 for others is how the functions below
// recognise an unknown strength.
std::size_t keySize(std::uint8_t strength) {
    return strength >= 1 && strength <= 3 ? 8u + 8u * strength : 0;
}

// Single-block ECB, because counter mode is built by hand in ApplyKeyStream: OpenSSL's own CTR
// mode counts big-endian, while this format counts little-endian.
const EVP_CIPHER* blockCipher(std::uint8_t strength) {
    switch (strength) {
    case 1:
        return EVP_aes_128_ecb();
    case 2:
        return EVP_aes_192_ecb();
    default:
        return EVP_aes_256_ecb();
    }
}

// The reverse of keySize: 32 bytes give (32 - 8) / 8 = 3. It holds only for sizes that keySize
// returns.
std::uint8_t strengthOfKey(std::size_t size) {
    return static_cast<std::uint8_t>((size - 8) / 8);
}

} // namespace

// A block that is too short or has another vendor mark is passed over and the search goes on. The
// bytes 02 00 41 45 03 08 00 read as version 2, "AE", strength 3, method 8.
std::optional<AesExtraField> FindAesField(const ExtraField& blocks) {
    for (const ExtraBlockView block : blocks) {
        if (block.Tag != kAesExtraTag || block.Data.size() < 7)
            continue;
        const std::uint8_t* d = block.Data.data();
        if (d[2] != 'A' || d[3] != 'E')
            continue;
        AesExtraField field;
        field.VendorVersion = static_cast<std::uint16_t>(d[0] | d[1] << 8);
        field.Strength = d[4];
        field.Method = static_cast<std::uint16_t>(d[5] | d[6] << 8);
        return field;
    }
    return std::nullopt;
}

ExtraBlock MakeAesBlock(const AesExtraField& field) {
    ExtraBlock block{kAesExtraTag, {}};
    ByteWriter w(block.Data);
    w.U16(field.VendorVersion);
    w.Bytes("AE", 2);
    w.Bytes(&field.Strength, 1);
    w.U16(field.Method);
    return block;
}

bool IsReadableAesField(const AesExtraField& field) {
    return (field.VendorVersion == kAesVendorVersion1 ||
            field.VendorVersion == kAesVendorVersion2) &&
           keySize(field.Strength) != 0;
}

std::size_t AesSaltSize(std::uint8_t strength) {
    return keySize(strength) / 2;
}

// Strength 3 gives 16 + 2 + 10 = 28 bytes. An unknown strength gives 12 and not 0, so the result
// does not tell whether the strength is known.
std::size_t AesOverhead(std::uint8_t strength) {
    return AesSaltSize(strength) + kAesVerifierSize + kAesMacSize;
}

std::vector<std::uint8_t> Pbkdf2HmacSha1(std::string_view password,
                                         std::span<const std::uint8_t> salt, unsigned iterations,
                                         std::size_t length) {
    std::vector<std::uint8_t> out(length);
    require(PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                              static_cast<int>(salt.size()), static_cast<int>(iterations),
                              EVP_sha1(), static_cast<int>(length), out.data()),
            "PBKDF2");
    return out;
}

AesKeys DeriveAesKeys(std::string_view password, std::span<const std::uint8_t> salt,
                      std::uint8_t strength) {
    const std::size_t key = keySize(strength);
    if (key == 0)
        throw std::invalid_argument("unknown AES strength");
    // One derivation yields all three parts. For strength 3 it makes 2 * 32 + 2 = 66 bytes: 0 to
    // 31 are the AES key, 32 to 63 the HMAC key, 64 and 65 the verifier.
    const std::vector<std::uint8_t> bytes =
        Pbkdf2HmacSha1(password, salt, kAesIterations, 2 * key + kAesVerifierSize);
    AesKeys keys;
    keys.CipherKey.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(key));
    keys.MacKey.assign(bytes.begin() + static_cast<std::ptrdiff_t>(key),
                       bytes.begin() + static_cast<std::ptrdiff_t>(2 * key));
    std::copy(bytes.end() - kAesVerifierSize, bytes.end(), keys.Verifier.begin());
    return keys;
}

struct AesCipher::State {
    EVP_CIPHER_CTX* Cipher = nullptr;
    EVP_MAC* MacAlgorithm = nullptr;
    EVP_MAC_CTX* Mac = nullptr;
    // The last counter block used; all zero until the first increment makes it 1.
    std::array<std::uint8_t, kBlock> Counter{};
    std::vector<std::uint8_t> Counters;
    std::vector<std::uint8_t> Stream; // key stream not used yet starts at streamPos
    std::size_t StreamPos = 0;

    // The free functions accept null, so a constructor that throws half-way still releases what it
    // had obtained: state_ is then already complete and gets destroyed.
    ~State() {
        EVP_MAC_CTX_free(Mac);
        EVP_MAC_free(MacAlgorithm);
        EVP_CIPHER_CTX_free(Cipher);
    }
};

AesCipher::AesCipher(const AesKeys& keys) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.Cipher = EVP_CIPHER_CTX_new();
    require(s.Cipher != nullptr, "cipher context");
    require(EVP_EncryptInit_ex(s.Cipher, blockCipher(strengthOfKey(keys.CipherKey.size())), nullptr,
                               keys.CipherKey.data(), nullptr),
            "AES key");
    require(EVP_CIPHER_CTX_set_padding(s.Cipher, 0), "AES padding");
    s.MacAlgorithm = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    require(s.MacAlgorithm != nullptr, "HMAC");
    s.Mac = EVP_MAC_CTX_new(s.MacAlgorithm);
    require(s.Mac != nullptr, "HMAC context");
    // The parameter takes a pointer to writable characters, so this is an array that lives until
    // EVP_MAC_init has read it. Length 0 lets OpenSSL measure the string.
    char digest[] = "SHA1";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    require(EVP_MAC_init(s.Mac, keys.MacKey.data(), keys.MacKey.size(), params), "HMAC key");
}

// Defined here because unique_ptr needs the complete State to delete it.
AesCipher::~AesCipher() = default;

// XOR with the key stream, the same step for both directions. Unused stream is kept for the next
// call: 20 bytes take two blocks, 32 bytes, and the following call starts with the 12 left over.
// Dropping them would make the result depend on how the data was cut.
void AesCipher::ApplyKeyStream(std::uint8_t* data, std::size_t size) {
    State& s = *state_;
    while (size > 0) {
        // Also true on the first call, when both are 0.
        if (s.StreamPos == s.Stream.size()) {
            const std::size_t blocks = std::min(kStreamBlocks, (size + kBlock - 1) / kBlock);
            s.Counters.resize(blocks * kBlock);
            // The carry reaches the next byte only when one wraps to 0: FF 00 becomes 00 01.
            for (std::size_t b = 0; b < blocks; ++b) {
                // Little-endian increment: the first block uses 1.
                for (std::uint8_t& byte : s.Counter)
                    if (++byte != 0)
                        break;
                std::copy(s.Counter.begin(), s.Counter.end(), s.Counters.begin() + b * kBlock);
            }
            s.Stream.resize(s.Counters.size());
            int produced = 0;
            require(EVP_EncryptUpdate(s.Cipher, s.Stream.data(), &produced, s.Counters.data(),
                                      static_cast<int>(s.Counters.size())),
                    "AES");
            s.StreamPos = 0;
        }
        const std::size_t n = std::min(size, s.Stream.size() - s.StreamPos);
        for (std::size_t i = 0; i < n; ++i)
            data[i] ^= s.Stream[s.StreamPos + i];
        s.StreamPos += n;
        data += n;
        size -= n;
    }
}

void AesCipher::Authenticate(const std::uint8_t* data, std::size_t size) {
    require(EVP_MAC_update(state_->Mac, data, size), "HMAC");
}

// The code covers ciphertext, so it is updated after the XOR here and before it in Decrypt, where
// the XOR overwrites the ciphertext.
void AesCipher::Encrypt(std::uint8_t* data, std::size_t size) {
    ApplyKeyStream(data, size);
    Authenticate(data, size);
}

void AesCipher::Decrypt(std::uint8_t* data, std::size_t size) {
    Authenticate(data, size);
    ApplyKeyStream(data, size);
}

// SHA-1 gives 20 bytes, of which the format keeps the first 10. The HMAC is finished here, so no
// data may follow.
std::array<std::uint8_t, kAesMacSize> AesCipher::Mac() {
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> full{};
    std::size_t length = 0;
    require(EVP_MAC_final(state_->Mac, full.data(), &length, full.size()), "HMAC");
    std::array<std::uint8_t, kAesMacSize> mac{};
    std::copy_n(full.begin(), kAesMacSize, mac.begin());
    return mac;
}

// The sizes are compared first so that the comparison never reads past the shorter code.
bool SameAesMac(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

AesEntryStart StartAesEntry(std::string_view password, const RandomByteSource& random,
                            std::uint8_t strength) {
    AesEntryStart start;
    start.Header.resize(AesSaltSize(strength));
    random(start.Header.data(), start.Header.size());
    // The header holds just the salt at this point. Adding the verifier earlier would make it part
    // of the salt and give other keys. An unknown strength leaves the salt empty, and this call
    // throws.
    const AesKeys keys = DeriveAesKeys(password, start.Header, strength);
    start.Header.insert(start.Header.end(), keys.Verifier.begin(), keys.Verifier.end());
    start.Cipher = std::make_unique<AesCipher>(keys);
    return start;
}

} // namespace vst
