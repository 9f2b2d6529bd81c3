/*
 * Checks the RC5 code from the inside out: the block cipher against published vectors, then the
 * reading of key bytes into words, the folding of a password into a 64-byte key, and the text
 * functions built on these. A password goes through FoldKey to key words, ExpandKey turns key
 * words into the table, and EncryptBlock and DecryptBlock work with that table on 8 bytes in
 * place. The text functions keep the length, treat each whole block by itself and leave a shorter
 * tail as it is.
 */
#include "Rc5.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vst::rc5 {
namespace {

// Takes two digits per byte, so the input should have an even number of them; std::stoul throws on
// a pair that does not begin with a hex digit.
std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// The text is passed by value, so EncryptText changes a copy and the caller can still compare with
// the original.
std::string Enciphered(std::string text, std::string_view password) {
    EncryptText(text, password);
    return text;
}

// Strings of hex digits: 32 for a key of 16 bytes, 16 for a block of 8 bytes.
struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// RC5-32/12/16: the five examples of Rivest's paper and the draft-krovetz vector.
const Vector vectors[] = {
    {"00000000000000000000000000000000", "0000000000000000", "21a5dbee154b8f6d"},
    {"915f4619be41b2516355a50110a9ce91", "21a5dbee154b8f6d", "f7c013ac5b2b8952"},
    {"783348e75aeb0f2fd7b169bb8dc16787", "f7c013ac5b2b8952", "2f42b3b70369fc92"},
    {"dc49db1375a5584f6485b413b5f12baf", "2f42b3b70369fc92", "65c178b284d197cc"},
    {"5269f149d41ba0152497574d7f153125", "65c178b284d197cc", "eb44e415da319824"},
    {"000102030405060708090a0b0c0d0e0f", "0001020304050607", "c8d3b3c486700cfa"},
};

TEST(Rc5Block, PublishedVectorsEncipherAndDecipher) {
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.key);
        const ExpandedKey s = ExpandKey(KeyWordsOf(FromHex(v.key)));
        std::vector<std::uint8_t> block = FromHex(v.plain);
        // The span refers to the vector's own memory, so the block is changed in place and the
        // decipher step below starts from the result. The vector must hold 8 bytes.
        EncryptBlock(s, std::span<std::uint8_t, 8>(block.data(), 8));
        EXPECT_EQ(block, FromHex(v.cipher));
        DecryptBlock(s, std::span<std::uint8_t, 8>(block.data(), 8));
        EXPECT_EQ(block, FromHex(v.plain));
    }
}

TEST(Rc5Key, KeyBytesAreReadAsLittleEndianWords) {
    // The first byte is the lowest: 01 02 03 04 reads as 0x04030201. The fifth byte fills a second
    // word padded with zeros. No bytes at all still give one word, of value 0.
    EXPECT_EQ(KeyWordsOf(FromHex("0102030405")), (std::vector<Word>{0x04030201, 0x05}));
    EXPECT_EQ(KeyWordsOf({}), std::vector<Word>{0});
}

// The password repeated to 64 bytes, as the key words it should fold into.
KeyWords Repeated(std::string_view password) {
    // The length so far, modulo the password's length, picks the next character: after the seven
    // of "abcdefg" comes index 7 % 7 = 0, "a" again. The password must not be empty, or this would
    // divide by zero.
    std::string key;
    while (key.size() < 64)
        key += password[key.size() % password.size()];
    const auto words = KeyWordsOf(Bytes(key));
    KeyWords l{};
    std::copy(words.begin(), words.end(), l.begin());
    return l;
}

TEST(Rc5Fold, ShortPasswordsRepeatTo64Bytes) {
    // Neither 7 nor 15 divides 64, so the last repetition is cut short in both cases.
    for (const std::string_view password : {"abcdefg", "fifteen-bytes!!"}) {
        SCOPED_TRACE(password);
        EXPECT_EQ(FoldKey(password), Repeated(password));
    }
    const KeyWords seven = FoldKey("abcdefg");
    EXPECT_EQ(seven[0], 0x64636261u); // "abcd"
    EXPECT_EQ(seven[1], 0x61676665u); // "efga": the repetition goes on across words
}

TEST(Rc5Fold, EmptyPasswordGivesZeroKey) {
    EXPECT_EQ(FoldKey(""), KeyWords{});
}

TEST(Rc5Fold, PasswordOf32BytesEqualsItWrittenTwice) {
    const std::string password = "0123456789abcdefghijklmnopqrstuv";
    ASSERT_EQ(password.size(), 32u);
    // 32 bytes are repeated once to fill 64, which is the same key as the 64 bytes written out.
    EXPECT_EQ(FoldKey(password), FoldKey(password + password));
}

