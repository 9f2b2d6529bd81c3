/*
 * Checks the codecs under the archive engine: CRC-32, chunked deflate and whole inflate, the
 * traditional cipher and DOS times. Compressed output is judged by zlib's own inflate, so the
 * tests ask for a valid stream and not for particular bytes. Test data comes from generators with
 * fixed seeds. The deflate tests call Begin for each entry and then Compress for its chunks in
 * order, and the joined output must inflate to the original.
 */
#include "ZipCrypt.h"
#include "ZipDeflate.h"
#include "ZipRecords.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace vst {
namespace {

std::vector<std::uint8_t> inflateRaw(const std::vector<std::uint8_t>& packed,
                                     std::size_t expected) {
    z_stream s{};
    // Negative window bits make zlib expect raw deflate data, without the zlib header and
    // checksum, as ZIP entries hold it.
    EXPECT_EQ(inflateInit2(&s, -MAX_WBITS), Z_OK);
    // The 16 spare bytes let a stream that is slightly too long show its real size, and give
    // inflate a valid output pointer when nothing is expected.
    std::vector<std::uint8_t> out(expected + 16);
    s.next_in = const_cast<Bytef*>(packed.data());
    s.avail_in = static_cast<uInt>(packed.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&s, Z_FINISH), Z_STREAM_END);
    // total_out is what the stream really produced, so a wrong length makes the caller's
    // comparison fail.
    out.resize(s.total_out);
    inflateEnd(&s);
    return out;
}

std::vector<std::uint8_t> sampleText(std::size_t size) {
    // The standard fixes the sequence of mt19937, and a plain remainder avoids library-specific
    // distributions, so the text is the same on every platform.
    std::mt19937 gen(7);
    const char* words[] = {"backup ", "archive ", "folder ", "zip ", "task\n", "schedule "};
    std::vector<std::uint8_t> data;
    while (data.size() < size) {
        const std::string w = words[gen() % 6];
        data.insert(data.end(), w.begin(), w.end());
    }
    // The last word may run past the wanted size and is cut here.
    data.resize(size);
    return data;
}

TEST(ZipCodec, Crc32IsTheZipOne) {
    EXPECT_EQ(Crc32Update(0, "123456789", 9), 0xCBF43926u);
    // Passing the earlier result back in continues the sum, so data may arrive in pieces.
    EXPECT_EQ(Crc32Update(Crc32Update(0, "1234", 4), "56789", 5), 0xCBF43926u);
}

TEST(ZipCodec, ChunkSizesFollowTheMode) {
    // Indexed by mode: 1 MiB for mode 0, 512 KiB for 1 to 3, 1 MiB for 4 to 6 and 1.5 MiB for 7 to
    // 9.
    const std::size_t expected[] = {1u << 20, 512u << 10, 512u << 10,  512u << 10,  1u << 20,
                                    1u << 20, 1u << 20,   1536u << 10, 1536u << 10, 1536u << 10};
    for (int mode = 0; mode <= 9; ++mode)
        EXPECT_EQ(ChunkSizeForMode(mode), expected[mode]) << mode;
}

