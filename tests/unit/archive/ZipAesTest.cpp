/*
 * Checks the AES side of ZIP encryption from the bottom up: PBKDF2 against published vectors, then
 * the keys cut from its output, then the counter mode cipher with its code, and last the entry
 * header and the extra field. Results are compared as hex strings, so a mismatch prints readable
 * bytes. Salts and keys are fixed, which makes every expected value repeatable.
 */
#include "ZipAes.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace vst {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

std::string hex(std::span<const std::uint8_t> bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

struct Pbkdf2Case {
    std::string password;
    std::string salt;
    unsigned iterations;
    std::size_t length;
    const char* expected;
};

// RFC 6070 (the 16777216-round vector is left out for its run time).
TEST(ZipAes, Pbkdf2HmacSha1MatchesRfc6070) {
    using namespace std::string_literals;
    // The 25-byte case asks for more than one 20-byte SHA-1 digest, so a second PBKDF2 block has
    // to be computed and cut. The last case uses s literals because a plain C string would end at
    // the embedded zero byte.
    const Pbkdf2Case cases[] = {
        {"password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
        {"password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
        {"password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {"pass\0word"s, "sa\0lt"s, 4096, 16, "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    for (const Pbkdf2Case& c : cases)
        EXPECT_EQ(hex(Pbkdf2HmacSha1(c.password, bytesOf(c.salt), c.iterations, c.length)),
                  c.expected)
            << c.password << " " << c.iterations;
}

// One PBKDF2 output of 1000 rounds, cut into AES key, HMAC key and verifier in that order.
TEST(ZipAes, KeysAreCutFromOneDerivationInOrder) {
    const std::vector<std::uint8_t> salt(16, 0x5A);
    for (const std::uint8_t strength : {1, 2, 3}) {
        // Strengths 1, 2 and 3 give keys of 16, 24 and 32 bytes, and salts of half that: 8, 12 and
        // 16.
        const std::size_t key = 8 + 8 * strength;
        // Two keys of equal length plus the 2-byte verifier; strength 3 needs 2 * 32 + 2 = 66
        // bytes.
        const std::vector<std::uint8_t> all = Pbkdf2HmacSha1("secret", salt, 1000, 2 * key + 2);
        const AesKeys keys = DeriveAesKeys("secret", salt, strength);
        EXPECT_EQ(hex(keys.CipherKey), hex(std::span(all).first(key)));
        EXPECT_EQ(hex(keys.MacKey), hex(std::span(all).subspan(key, key)));
        EXPECT_EQ(hex(keys.Verifier), hex(std::span(all).last(2)));
        EXPECT_EQ(AesSaltSize(strength), key / 2);
    }
    // 28 is the 16-byte salt, the 2-byte verifier and the 10-byte code after the data.
    EXPECT_EQ(AesOverhead(kAesStrength256), 28u);
}

// Counter blocks 1, 2 and 256 as little-endian 16-byte numbers, enciphered with the key
// 00 01 .. 1f by AES-256 alone (values from `openssl enc -aes-256-ecb`).
TEST(ZipAes, CounterIsLittleEndianFromOne) {
    AesKeys keys;
    keys.CipherKey.resize(32);
    std::iota(keys.CipherKey.begin(), keys.CipherKey.end(), 0);
    keys.MacKey.assign(20, 0);
    // Encrypting zeros leaves the bare key stream in the buffer. 256 blocks are needed because
    // counter 256 is the first to carry into the second byte, 00 01 in little-endian order.
    std::vector<std::uint8_t> zeros(256 * 16);
    AesCipher cipher(keys);
    // Odd pieces: the key stream carries on across calls.
    cipher.Encrypt(zeros.data(), 7);
    // The first call used 7 bytes of block 1, so this one must start with the 9 left over and not
    // with a new counter.
    cipher.Encrypt(zeros.data() + 7, zeros.size() - 7);
    EXPECT_EQ(hex(std::span(zeros).first(16)), "c7b519846a11411cd6ac07cb03f801a8");
    EXPECT_EQ(hex(std::span(zeros).subspan(16, 16)), "4ef4b88bebd54953c37ffaf66efaca7b");
    EXPECT_EQ(hex(std::span(zeros).last(16)), "05d9592cefc7834bf69776614868a151");
}

// RFC 2202, test case 1: the code is the first 10 bytes of HMAC-SHA1 of the ciphertext.
TEST(ZipAes, CodeIsTheTruncatedHmacOfTheCiphertext) {
    AesKeys keys;
    keys.CipherKey.assign(32, 1);
    keys.MacKey.assign(20, 0x0b);
    std::vector<std::uint8_t> text = bytesOf("Hi There");
    AesCipher reader(keys);
    // The text plays the ciphertext here: Decrypt must feed the bytes to the HMAC before it
    // changes them in place. The cipher key has no influence on the code.
    reader.Decrypt(text.data(), text.size());
    EXPECT_EQ(hex(reader.Mac()), "b617318655057264e28b");

    AesCipher writer(keys);
    // The buffer now holds the decrypted bytes, so encrypting them with the same keys gives "Hi
    // There" again, and the writer must reach the same code from its output.
    writer.Encrypt(text.data(), text.size());
    EXPECT_EQ(hex(text), hex(bytesOf("Hi There")));
    EXPECT_EQ(hex(writer.Mac()), "b617318655057264e28b");
}

TEST(ZipAes, EntryStartsWithSaltThenVerifier) {
    const RandomByteSource fixed = [](std::uint8_t* out, std::size_t n) {
        std::fill(out, out + n, 0x42);
    };
    const AesEntryStart start = StartAesEntry("pw", fixed);
    const std::vector<std::uint8_t> salt(16, 0x42);
    ASSERT_EQ(start.Header.size(), 18u);
    EXPECT_EQ(hex(std::span(start.Header).first(16)), hex(salt));
    // Deriving with strength 3 from the salt found in the header must give the same verifier,
    // which ties the written salt to the keys in use.
    EXPECT_EQ(hex(std::span(start.Header).last(2)), hex(DeriveAesKeys("pw", salt, 3).Verifier));
}

TEST(ZipAes, FieldRoundTripsAndNeedsTheVendor) {
    const ExtraBlock block = MakeAesBlock({.Method = 8});
    EXPECT_EQ(block.Tag, 0x9901);
    // Version 2 as 02 00, the vendor letters "AE" as 41 45, strength 3, then method 8 as 08 00.
    EXPECT_EQ(hex(block.Data), "0200414503"
                               "0800");
    const auto field = FindAesField({{0x0001, {1, 2}}, block});
    ASSERT_TRUE(field);
    EXPECT_EQ(field->VendorVersion, 2);
    EXPECT_EQ(field->Strength, 3);
    EXPECT_EQ(field->Method, 8);
    EXPECT_TRUE(IsReadableAesField(*field));
    ExtraBlock other = block;
    // Data[2] is the first vendor letter. A block with the right tag but another vendor is not
    // taken for an AES field.
    other.Data[2] = 'X';
    EXPECT_FALSE(FindAesField({other}));
    // Four bytes end before the strength and the method, so the short block is passed over rather
    // than read past its end.
    EXPECT_FALSE(FindAesField({{0x9901, {2, 0, 'A', 'E'}}}));
    EXPECT_FALSE(IsReadableAesField({.Strength = 4}));
    EXPECT_FALSE(IsReadableAesField({.VendorVersion = 3}));
}

} // namespace
} // namespace vst