TEST(Rc5Fold, PasswordOf64BytesIsTheKeyUnchanged) {
    std::string password;
    // A step of 7 modulo 256 makes all 64 bytes different, so a misplaced byte would show. Values
    // above 127 occur too, which would reveal sign extension.
    for (int i = 0; i < 64; ++i)
        password += static_cast<char>(i * 7 + 3);
    const KeyWords key = FoldKey(password);
    EXPECT_EQ(std::vector<Word>(key.begin(), key.end()), KeyWordsOf(Bytes(password)));
}

TEST(Rc5Fold, PasswordOf70BytesFoldsItsSecond64BytesIn) {
    std::string password;
    for (int i = 0; i < 70; ++i)
        password += static_cast<char>('A' + i % 26);
    // Extended to 128 bytes: the 70 bytes, then bytes 0..57 again.
    const std::string extended = password + password.substr(0, 58);
    const auto c = KeyWordsOf(Bytes(extended));
    const KeyWords l = FoldKey(password);
    for (std::size_t k = 0; k < 16; ++k) {
        // Each word of the first 64 bytes is rotated left by the low five bits of its partner in
        // the second 64, then XORed with that partner. An amount of 0 is handled apart, since
        // shifting a 32-bit word by 32 is undefined.
        const Word amount = c[k + 16] & 31;
        const Word rotated = amount ? (c[k] << amount | c[k] >> (32 - amount)) : c[k];
        EXPECT_EQ(l[k], rotated ^ c[k + 16]) << "word " << k;
    }

    std::string changed = password;
    // Byte 69 is the last of the password and lies only in the second 64 bytes, in word 17. A
    // changed key shows that bytes past the 64th count.
    changed[69] ^= 1;
    EXPECT_NE(FoldKey(changed), l);
}

TEST(Rc5Text, ShortTailStaysPlain) {
    const std::string seven = "1234567";
    EXPECT_EQ(Enciphered(seven, "secret"), seven);
    std::string back = seven;
    DecryptText(back, "secret");
    EXPECT_EQ(back, seven);

    // Fifteen bytes are one block of 8 and a tail of 7, so only the first 8 may change.
    const std::string fifteen = "abcdefgh1234567";
    const std::string enciphered = Enciphered(fifteen, "secret");
    ASSERT_EQ(enciphered.size(), 15u);
    EXPECT_NE(enciphered.substr(0, 8), fifteen.substr(0, 8));
    EXPECT_EQ(enciphered.substr(8), fifteen.substr(8));
}

TEST(Rc5Text, WholeBlocksUseTheFoldedKey) {
    // A 16-byte password repeats four times into the key; the block cipher then matches
    // the plain expansion of those 64 bytes.
    const std::string password = "0123456789abcdef";
    std::string key;
    for (int i = 0; i < 4; ++i)
        key += password;
    std::vector<std::uint8_t> block = Bytes("blockone");
    EncryptBlock(ExpandKey(KeyWordsOf(Bytes(key))), std::span<std::uint8_t, 8>(block.data(), 8));
    EXPECT_EQ(Bytes(Enciphered("blockone", password)), block);
}

TEST(Rc5Text, DecipherRestoresEveryLength) {
    std::string text;
    // The text grows by one byte at the end of each pass, so the first pass tests the empty text
    // and the last one five whole blocks. The bytes run from 0xF0 to 0xFF, outside ASCII.
    for (int length = 0; length <= 40; ++length) {
        SCOPED_TRACE(length);
        std::string round = Enciphered(text, "pass word");
        EXPECT_EQ(round.size(), text.size());
        DecryptText(round, "pass word");
        EXPECT_EQ(round, text);
        text += static_cast<char>(0xF0 + length % 16);
    }
}

TEST(Rc5Text, EqualBlocksEncipherEqually) {
    // The two halves are the same 8 bytes. Equal results show that neither the position nor the
    // previous block enters into the cipher.
    const std::string enciphered = Enciphered("samesamesamesame", "key");
    EXPECT_EQ(enciphered.substr(0, 8), enciphered.substr(8, 8));
    EXPECT_NE(enciphered.substr(0, 8), "samesame");
}

TEST(Rc5Text, EmptyPasswordLeavesTextUnchanged) {
    // Two whole blocks, so the rule for short tails cannot be what leaves the text unchanged.
    const std::string text = "sixteen byte txt";
    EXPECT_EQ(Enciphered(text, ""), text);
    std::string back = text;
    DecryptText(back, "");
    EXPECT_EQ(back, text);
}

TEST(Rc5Text, DifferentPasswordsGiveDifferentText) {
    // The text needs at least one whole block: below 8 bytes both results would be the plain text
    // and so equal.
    EXPECT_NE(Enciphered("challenge text!!", "one"), Enciphered("challenge text!!", "two"));
}

} // namespace
} // namespace vst::rc5