// Chunks compressed each on its own, primed with the 32 KiB before them, still make one raw
// deflate stream, with either codec (libdeflate at the low levels, zlib above), for text, for
// bytes that do not compress (stored blocks) and for those and zeros (zlib at every level)
// in turns within one entry: what lets several threads compress one large entry.
TEST(ZipCodec, ChunkedDeflateIsOneRawStreamWithSyncFlushes) {
    std::mt19937 gen(5);
    std::vector<std::uint8_t> noise(3u << 20);
    for (std::uint8_t& byte : noise)
        byte = static_cast<std::uint8_t>(gen());
    std::vector<std::uint8_t> text = sampleText(5u << 20);
    // Pieces that straddle chunk ends, so that chunks of every kind meet in every order.
    const std::vector<std::uint8_t> zeros(1u << 20);
    std::vector<std::uint8_t> turns;
    // Twelve pieces of 700 KiB are needed to pass 8 MiB. 700 KiB is no multiple or divisor of a
    // chunk size, so the borders drift through the chunks.
    for (std::size_t piece = 0; turns.size() < (8u << 20); ++piece) {
        const std::vector<std::uint8_t>& from = piece % 3 == 0   ? text
                                                : piece % 3 == 1 ? noise
                                                                 : zeros;
        turns.insert(turns.end(), from.begin(), from.begin() + (700u << 10));
    }
    for (const std::vector<std::uint8_t>* source : {&text, &noise, &turns}) {
        const std::vector<std::uint8_t>& original = *source;
        for (int level = 1; level <= 9; ++level) {
            SCOPED_TRACE(level);
            // Compression works on a copy, so the original stays a reference that nothing has
            // touched.
            std::vector<std::uint8_t> data = original;
            ChunkCompressor compressor;
            compressor.Begin(kMethodDeflated, level);
            const std::size_t chunk = ChunkSizeForMode(level);
            std::vector<std::uint8_t> packed;
            std::size_t syncMarkers = 0;
            std::size_t chunks = 0;
            for (std::size_t done = 0; done < data.size(); done += chunk, ++chunks) {
                const std::size_t size = std::min(chunk, data.size() - done);
                // Only the chunk that reaches the end of the data may close the stream; a final
                // block any earlier would make inflate stop there.
                const bool last = done + size == data.size();
                // The first chunk has nothing before it. Later ones start at 512 KiB or more, so
                // stepping back by the dictionary size stays inside the data.
                const std::span<const std::uint8_t> dictionary =
                    done == 0
                        ? std::span<const std::uint8_t>{}
                        : std::span<const std::uint8_t>(data.data() + done - kDeflateDictionarySize,
                                                        kDeflateDictionarySize);
                const auto out = compressor.Compress(dictionary, data.data() + done, size, last);
                // A sync flush ends its output with an empty stored block: 00 00 FF FF.
                if (out.size() >= 4 && out[out.size() - 4] == 0 && out[out.size() - 3] == 0 &&
                    out[out.size() - 2] == 0xFF && out[out.size() - 1] == 0xFF)
                    ++syncMarkers;
                // Chunks can be joined as plain bytes because a sync flush ends on a byte
                // boundary.
                packed.insert(packed.end(), out.begin(), out.end());
            }
            // Each chunk but the last ends with the marker. For 5 MiB of text, level 1 makes 10
            // chunks and 9 markers, level 7 makes 4 chunks and 3 markers.
            EXPECT_EQ(syncMarkers, chunks - 1);
            if (source == &text) {
                // Without this a codec that merely stored the text would pass, since stored blocks
                // inflate correctly too.
                EXPECT_LT(packed.size(), data.size() / 2);
            }
            EXPECT_EQ(inflateRaw(packed, data.size()), original);
        }
    }
}

// Whole entries (one chunk) of text, of incompressible bytes and of nothing, at every level
// and with levels changing between entries: each codec's output is one raw deflate stream.
TEST(ZipCodec, CompressorIsReusedAcrossEntriesAndLevels) {
    std::mt19937 gen(11);
    // 70000 bytes exceed the 65535 a single stored block can hold, so stored output needs more
    // than one block.
    std::vector<std::uint8_t> noise(70000);
    for (std::uint8_t& byte : noise)
        byte = static_cast<std::uint8_t>(gen());
    ChunkCompressor compressor;
    // The order repeats a level, falls from 9 to 1 and comes back to 5, so state kept from an
    // earlier level would show in the output.
    for (int level : {6, 6, 9, 1, 2, 3, 4, 5, 7, 8, 5}) {
        for (std::vector<std::uint8_t> data :
             {sampleText(5000 + static_cast<std::size_t>(level)), noise, {}}) {
            const std::vector<std::uint8_t> original = data;
            compressor.Begin(kMethodDeflated, level);
            const auto out = compressor.Compress({}, data.data(), data.size(), true);
            EXPECT_EQ(inflateRaw({out.begin(), out.end()}, data.size()), original) << level;
        }
    }
}

// An entry inflated whole gives its bytes in the pieces of the streaming path; any stream
// that does not give exactly the size the entry claims is left to that path untouched.
TEST(ZipCodec, WholeInflateTakesOnlyStreamsOfTheClaimedSize) {
    // Larger than two pieces of 256 KiB, so the whole inflate has to hand its result over in at
    // least three.
    const std::vector<std::uint8_t> original = sampleText(700000);
    std::vector<std::uint8_t> data = original;
    ChunkCompressor compressor;
    compressor.Begin(kMethodDeflated, 6);
    const auto out = compressor.Compress({}, data.data(), data.size(), true);
    const std::vector<std::uint8_t> packed(out.begin(), out.end());
    std::vector<std::uint8_t> damaged = packed;
    // A changed byte in the middle lets the stream start well and go wrong later, after output has
    // already been produced.
    damaged[damaged.size() / 2] ^= 0x5A;
    const std::vector<std::uint8_t> cut(packed.begin(), packed.end() - 9);
    // The streams are held by reference, so the vectors above must outlive the table.
    struct Case {
        const char* name;
        const std::vector<std::uint8_t>& stream;
        std::uint64_t claimed;
        bool whole;
    };
    const Case cases[] = {
        {"exact", packed, original.size(), true},
        {"claims one byte more", packed, original.size() + 1, false},
        {"claims one byte less", packed, original.size() - 1, false},
        {"cut short", cut, original.size(), false},
        {"damaged", damaged, original.size(), false},
        {"larger than any entry inflated whole", packed, WholeInflateGrant::kBudget + 1, false},
    };
    // One decompressor serves all cases, so Begin has to clear what a refused stream left behind.
    ChunkDecompressor decompressor;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> got;
        std::size_t largestPiece = 0;
        const ChunkDecompressor::Sink sink = [&](const std::uint8_t* p, std::size_t n) {
            got.insert(got.end(), p, p + n);
            largestPiece = std::max(largestPiece, n);
            return true;
        };
        decompressor.Begin(kMethodDeflated);
        ChunkDecompressor::Status status = ChunkDecompressor::Status::More;
        EXPECT_EQ(
            decompressor.InflateWhole(c.stream.data(), c.stream.size(), c.claimed, sink, status),
            c.whole);
        if (c.whole) {
            EXPECT_EQ(status, ChunkDecompressor::Status::End);
            EXPECT_EQ(got, original);
            EXPECT_LE(largestPiece, 256u << 10);
        } else {
            // A refused stream must not have reached the sink at all: the streaming path starts
            // from the first byte, and anything delivered here would appear twice.
            EXPECT_TRUE(got.empty());
        }
    }
}

