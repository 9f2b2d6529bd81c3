/*
 * Runs a real server and its clients in one process. The server belongs to the test's thread and
 * answers while that thread handles events, so Ask puts its blocking client on a second thread
 * through WhileServing, and ServeUntil handles events until a condition holds. RawClient and the
 * helpers Begin, Enciphered and Finish split a request into steps, so a test can stop or alter it
 * midway: command, challenge, enciphered reply with its length, image line, report length.
 * StartServer has to come before port() and Ask, which use the server it creates.
 */
#include "ServerFixture.h"

#include "Paths.h"
#include "Rc5.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocale>
#include <QTimer>

#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace vst::test {

bool ServeUntil(const std::function<bool()>& condition, std::chrono::milliseconds within) {
    QTimer wake; // bounds each wait for events, so the deadline is seen
    wake.start(20);
    const QDeadlineTimer deadline(within);
    // The condition is tested before the deadline: if it already holds, the call returns true
    // without handling events, even with no time left.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The stream borrows the descriptor that fd_ owns. This works because fd_ is declared first and so
// is initialized first; swapping the two members would break both constructors.
RawClient::RawClient(std::uint16_t port) : fd_(ConnectTo("127.0.0.1", port)), stream_(fd_.get()) {}

RawClient::RawClient(std::uint16_t port, const char* fromAddress)
    : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), stream_(fd_.get()) {
    const timeval timeout{30, 0}; // a server that never answers fails the test, never hangs it
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, fromAddress, &address.sin_addr);
    // Binding before connecting fixes the address the server sees. The port is still 0 here, so
    // the system picks one; the same structure is then refilled with the server's address and
    // port.
    EXPECT_EQ(::bind(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
        << fromAddress;
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    address.sin_port = htons(port);
    EXPECT_EQ(::connect(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
}

bool RawClient::Send(std::string_view bytes) {
    return stream_.Write(bytes);
}

bool RawClient::SendInt(std::int32_t value) {
    std::string bytes;
    AppendInt(bytes, value);
    return Send(bytes);
}

// A received byte counts as not closed, so a test has to read what it expects before asking. A
// timeout also gives false, and just an interrupted call is repeated.
bool RawClient::ClosedByServer() {
    char byte;
    for (;;) {
        const ssize_t got = ::recv(fd_.get(), &byte, 1, 0);
        if (got == 0)
            return true;
        if (got < 0 && errno == EINTR)
            continue;
        // A reset after the server's end of stream reads as EPIPE.
        return got < 0 && (errno == ECONNRESET || errno == EPIPE);
    }
}

bool RawClient::RefusedForLoad() {
    // The line has to be read first, since its unread bytes would make ClosedByServer return
    // false. No line at all compares unequal and gives false.
    return Challenge() == std::string(monitor::BusyLine) && ClosedByServer();
}

void ServerFixture::SetUpTestSuite() {
    if (QCoreApplication::instance())
        return;
    // Qt allows one application object and keeps references to argc and argv, so these are static
    // and outlive the suite that created them. Later suites find the instance and return early.
    static int argc = 1;
    static char name[] = "monitor-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

ServerFixture::ServerFixture() {
    QLocale::setDefault(QLocale::c());
    SetDataFolder(data());
    options.Set(opt::WebPassword, QString::fromLatin1(password));
    // Port 0 lets the system choose a free port, which port() reports once the server has started.
    options.Set(opt::WebPort, QStringLiteral("0"));
}

ServerFixture::~ServerFixture() {
    // The server goes first, while the data folder is still set; left to the member destructors,
    // it would outlive that setting.
    server.reset();
    SetDataFolder({});
}

void ServerFixture::StartServer(const MonitorLimits& limits) {
    server = std::make_unique<MonitorServer>(tasks, options, runs, nullptr, limits);
    ASSERT_TRUE(server->StartMonitor());
    ASSERT_NE(port(), 0);
}

std::optional<std::string> ServerFixture::Ask(std::int32_t command, std::string_view pass) {
    // The port is read on this thread and the arguments are copied, so the client's thread doesn't
    // touch the server object or the fixture.
    const std::uint16_t at = port();
    const std::string word(pass);
    return WhileServing([at, command, word] {
        MonitorClient client("127.0.0.1", at);
        return client.Request(command, word, imageBase);
    });
}

std::string ServerFixture::Begin(RawClient& client, std::int32_t command) {
    EXPECT_TRUE(client.SendInt(command));
    return client.Challenge().value_or("");
}

std::optional<std::int32_t> ServerFixture::Finish(RawClient& client, const std::string& reply,
                                                  const std::string& imageLine) {
    std::string message;
    // The length counts the reply alone, not the image line that follows it.
    AppendInt(message, static_cast<std::int32_t>(reply.size()));
    EXPECT_TRUE(client.Send(message + reply + imageLine));
    return client.ReadInt();
}

std::string ServerFixture::Enciphered(std::string text) {
    rc5::EncryptText(text, password);
    return text;
}

std::optional<std::int32_t> ServerFixture::Guess(RawClient& client, bool right) {
    std::string challenge = Begin(client);
    if (!right)
        challenge[0] ^= 1;
    const auto length = Finish(client, Enciphered(challenge));
    // An empty optional compares less than 0, so neither a missing length nor a length of 0 leads
    // to a read.
    if (length > 0) {
        EXPECT_TRUE(client.ReadBytes(static_cast<std::size_t>(*length)));
    }
    return length;
}

void ServerFixture::WriteTask(const std::string& name, const std::string& iniText) const {
    home.write("Tasks/" + name + ".ini", iniText);
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines)
        text += line + "\r\n";
    return text;
}

} // namespace vst::test
