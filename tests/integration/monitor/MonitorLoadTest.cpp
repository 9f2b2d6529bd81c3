// The server under load from many addresses: password guessing spread over addresses,
// and connections held without proving the password. Clients bind 127.0.0.x sources.
#include "ServerFixture.h"

#include "MonitorProtocol.h"

#include <atomic>
#include <chrono>
#include <regex>

namespace vst::test {
namespace {

using std::chrono::seconds;

const auto served = static_cast<std::int32_t>(kNoTasksReply.size());

// 127.0.0.<n>, as another machine would connect.
std::string Loopback(int n) {
    return "127.0.0." + std::to_string(n);
}

class MonitorLoadTest : public ServerFixture {
protected:
    void Start(const MonitorLimits& limits) {
        StartServer(limits);
        at = port();
    }

    // A connection from 127.0.0.<n>; from any thread.
    std::unique_ptr<RawClient> From(int n) const {
        return std::make_unique<RawClient>(at, Loopback(n).c_str());
    }

    std::size_t Logged(const std::regex& line) {
        const std::string log = test::readFile(home.path() / "log.html");
        return static_cast<std::size_t>(
            std::distance(std::sregex_iterator(log.begin(), log.end(), line), {}));
    }

    std::uint16_t at = 0;
};

TEST_F(MonitorLoadTest, WrongPasswordsFromManyAddressesAreSlowedDownTogetherAndLogged) {
    Start({.Guessing = {.GlobalFreeFailures = 4, .GlobalInterval = seconds(1)}});
    // One wrong password from each of six addresses, one after another: four at once, then
    // one a second. No address comes near its own limit.
    WhileServing([&] {
        const auto start = std::chrono::steady_clock::now();
        for (int n = 2; n <= 7; ++n) {
            RawClient guesser(at, Loopback(n).c_str());
            EXPECT_EQ(Guess(guesser, false), 0) << n;
        }
        EXPECT_GE(std::chrono::steady_clock::now() - start, seconds(2));
    });

    // Six more guessers at once queue for their turns, seconds long; a right password
    // meanwhile is served without waiting behind them.
    std::atomic<int> sent = 0, refused = 0;
    const int answeredBeforeTheRightOne = WhileServing([&] {
        std::vector<std::thread> guessers;
        for (int n = 8; n <= 13; ++n)
            guessers.emplace_back([&, n] {
                RawClient guesser(at, Loopback(n).c_str());
                std::string wrong = Begin(guesser);
                wrong[0] ^= 1;
                std::string message;
                AppendInt(message, static_cast<std::int32_t>(wrong.size()));
                EXPECT_TRUE(guesser.Send(message + Enciphered(wrong) + "\n"));
                ++sent;
                refused += guesser.ReadInt() == 0;
            });
        while (sent < 6)
            std::this_thread::yield();
        RawClient owner(at, "127.0.0.20");
        EXPECT_EQ(Guess(owner, true), served);
        const int answered = refused;
        for (auto& guesser : guessers)
            guesser.join();
        return answered;
    });
    EXPECT_LT(answeredBeforeTheRightOne, 6);
    EXPECT_EQ(refused, 6);

    // One warning across addresses, with the count when the limit was first passed; the
    // next is due only a minute later.
    const std::regex warning(
        "Monitor: ([0-9]+) wrong passwords from ([0-9]+) addresses in [0-9]+ s");
    EXPECT_TRUE(ServeUntil([&] { return Logged(warning) >= 1; }));
    const std::string log = test::readFile(home.path() / "log.html");
    std::smatch counts;
    ASSERT_TRUE(std::regex_search(log, counts, warning));
    EXPECT_EQ(counts[1], "5");
    EXPECT_EQ(counts[2], "5");
    EXPECT_EQ(Logged(warning), 1u);
}

// The limit is short for a test, yet long enough for a prompt client on a loaded machine;
// the connections wait it out together.
TEST_F(MonitorLoadTest, AConnectionThatHasNotProvedThePasswordSoonIsClosed) {
    Start({.Timeouts = {.Request = seconds(60), .Challenge = seconds(2)}});
    WhileServing([&] {
        const auto silent = From(2);
        const auto wrong = From(3);
        const auto stalled = From(4);
        const auto owner = From(5);
        EXPECT_EQ(Guess(*wrong, false), 0);
        Begin(*stalled);
        EXPECT_EQ(Guess(*owner, true), served);
        EXPECT_TRUE(silent->ClosedByServer()) << "silent";
        EXPECT_TRUE(wrong->ClosedByServer()) << "only wrong passwords";
        EXPECT_TRUE(stalled->ClosedByServer()) << "challenge not answered";

        // A monitor that proved the password may take the usual time for its next request:
        // a connection made after its proof is closed first.
        const auto later = From(6);
        EXPECT_TRUE(later->ClosedByServer()) << "silent after the proof";
        EXPECT_EQ(Guess(*owner, true), served);
    });
}

// Sixty-four idle connections from sixteen addresses, the default limits: the monitor of
// the owner, from an address of its own, is still served.
TEST_F(MonitorLoadTest, IdleConnectionsFromManyAddressesDoNotLockOutTheOwner) {
    Start({.Timeouts = {.Challenge = seconds(60)}}); // they stay as long as may be
    std::vector<std::unique_ptr<RawClient>> idle;
    // Made while the server accepts: more than its backlog at once would block here.
    WhileServing([&] {
        for (int n = 2; n < 18; ++n)
            for (int i = 0; i < 4; ++i)
                idle.push_back(From(n));
    });
    ASSERT_TRUE(ServeUntil([&] { return server->ConnectionCount() == 64; }));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Ask(monitor::TaskReport), kNoTasksReply) << i;
}

TEST_F(MonitorLoadTest, WhenFullANewAddressTakesThePlaceOfAnIdleConnectionOfTheBusiest) {
    Start({.MaxConnections = 4,
           .MaxConnectionsPerAddress = 3,
           .Timeouts = {.Challenge = seconds(60)}});
    std::vector<std::unique_ptr<RawClient>> busiest;
    for (int i = 0; i < 3; ++i)
        busiest.push_back(From(2));
    const auto other = From(3);
    ASSERT_TRUE(ServeUntil([&] { return server->ConnectionCount() == 4; }));

    WhileServing([&] {
        // The oldest of 127.0.0.2 makes room for a new address.
        const auto newcomer = From(4);
        EXPECT_EQ(Guess(*newcomer, true), served);
        EXPECT_TRUE(busiest[0]->ClosedByServer());
        // 127.0.0.2 holds two now, 127.0.0.3 one: not enough more to give it a place.
        EXPECT_TRUE(From(3)->RefusedForLoad());
        // A fourth address takes the next place of 127.0.0.2.
        const auto fourth = From(5);
        EXPECT_EQ(Guess(*fourth, true), served);
        EXPECT_TRUE(busiest[1]->ClosedByServer());
        // One connection from each address: nobody gives way.
        EXPECT_TRUE(From(6)->RefusedForLoad());
        EXPECT_EQ(Guess(*newcomer, true), served);
        EXPECT_EQ(Guess(*busiest[2], true), served);
    });
}

TEST_F(MonitorLoadTest, ARefusalForLoadIsNamedAndHarmlessToAnOlderMonitor) {
    Start({.MaxConnections = 2, .Timeouts = {.Challenge = seconds(60)}});
    const auto first = From(2), second = From(3);
    ASSERT_TRUE(ServeUntil([&] { return server->ConnectionCount() == 2; }));
    WhileServing([&] {
        // An older monitor takes the line for a challenge; its reply meets a closed
        // connection, as any broken one.
        RawClient older(at, "127.0.0.4");
        EXPECT_EQ(Begin(older), std::string(monitor::BusyLine));
        const std::string reply = Enciphered(std::string(monitor::BusyLine));
        std::string message;
        AppendInt(message, static_cast<std::int32_t>(reply.size()));
        older.Send(message + reply + "pics\n"); // may already meet the closed connection
        EXPECT_EQ(older.ReadInt(), std::nullopt);

        try {
            MonitorClient("127.0.0.1", at).Request(monitor::TaskReport, password, imageBase);
            ADD_FAILURE() << "served";
        } catch (const MonitorError& error) {
            EXPECT_NE(std::string(error.what()).find("busy"), std::string::npos) << error.what();
        }
    });
}

} // namespace
} // namespace vst::test