TEST(ZipCodec, TraditionalCipherHeaderCarriesTheCrcCheckBytes) {
    // Counting bytes make the random part of the header recognizable after decryption: header[9]
    // must be 9.
    const RandomByteSource fixed = [](std::uint8_t* out, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = static_cast<std::uint8_t>(i);
    };
    TraditionalCipher writer("secret");
    // The header must be made before the data is encrypted, because enciphering it advances the
    // key state that the data continues from.
    auto header = writer.MakeHeader(0xA1B2C3D4, fixed);
    std::vector<std::uint8_t> data = {'h', 'e', 'l', 'l', 'o'};
    writer.Encrypt(data.data(), data.size());

    TraditionalCipher reader("secret");
    // The reader decrypts the header first for the same reason; skipping it would leave the keys
    // out of step with the data.
    reader.Decrypt(header.data(), header.size());
    // For CRC A1B2C3D4 the last two header bytes are its upper half, low byte first: B2, then A1.
    EXPECT_EQ(header[10], 0xB2);
    EXPECT_EQ(header[11], 0xA1);
    EXPECT_EQ(header[0], 0);
    EXPECT_EQ(header[9], 9);
    reader.Decrypt(data.data(), data.size());
    EXPECT_EQ(std::string(data.begin(), data.end()), "hello");
}

TEST(ZipCodec, DosTimesRoundTripToTheEvenSecond) {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 7;
    t.tm_sec = 9;
    t.tm_isdst = -1;
    const std::time_t moment = std::mktime(&t);
    const DosDateTime dos = ToDosDateTime(moment);
    // DOS years count from 1980, so 2024 is 44, and months count from 1 while tm_mon counts from
    // 0.
    EXPECT_EQ(dos.Date, (44 << 9) | (3 << 5) | 5);
    // Seconds are kept in units of two: 9 becomes 4, which reads back as 8, one second before the
    // moment put in.
    EXPECT_EQ(dos.Time, (14 << 11) | (7 << 5) | 4);
    EXPECT_EQ(FromDosDateTime(dos), moment - 1);
}

// Zones whose offset changes by an hour, by half an hour (Lord Howe), and one half an hour
// off UTC (St. John's): every moment around the changes of 2024 reads as mktime reads it.
TEST(ZipCodec, DosTimesReadAsMktimeAcrossOffsetChanges) {
    const char* const saved = std::getenv("TZ");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv changes
    // the variable.
    const std::string before = saved ? saved : "";
    for (const char* zone : {"Europe/Berlin", "Australia/Lord_Howe", "America/St_Johns"}) {
        SCOPED_TRACE(zone);
        ::setenv("TZ", zone, 1);
        ::tzset();
        // The days on which the three zones change their clocks in 2024, for example March 31 and
        // October 27 in Berlin. Each zone is tried on all of them, so days without a change are
        // covered too.
        for (const auto& [month, day] :
             {std::pair{3, 10}, {3, 31}, {4, 7}, {10, 6}, {10, 27}, {11, 3}}) {
            for (int minutes = 0; minutes < 24 * 60; minutes += 7) {
                // The low five bits hold 13 units of two seconds, which is the 26 in tm_sec below.
                const DosDateTime dos{
                    static_cast<std::uint16_t>((minutes / 60) << 11 | (minutes % 60) << 5 | 13),
                    static_cast<std::uint16_t>((2024 - 1980) << 9 | month << 5 | day)};
                std::tm t{};
                t.tm_year = 2024 - 1900;
                t.tm_mon = month - 1;
                t.tm_mday = day;
                t.tm_hour = minutes / 60;
                t.tm_min = minutes % 60;
                t.tm_sec = 26;
                // With -1 mktime decides about daylight time itself, also for local times that a
                // change skips or repeats.
                t.tm_isdst = -1;
                ASSERT_EQ(FromDosDateTime(dos), std::mktime(&t))
                    << month << "/" << day << " " << minutes;
            }
        }
    }
    // An unset TZ means the system's default zone, which an empty value does not, so the two cases
    // are restored differently.
    if (saved)
        ::setenv("TZ", before.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

} // namespace
} // namespace vst
