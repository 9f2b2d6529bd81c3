/*
 * Checks the common interface over both entry ciphers, traditional and AES, as a writer and a
 * reader use it. The writer makes the header, encrypts the data in place and then makes the
 * trailer; the reader checks the header, decrypts and checks the trailer. Each side makes its own
 * cipher from the entry and the password, so only the header, data and trailer pass between them.
 */
#include "ZipEntryCipher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vst {
namespace {

// Stands in for the random source with the same bytes on each run, so that no check here depends
// on chance.
void fixedRandom(std::uint8_t* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(0x31 + 7 * i);
}

TDirItem traditionalEntry() {
    TDirItem item;
    item.Record.Flags = kFlagEncrypted;
    item.Record.Method = kMethodDeflated;
    item.Record.Crc32 = 0xA1B2C3D4;
    return item;
}

TDirItem aesEntry() {
    TDirItem item;
    item.Record.Flags = kFlagEncrypted;
    // The record says only that the entry is AES; the method the data was compressed with is in
    // the extra block.
    item.Record.Method = kMethodAes;
    item.ExtraBlocks = {MakeAesBlock({.Method = kMethodDeflated})};
    return item;
}

// The AES header is 16 bytes of salt and 2 of verifier, and its trailer the 10-byte code. The
// traditional header has 12 bytes, needs the CRC-32 before any data is written, and has no
// trailer.
struct CipherCase {
    const char* name;
    TDirItem item;
    std::size_t header;
    std::size_t trailer;
    bool crcAhead;
};

// What one cipher writes, another made from the same entry and password reads back; a
// wrong password fails the header, and with AES changed data fails the trailer.
TEST(ZipEntryCipher, EachKindReadsBackWhatItWrote) {
    const CipherCase cases[] = {{"traditional", traditionalEntry(), 12, 0, true},
                                {"AES", aesEntry(), 18, 10, false}};
    for (const CipherCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto writer = MakeEntryCipher(c.item, "secret");
        ASSERT_TRUE(writer);
        EXPECT_EQ(writer->HeaderSize(), c.header);
        EXPECT_EQ(writer->TrailerSize(), c.trailer);
        EXPECT_EQ(writer->HeaderNeedsCrc(), c.crcAhead);
        const std::vector<std::uint8_t> header =
            writer->MakeHeader(c.item.Record.Crc32, fixedRandom);
        ASSERT_EQ(header.size(), c.header);
        const std::string plain = "the data of the entry, encrypted in place";
        std::vector<std::uint8_t> data(plain.begin(), plain.end());
        writer->Encrypt(data.data(), data.size());
        EXPECT_NE(std::string(data.begin(), data.end()), plain);
        // Made only after all data is encrypted, because the AES code covers the whole ciphertext.
        const std::vector<std::uint8_t> trailer = writer->MakeTrailer();
        EXPECT_EQ(trailer.size(), c.trailer);

        // The header check compares only a byte or two, so some wrong passwords would pass it; the
        // fixed random bytes keep this outcome the same on each run.
        EXPECT_FALSE(MakeEntryCipher(c.item, "wrong")->CheckHeader(header));
        const auto reader = MakeEntryCipher(c.item, "secret");
        ASSERT_TRUE(reader->CheckHeader(header));
        // Decrypt works in place, so the ciphertext is copied first for the tampering check below.
        std::vector<std::uint8_t> altered = data;
        reader->Decrypt(data.data(), data.size());
        EXPECT_EQ(std::string(data.begin(), data.end()), plain);
        // Without a trailer, as in the traditional case, this check has to accept the empty one.
        EXPECT_TRUE(reader->CheckTrailer(trailer));

        if (c.trailer > 0) {
            const auto doubter = MakeEntryCipher(c.item, "secret");
            ASSERT_TRUE(doubter->CheckHeader(header));
            altered[3] ^= 0x01;
            // Authenticate runs the ciphertext through the code without decrypting it. One flipped
            // bit must be enough to fail the trailer.
            doubter->Authenticate(altered.data(), altered.size());
            EXPECT_FALSE(doubter->CheckTrailer(trailer));
        }
    }
}

TEST(ZipEntryCipher, EntriesWithoutAKnownCipherGetNone) {
    TDirItem plain;
    plain.Record.Method = kMethodDeflated;
    // The encrypted flag is not set, so no cipher is made although a password is given.
    EXPECT_FALSE(MakeEntryCipher(plain, "secret"));
    TDirItem unknownAes = aesEntry();
    // Strength 7 is outside 1 to 3, so no key length is known for it.
    unknownAes.ExtraBlocks = {MakeAesBlock({.Strength = 7, .Method = kMethodDeflated})};
    EXPECT_FALSE(MakeEntryCipher(unknownAes, "secret"));
}

// Written with a data descriptor, the header's check byte is the time's, not the CRC-32's.
TEST(ZipEntryCipher, TraditionalCheckByteOfADescriptorEntryIsTheTimes) {
    TDirItem item = traditionalEntry();
    item.Record.Flags |= kFlagDataDescriptor;
    item.Record.ModTime = 0x5A00;
    // The first argument goes in where the CRC-32 would. Its top byte 5A equals the high byte of
    // the time 5A00, so the check passes.
    std::vector<std::uint8_t> header =
        MakeEntryCipher(item, "secret")->MakeHeader(0x5A000000, fixedRandom);
    EXPECT_TRUE(MakeEntryCipher(item, "secret")->CheckHeader(header));
    // With the real CRC-32 the check byte is A1 and not 5A, so the header is refused.
    header = MakeEntryCipher(item, "secret")->MakeHeader(item.Record.Crc32, fixedRandom);
    EXPECT_FALSE(MakeEntryCipher(item, "secret")->CheckHeader(header));
}

} // namespace
} // namespace vst
