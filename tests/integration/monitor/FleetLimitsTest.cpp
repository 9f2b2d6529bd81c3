// vst-cli monitor fleet against machines that lie about their report's length or send it
// too slowly: each is given up alone, within the timeout, without reading what it sends.
#include "ServerFixture.h"

#include "FleetQuery.h"
#include "Process.h"

#include <atomic>
#include <future>
#include <mutex>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace vst::test {
namespace {

using namespace std::chrono_literals;

// Answers the challenge of every connection, then announces a report of `announced`
// bytes and sends bytes for as long as they are taken: as fast as it can, or a byte at
// a time.
class LyingServer {
public:
    enum class Pace { Flood, Trickle };

    LyingServer(std::int32_t announced, Pace pace)
        : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), announced_(announced),
          pace_(pace) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), size), 0);
        EXPECT_EQ(::listen(listener_.get(), 8), 0);
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { AcceptAll(); });
    }

    ~LyingServer() {
        stopping_ = true;
        ::shutdown(listener_.get(), SHUT_RDWR);
        acceptor_.join();
        const std::lock_guard lock(lock_);
        for (std::thread& connection : connections_)
            connection.join();
    }

    std::string Target() const { return "127.0.0.1:" + std::to_string(port_); }
    FleetTarget AsTarget() const { return {"127.0.0.1", port_}; }
    // Report bytes sent on all connections so far.
    std::int64_t Sent() const { return sent_; }
    // Every connection made so far has ended.
    bool Idle() const { return serving_ == 0; }

private:
    void AcceptAll() {
        for (;;) {
            UniqueFd fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (fd.get() < 0)
                return;
            ++serving_;
            const std::lock_guard lock(lock_);
            connections_.emplace_back([this, fd = std::move(fd)] {
                Serve(fd.get());
                --serving_;
            });
        }
    }

    void Serve(int fd) {
        const timeval stuck{1, 0}; // a client that stops reading ends the connection
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &stuck, sizeof stuck);
        SocketStream stream(fd);
        stream.SetDeadline(std::chrono::steady_clock::now() + 30s);
        if (!stream.ReadInt() || !stream.Write("not a date\r\n"))
            return;
        const auto length = stream.ReadInt();
        if (!length || !stream.ReadBytes(static_cast<std::size_t>(*length)) ||
            !stream.ReadLine(monitor::MaxImageBaseLength))
            return;
        std::string announce;
        AppendInt(announce, announced_);
        const std::string chunk(pace_ == Pace::Flood ? 65536 : 1, 'x');
        if (!stream.Write(announce))
            return;
        while (!stopping_ && sent_ < announced_ && stream.Write(chunk)) {
            sent_ += static_cast<std::int64_t>(chunk.size());
            if (pace_ == Pace::Trickle)
                std::this_thread::sleep_for(50ms);
        }
    }

    UniqueFd listener_;
    const std::int32_t announced_;
    const Pace pace_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_ = false;
    std::atomic<std::int64_t> sent_ = 0;
    std::atomic<int> serving_ = 0;
    std::mutex lock_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

constexpr std::int32_t MiB = 1 << 20;

// The rest of the table line that begins with the machine, without the spaces between.
std::string LineOf(const std::string& table, const std::string& machine) {
    const std::size_t start = table.find("\n" + machine + " ");
    if (start == std::string::npos)
        return {};
    const std::size_t end = table.find('\n', start + 1);
    const std::string rest =
        table.substr(start + 1 + machine.size(), end - start - 1 - machine.size());
    return rest.substr(rest.find_first_not_of(' '));
}

class FleetLimitsTest : public ServerFixture {
protected:
    void SetUp() override { StartServer(); }

    // Asks while this thread serves the real server; the answers, or none when the fleet
    // query did not end within a minute.
    std::optional<std::vector<FleetAnswer>> AskWhileServing(const std::vector<FleetTarget>& targets,
                                                            std::chrono::milliseconds timeout) {
        auto asked =
            std::async(std::launch::async, [=] { return AskFleet(targets, password, timeout); });
        if (!ServeUntil([&] { return asked.wait_for(0s) == std::future_status::ready; }, 60s))
            return std::nullopt;
        return asked.get();
    }

    FleetTarget Real() const { return {"127.0.0.1", port()}; }
};

TEST_F(FleetLimitsTest, ALyingOrSlowMachineIsGivenUpAloneWithinTheTimeout) {
    LyingServer huge(256 * MiB, LyingServer::Pace::Flood);
    LyingServer slow(1000, LyingServer::Pace::Trickle);
    const auto answers = AskWhileServing({huge.AsTarget(), slow.AsTarget(), Real()}, 3s);
    ASSERT_TRUE(answers) << "the timeout did not hold";

    EXPECT_EQ((*answers)[0].State, FleetAnswer::Status::Unreachable);
    EXPECT_EQ((*answers)[0].Error,
              "the server announced a report of 268435456 bytes, more than the 16 MB allowed");
    EXPECT_EQ((*answers)[1].State, FleetAnswer::Status::Unreachable);
    EXPECT_EQ((*answers)[1].Error, "no answer within 3 s");
    EXPECT_EQ((*answers)[2].State, FleetAnswer::Status::Ok) << (*answers)[2].Error;

    // None of the announced report was read: the liar got out no more than the sockets
    // between them hold.
    ASSERT_TRUE(ServeUntil([&] { return huge.Idle(); }, 60s));
    EXPECT_LT(huge.Sent(), 32 * MiB);
}

TEST_F(FleetLimitsTest, AReportOfTheLargestLengthIsStillRead) {
    LyingServer largest(16 * MiB, LyingServer::Pace::Flood);
    const auto answers = AskWhileServing({largest.AsTarget()}, 60s);
    ASSERT_TRUE(answers);
    EXPECT_EQ((*answers)[0].Error, "the answer is not a status report");
    ASSERT_TRUE(ServeUntil([&] { return largest.Idle(); }, 60s));
    EXPECT_EQ(largest.Sent(), 16 * MiB);
}

TEST_F(FleetLimitsTest, TheCommandPrintsALineForTheLiarAndTheOthersRows) {
    LyingServer huge(256 * MiB, LyingServer::Pace::Flood);
    const std::string served = "127.0.0.1:" + std::to_string(port());
    const std::vector<std::string> args = {
        "monitor",   "fleet", "--password-file", home.write("password", "secret\n").string(),
        "--timeout", "3",     huge.Target(),     served};
    const ProcessResult result =
        WhileServing([&] { return runProcess(binPath("vst-cli").string(), args); });
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(LineOf(result.output, huge.Target()),
              "the server announced a report of 268435456 bytes, more than the 16 MB allowed")
        << result.output;
    EXPECT_EQ(LineOf(result.output, served), "no tasks") << result.output;
}

} // namespace
} // namespace vst::test
