// The wire protocol against the real server: challenge, refusals, bounds, faults, load.
#include "ServerFixture.h"

#include "MonitorProtocol.h"
#include "Rc5.h"
#include "RecordingUi.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <regex>

namespace vst::test {
namespace {

class MonitorProtocolTest : public ServerFixture {
protected:
    void SetUp() override { StartServer(); }

    // The two connections held up to a bound are served, and a place freed is a place
    // for the next connection.
    void ExpectServedAndAPlaceFreed(RawClient& first, RawClient& second) {
        for (RawClient* client : {&first, &second})
            EXPECT_EQ(WhileServing([&] { return Finish(*client, Enciphered(Begin(*client))); }),
                      static_cast<std::int32_t>(kNoTasksReply.size()));
        first.Close();
        ASSERT_TRUE(ServeUntil([&] { return server->ConnectionCount() == 1; }));
        EXPECT_EQ(Ask(monitor::TaskReport), kNoTasksReply);
    }
};

TEST_F(MonitorProtocolTest, ChallengeIsDateTimeAndRandomNumber) {
    const auto [first, second] = WhileServing([port = port()] {
        MonitorClient client("127.0.0.1", port);
        client.Request(monitor::TaskReport, password, imageBase);
        const std::string one = client.LastChallenge();
        client.Request(monitor::TaskReport, password, imageBase);
        return std::pair{one, client.LastChallenge()};
    });
    // Up to 15 significant digits, after any leading zeros of a small number.
    const std::regex form(R"(5 Mar 202414:07:09(0(\.0*[0-9]{1,15})?|[1-9](\.[0-9]+)?e-[0-9]+))");
    EXPECT_TRUE(std::regex_match(first, form)) << first;
    EXPECT_NE(first, second) << "every challenge is new";
}

TEST_F(MonitorProtocolTest, RefusalsKeepTheConnection) {
    WhileServing([this] {
        RawClient client(port());
        // One byte of the deciphered reply changed.
        std::string challenge = Begin(client);
        challenge[0] ^= 1;
        EXPECT_EQ(Finish(client, Enciphered(challenge)), 0);

        // The tail beyond the last whole block is compared in plain text: a reply with
        // its tail padded out to a block and enciphered too is refused.
        challenge = Begin(client);
        std::string padded = challenge + std::string((8 - challenge.size() % 8) % 8 + 8, ' ');
        EXPECT_EQ(Finish(client, Enciphered(padded)), 0);

        // A command that names no report: an empty report, sent as the length 0.
        challenge = Begin(client, 4);
        EXPECT_EQ(Finish(client, Enciphered(challenge)), 0);

        // The same connection still serves a correct request.
        challenge = Begin(client);
        const auto length = Finish(client, Enciphered(challenge));
        EXPECT_EQ(length, static_cast<std::int32_t>(kNoTasksReply.size()));
    });

    // And a client that knows only a wrong password gets nothing, again and again.
    EXPECT_EQ(
        WhileServing([this] {
            MonitorClient client("127.0.0.1", port());
            int refused = 0;
            for (int i = 0; i < 3; ++i)
                refused += !client.Request(monitor::TaskReport, "wrong", imageBase);
            return std::pair{refused, client.Request(monitor::TaskReport, password, imageBase)};
        }),
        std::pair(3, std::optional(kNoTasksReply)));
}

TEST_F(MonitorProtocolTest, MissingPasswordRefusesEveryRequest) {
    for (const QString& setting : {QString(), QStringLiteral("   ")}) {
        options.Set(opt::WebPassword, setting);
        EXPECT_EQ(Ask(monitor::TaskReport, ""), std::nullopt);
        EXPECT_EQ(Ask(monitor::TaskReport, "anything"), std::nullopt);
    }
}

// Replies of these lengths end the connection before any of their bytes are read.
TEST_F(MonitorProtocolTest, ReplyLengthOutOfBoundsClosesTheConnection) {
    for (const std::int32_t length :
         {-1, std::numeric_limits<std::int32_t>::min(), monitor::MaxReplyLength + 1,
          std::numeric_limits<std::int32_t>::max()}) {
        EXPECT_TRUE(WhileServing([&] {
            RawClient client(port());
            Begin(client);
            client.SendInt(length);
            return client.ClosedByServer();
        })) << length;
    }
    // The largest reply is read whole and refused as any wrong reply.
    EXPECT_EQ(WhileServing([&] {
                  RawClient client(port());
                  Begin(client);
                  return Finish(client, std::string(monitor::MaxReplyLength, 'r'));
              }),
              0);
}

TEST_F(MonitorProtocolTest, ImageBaseLineIsBounded) {
    const std::string longest(monitor::MaxImageBaseLength, 'b');
    for (const std::string& line : {longest + "\n", longest + "\r\n"}) {
        EXPECT_EQ(WhileServing([&] {
                      RawClient client(port());
                      return Finish(client, Enciphered(Begin(client)), line);
                  }),
                  static_cast<std::int32_t>(kNoTasksReply.size()));
    }
    // One character more, with or without its line end yet, ends the connection.
    for (const std::string& line : {longest + "b\n", longest + "bb"}) {
        EXPECT_TRUE(WhileServing([&] {
            RawClient client(port());
            const std::string reply = Enciphered(Begin(client));
            std::string message;
            AppendInt(message, static_cast<std::int32_t>(reply.size()));
            client.Send(message + reply + line);
            return client.ClosedByServer();
        }));
    }
}

TEST_F(MonitorProtocolTest, ConnectionsBeyondTheCapAreClosedAtOnce) {
    StartServer({.MaxConnections = 2});
    RawClient first(port()), second(port());
    ASSERT_TRUE(ServeUntil([&] { return server->ConnectionCount() == 2; }));

    const std::uint16_t at = port();
    EXPECT_TRUE(WhileServing([at] { return RawClient(at).RefusedForLoad(); }));
    ExpectServedAndAPlaceFreed(first, second);
}

// Clients that stall mid-request, announce a huge reply or vanish mid-request do not
// disturb 50 clients making 100 requests each; the server answers afterwards.
TEST_F(MonitorProtocolTest, ManyClientsAmidFaultyOnes) {
    // Every client here connects from 127.0.0.1; the stalled one is held as long as any.
    StartServer({.MaxConnectionsPerAddress = MonitorServer::DefaultMaxConnections,
                 .Timeouts = {.Challenge = std::chrono::seconds(30)}});
    WriteTask("Load", "[Parameters]\nArcName=Load\nDTFormat=2\nTargetPath=/nowhere\n"
                      "[Schedule]\n0=~-1,01:02:03,1,2,3\n");
    tasks.LoadAll();
    home.write("log.html", "<img src=\"images\\info.gif\">\r\nline\r\n");
    const std::string taskReport = Ask(monitor::TaskReport).value();
    const std::string logReport = Ask(monitor::LogReport).value();
    ASSERT_NE(taskReport.find("24-03-05"), std::string::npos);

    const std::uint16_t at = port();
    RawClient stalled(at), vanishing(at), huge(at);
    std::atomic<int> correct = 0;
    WhileServing([&] {
        Begin(stalled);
        stalled.SendInt(16);
        stalled.Send("abc");
        Begin(vanishing);
        vanishing.Send(std::string(2, '\0'));
        vanishing.Close();
        Begin(huge);
        huge.SendInt(std::numeric_limits<std::int32_t>::max());

        std::vector<std::thread> clients;
        for (int c = 0; c < 50; ++c) {
            clients.emplace_back([&, c] {
                MonitorClient client("127.0.0.1", at);
                for (int r = 0; r < 100; ++r) {
                    const bool log = (c + r) % 2 == 1;
                    const auto report = client.Request(
                        log ? monitor::LogReport : monitor::TaskReport, password, imageBase);
                    correct += report == (log ? logReport : taskReport);
                }
            });
        }
        for (auto& client : clients)
            client.join();
        EXPECT_TRUE(huge.ClosedByServer());
    });
    EXPECT_EQ(correct, 5000);
    EXPECT_EQ(Ask(monitor::TaskReport), taskReport);
    // In the end only the stalled client holds a connection, its own.
    EXPECT_TRUE(ServeUntil([&] { return server->ConnectionCount() == 1; }));
}

// The main thread renames a task all the while: every report shows one name or the
// other, never a task half changed.
TEST_F(MonitorProtocolTest, ReportsSeeTheTasksBetweenChanges) {
    StartServer({.MaxConnectionsPerAddress = 8}); // the clients all come from 127.0.0.1
    WriteTask("Changing", "[Parameters]\nArcName=Changing\nTargetPath=/nowhere\n"
                          "[Include]\n0=~/a\n1=~/b\n");
    tasks.LoadAll();
    TTask& task = *tasks.At(0);
    const std::string before = Ask(monitor::TaskReport).value();
    const auto rename = [&task] {
        const bool renamed = task.TaskName.startsWith(QLatin1String("Renamed"));
        task.TaskName = renamed ? QStringLiteral("Changing") : QStringLiteral("Renamed task");
        task.Include = renamed ? TIniStringList{QStringLiteral("/a"), QStringLiteral("/b")}
                               : TIniStringList{QStringLiteral("/c")};
    };
    rename();
    const std::string after = Ask(monitor::TaskReport).value();
    rename();

    QTimer changes;
    QObject::connect(&changes, &QTimer::timeout, rename);
    changes.start(0);
    const std::uint16_t at = port();
    const int consistent = WhileServing([at, &before, &after] {
        std::atomic<int> count = 0;
        std::vector<std::thread> clients;
        for (int c = 0; c < 8; ++c) {
            clients.emplace_back([&] {
                MonitorClient client("127.0.0.1", at);
                for (int r = 0; r < 100; ++r) {
                    const auto report = client.Request(monitor::TaskReport, password, imageBase);
                    count += report == before || report == after;
                }
            });
        }
        for (auto& client : clients)
            client.join();
        return count.load();
    });
    EXPECT_EQ(consistent, 800);
}

TEST_F(MonitorProtocolTest, StopEndsConnectionsEvenWhileTheyWaitForAReport) {
    RawClient idle(port()), asking(port());
    ASSERT_TRUE(ServeUntil([&] { return server->ConnectionCount() == 2; }));
    const std::string reply = Enciphered(WhileServing([&] { return Begin(asking); }));

    // The request reaches the server while this thread serves nothing: its connection
    // waits for a report that this thread will not build before stopping.
    std::optional<std::int32_t> answer = 0;
    std::atomic<bool> sent = false;
    std::thread sender([&] {
        std::string message;
        AppendInt(message, static_cast<std::int32_t>(reply.size()));
        sent = asking.Send(message + reply + "pics\n");
        answer = asking.ReadInt();
    });
    while (!sent)
        std::this_thread::yield();
    const std::uint16_t stoppedPort = port();
    server->StopMonitor();
    sender.join();

    EXPECT_EQ(answer, std::nullopt);
    EXPECT_TRUE(idle.ClosedByServer());
    EXPECT_FALSE(server->IsListening());
    EXPECT_EQ(server->ConnectionCount(), 0);
    QCoreApplication::processEvents(); // the abandoned request, if it was queued
    EXPECT_THROW(RawClient{stoppedPort}, MonitorError);

    ASSERT_TRUE(server->StartMonitor());
    EXPECT_EQ(Ask(monitor::TaskReport), kNoTasksReply);
}

TEST_F(MonitorProtocolTest, DestroyingTheServerEndsItsConnections) {
    RawClient stalled(port());
    WhileServing([&] { Begin(stalled); });
    server.reset();
    EXPECT_TRUE(stalled.ClosedByServer());
}

// What one client may take of the server: time, connections, password guesses.
using MonitorLimitsTest = MonitorProtocolTest;

// A limit short enough that the test does not wait long for the drops, yet long enough for
// the stalled client to begin its request; the client served afterwards has a long one,
// which a loaded machine cannot use up.
TEST_F(MonitorLimitsTest, ARequestNotCompleteInTimeEndsTheConnection) {
    StartServer(
        {.Timeouts = {.Request = std::chrono::seconds(2), .Challenge = std::chrono::seconds(2)}});
    WhileServing([this] {
        RawClient silent(port());
        EXPECT_TRUE(silent.ClosedByServer());
        RawClient stalled(port());
        Begin(stalled);
        stalled.SendInt(16);
        EXPECT_TRUE(stalled.ClosedByServer());
    });
    StartServer(
        {.Timeouts = {.Request = std::chrono::minutes(2), .Challenge = std::chrono::minutes(2)}});
    WhileServing([this] {
        RawClient prompt(port());
        EXPECT_EQ(Finish(prompt, Enciphered(Begin(prompt))),
                  static_cast<std::int32_t>(kNoTasksReply.size()));
    });
}

TEST_F(MonitorLimitsTest, OneAddressHoldsOnlyAFewConnections) {
    StartServer({.MaxConnectionsPerAddress = 2});
    RawClient first(port()), second(port());
    ASSERT_TRUE(ServeUntil([&] { return server->ConnectionCount() == 2; }));
    const std::uint16_t at = port();
    EXPECT_TRUE(WhileServing([at] { return RawClient(at).RefusedForLoad(); }));
    // Another address still gets in.
    EXPECT_EQ(WhileServing([&] {
                  RawClient other(at, "127.0.0.2");
                  return Finish(other, Enciphered(Begin(other)));
              }),
              static_cast<std::int32_t>(kNoTasksReply.size()));
    ExpectServedAndAPlaceFreed(first, second);
}

TEST_F(MonitorLimitsTest, WrongPasswordsAreSlowedDownAndLoggedOncePerBurst) {
    using std::chrono::milliseconds;
    StartServer({.Guessing = {.FreeFailures = 2,
                              .FirstDelay = milliseconds(100),
                              .MaxDelay = milliseconds(200)}});
    const auto guess = [](RawClient& client) { return Guess(client, false); };
    WhileServing([&] {
        RawClient client(port());
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(guess(client), 0); // refused, connection kept
        // Two at once, then 100, 200, 200 and 200 ms.
        EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(700));
        // The right password is served, and ends the burst: three more wrong ones, from
        // another connection of the address, make a new one.
        EXPECT_EQ(Finish(client, Enciphered(Begin(client))),
                  static_cast<std::int32_t>(kNoTasksReply.size()));
        RawClient again(port());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(guess(again), 0);
    });
    const auto logged = [this] {
        const std::string log = test::readFile(home.path() / "log.html");
        std::size_t count = 0;
        for (auto at = log.find("wrong passwords from 127.0.0.1"); at != std::string::npos;
             at = log.find("wrong passwords from 127.0.0.1", at + 1))
            ++count;
        return count;
    };
    EXPECT_TRUE(ServeUntil([&] { return logged() == 2; })) << logged();
}

using MonitorStartTest = ServerFixture;

TEST_F(MonitorStartTest, PortThatCannotBeListenedOnWarnsAndStaysStopped) {
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::Any, 0));
    const QString busy = QString::number(taken.serverPort());
    for (const QString& setting : {QStringLiteral("abc"), QStringLiteral("70000"),
                                   QStringLiteral("-1"), QStringLiteral("12x"), QString(), busy}) {
        test::RecordingUi ui;
        options.Set(opt::WebPort, setting);
        MonitorServer server(tasks, options, runs);
        EXPECT_FALSE(server.StartMonitor()) << qPrintable(setting);
        EXPECT_FALSE(server.IsListening());
        EXPECT_EQ(ui.messages, QStringList{QStringLiteral("TCP/IP. Error.. Port: ") + setting});
        EXPECT_EQ(ui.icons, std::vector<UiPort::Icon>{UiPort::Icon::Warning});
    }
}

TEST_F(MonitorStartTest, StartingTwiceKeepsTheBindingAndStoppingTwiceIsHarmless) {
    test::RecordingUi ui;
    StartServer();
    const std::uint16_t first = port();
    EXPECT_TRUE(server->StartMonitor());
    EXPECT_EQ(port(), first);
    server->StopMonitor();
    server->StopMonitor();
    EXPECT_FALSE(server->IsListening());
    EXPECT_TRUE(ui.messages.isEmpty());
}

} // namespace
} // namespace vst::test
