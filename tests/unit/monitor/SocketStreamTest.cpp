/*
 * Checks how SocketStream carries integers, lines and raw bytes over a connected pair of local
 * sockets. The fixture gives one end to the stream under test and keeps the other to feed it bytes
 * or to close it. Bytes are put in before they are read, so no second thread is needed.
 */
#include "SocketStream.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

namespace vst {
namespace {

// A connected pair: what the test writes at one end the stream reads at the other.
std::pair<UniqueFd, UniqueFd> SocketPair() {
    int fds[2] = {-1, -1};
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

class SocketStreamTest : public ::testing::Test {
protected:
    SocketStreamTest() : SocketStreamTest(SocketPair()) {}
    explicit SocketStreamTest(std::pair<UniqueFd, UniqueFd> pair)
        : near_(std::move(pair.first)), far_(std::move(pair.second)) {}

    void Put(std::string_view bytes) { ASSERT_TRUE(SocketStream(far_.get()).Write(bytes)); }
    void CloseFar() { far_ = UniqueFd(); }

    // near_ must stand before stream, whose initialiser takes its descriptor.
    UniqueFd near_, far_;
    SocketStream stream{near_.get()};
};

TEST_F(SocketStreamTest, IntegersAreBigEndianAndSigned) {
    std::string bytes;
    for (const std::int32_t value : {1, -1, 0x01020304, std::numeric_limits<std::int32_t>::min()})
        AppendInt(bytes, value);
    // Each value takes four bytes, so the third starts at offset 8.
    EXPECT_EQ(bytes.substr(8, 4), std::string("\x01\x02\x03\x04", 4));
    Put(bytes);
    EXPECT_EQ(stream.ReadInt(), 1);
    EXPECT_EQ(stream.ReadInt(), -1);
    EXPECT_EQ(stream.ReadInt(), 0x01020304);
    EXPECT_EQ(stream.ReadInt(), std::numeric_limits<std::int32_t>::min());
}

TEST_F(SocketStreamTest, LinesDropTheirLineEnd) {
    Put("plain\nwith cr\r\n\r\ninner\rcr\n");
    EXPECT_EQ(stream.ReadLine(100), "plain");
    EXPECT_EQ(stream.ReadLine(100), "with cr");
    EXPECT_EQ(stream.ReadLine(100), "");
    EXPECT_EQ(stream.ReadLine(100), "inner\rcr");
}

TEST_F(SocketStreamTest, LineLengthIsBounded) {
    // The carriage return does not count against the limit: 12345 passes with 5, while 123456 is
    // one too long.
    Put("12345\r\n123456\n");
    EXPECT_EQ(stream.ReadLine(5), "12345");
    EXPECT_EQ(stream.ReadLine(5), std::nullopt);
}

TEST_F(SocketStreamTest, OverlongLineFailsBeforeItsEndArrives) {
    // No line end ever comes, and the far end stays open: the read must not wait for it.
    Put(std::string(8, 'x'));
    EXPECT_EQ(stream.ReadLine(5), std::nullopt);
}

TEST_F(SocketStreamTest, ReadsAcrossWritesAndFailAtTheEnd) {
    // "abc" spans both writes and "def" ends at the line feed; the four bytes left are too few for
    // five and hold no line end.
    Put("ab");
    Put("cdef\nrest");
    EXPECT_EQ(stream.ReadBytes(3), "abc");
    EXPECT_EQ(stream.ReadLine(10), "def");
    CloseFar();
    EXPECT_EQ(stream.ReadBytes(5), std::nullopt);
    EXPECT_EQ(stream.ReadLine(10), std::nullopt);
}

TEST_F(SocketStreamTest, WriteToAClosedPeerFailsWithoutSignal) {
    CloseFar();
    // Writing to a closed peer raises SIGPIPE by default, which would end the whole test program.
    EXPECT_FALSE(stream.Write(std::string(1 << 20, 'x')));
}

} // namespace
} // namespace vst
