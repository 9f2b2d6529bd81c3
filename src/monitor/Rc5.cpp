/*
 * Enciphers and deciphers text in place with RC5, using a key derived from a password. The
 * password is folded into sixteen words, these are expanded into the round table, and the table is
 * applied to one 8-byte block after another. Both directions share that path and differ only in
 * the block function, so the same password restores the text.
 */
#include "Rc5.h"

#include <algorithm>
#include <bit>

namespace vst::rc5 {
namespace {

constexpr Word P32 = 0xB7E15163;
constexpr Word Q32 = 0x9E3779B9;
constexpr std::size_t KeyBytes = sizeof(KeyWords);

// Only the low five bits of the amount count, so 35 rotates by 3.
Word rotL(Word value, Word amount) {
    return std::rotl(value, static_cast<int>(amount & 31));
}
Word rotR(Word value, Word amount) {
    return std::rotr(value, static_cast<int>(amount & 31));
}

// Built from single bytes, so the result is the same on a machine of either byte order.
Word loadWord(const std::uint8_t* bytes) {
    return Word(bytes[0]) | Word(bytes[1]) << 8 | Word(bytes[2]) << 16 | Word(bytes[3]) << 24;
}

void storeWord(Word value, std::uint8_t* bytes) {
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

template <typename BlockOp>
void forEachBlock(std::span<char> text, std::string_view password, BlockOp op) {
    if (password.empty())
        return;
    const ExpandedKey s = ExpandKey(FoldKey(password));
    auto* bytes = reinterpret_cast<std::uint8_t*>(text.data());
    // A text of 20 bytes has blocks at 0 and 8; its last 4 bytes are not touched.
    for (std::size_t offset = 0; offset + BlockSize <= text.size(); offset += BlockSize)
        op(s, std::span<std::uint8_t, BlockSize>(bytes + offset, BlockSize));
}

} // namespace

// The index runs on into the bytes already appended, which continues the cycle: "abc" grows to
// "abcabc" and so on. A password of exactly 64 bytes is not extended.
KeyWords FoldKey(std::string_view password) {
    std::vector<std::uint8_t> k(password.begin(), password.end());
    // Repeat cyclically up to the next multiple of 64 bytes.
    for (std::size_t i = 0; k.size() % KeyBytes != 0; ++i)
        k.push_back(k[i]);
    KeyWords l{};
    for (std::size_t j = 0; j * 4 < k.size(); ++j) {
        const Word c = loadWord(&k[j * 4]);
        Word& word = l[j % l.size()];
        // The words start at zero, so the first 64 bytes go in unchanged. A 65-byte password grows
        // to 128 bytes, and its word 16 is mixed into word 0.
        word = rotL(word, c) ^ c;
    }
    return l;
}

std::vector<Word> KeyWordsOf(std::span<const std::uint8_t> keyBytes) {
    // Five bytes need two words; the unused high bytes of the last one stay zero.
    std::vector<Word> words(std::max<std::size_t>(1, (keyBytes.size() + 3) / 4), 0);
    for (std::size_t i = 0; i < keyBytes.size(); ++i)
        words[i / 4] |= Word(keyBytes[i]) << (8 * (i % 4));
    return words;
}

ExpandedKey ExpandKey(std::span<const Word> keyWords) {
    std::vector<Word> l(keyWords.begin(), keyWords.end());
    // Without a word the index step below would divide by zero.
    if (l.empty())
        l.push_back(0);
    ExpandedKey s{};
    s[0] = P32;
    for (std::size_t i = 1; i < s.size(); ++i)
        s[i] = s[i - 1] + Q32;

    Word a = 0, b = 0;
    std::size_t i = 0, j = 0;
    // For 16 key words this is 78 steps: three rounds through the table and almost five through
    // the key.
    const std::size_t steps = 3 * std::max(s.size(), l.size());
    for (std::size_t step = 0; step < steps; ++step) {
        a = s[i] = rotL(s[i] + a + b, 3);
        // Uses the new a from the line above, so the two lines can't be swapped.
        b = l[j] = rotL(l[j] + a + b, a + b);
        i = (i + 1) % s.size();
        j = (j + 1) % l.size();
    }
    return s;
}

void EncryptBlock(const ExpandedKey& s, std::span<std::uint8_t, BlockSize> block) {
    Word a = loadWord(block.data()) + s[0];
    Word b = loadWord(block.data() + 4) + s[1];
    for (int r = 1; r <= Rounds; ++r) {
        a = rotL(a ^ b, b) + s[2 * r];
        b = rotL(b ^ a, a) + s[2 * r + 1];
    }
    storeWord(a, block.data());
    storeWord(b, block.data() + 4);
}

void DecryptBlock(const ExpandedKey& s, std::span<std::uint8_t, BlockSize> block) {
    Word a = loadWord(block.data());
    Word b = loadWord(block.data() + 4);
    for (int r = Rounds; r >= 1; --r) {
        // Undoes the encryption backwards: b first, because it was computed last and from the a
        // that is still at hand.
        b = rotR(b - s[2 * r + 1], a) ^ a;
        a = rotR(a - s[2 * r], b) ^ b;
    }
    storeWord(a - s[0], block.data());
    storeWord(b - s[1], block.data() + 4);
}

void EncryptText(std::span<char> text, std::string_view password) {
    forEachBlock(text, password, EncryptBlock);
}

void DecryptText(std::span<char> text, std::string_view password) {
    forEachBlock(text, password, DecryptBlock);
}

} // namespace vst::rc5
