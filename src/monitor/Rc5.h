#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// RC5-32/12 as the monitor speaks it: a 64-byte key folded from the password, each whole
// 8-byte block enciphered alone, a shorter tail left plain. Plain C++: no Qt.
namespace vst::rc5 {

using Word = std::uint32_t;
inline constexpr int Rounds = 12;
inline constexpr std::size_t BlockSize = 8;

using KeyWords = std::array<Word, 16>;                  // the 64-byte key
using ExpandedKey = std::array<Word, 2 * (Rounds + 1)>; // S

// The password repeated to the next multiple of 64 bytes and folded into 16 words.
KeyWords FoldKey(std::string_view password);

// A key of any byte length as RC5 reads it: max(1, ceil(b/4)) little-endian words.
std::vector<Word> KeyWordsOf(std::span<const std::uint8_t> keyBytes);

// Standard RC5 key expansion of c key words (3 * max(26, c) mixing steps).
ExpandedKey ExpandKey(std::span<const Word> keyWords);

// One block of two little-endian words, enciphered or deciphered in place.
void EncryptBlock(const ExpandedKey& s, std::span<std::uint8_t, BlockSize> block);
void DecryptBlock(const ExpandedKey& s, std::span<std::uint8_t, BlockSize> block);

// Every whole block of the text, in place; the tail and the length stay. An empty
// password leaves the text unchanged. The password is taken as its bytes.
void EncryptText(std::span<char> text, std::string_view password);
void DecryptText(std::span<char> text, std::string_view password);

} // namespace vst::rc5
