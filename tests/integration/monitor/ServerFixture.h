#pragma once

#include "FakeClock.h"
#include "MonitorClient.h"
#include "MonitorProtocol.h"
#include "MonitorServer.h"
#include "Options.h"
#include "QueuedCalls.h"
#include "RunState.h"
#include "TasksList.h"
#include "TempDir.h"

#include <QEventLoop>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace vst::test {

// The server's answer to a client that asks for tasks where there are none.
inline const std::string kNoTasksReply = "Tasks not found.\r\n";

// Runs the work on a thread of its own while this thread, the server's, serves the
// server's queued calls; returns (or throws) what the work did.
// The result passes through the join and the end through a queued call, both of which
// ThreadSanitizer sees, unlike a future's wait.
template <typename Work> auto WhileServing(Work work) {
    using Result = std::invoke_result_t<Work>;
    constexpr bool kNothing = std::is_void_v<Result>;
    std::conditional_t<kNothing, bool, std::optional<Result>> result{};
    std::exception_ptr failure;
    QEventLoop loop;
    auto* loopCalls = new QueuedCalls(&loop);
    std::thread worker([&] {
        try {
            if constexpr (kNothing)
                work();
            else
                result.emplace(work());
        } catch (...) {
            failure = std::current_exception();
        }
        loopCalls->Post([&loop] { loop.quit(); });
    });
    loop.exec();
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (!kNothing)
        return std::move(*result);
}

// Serves this thread's events until the condition holds; false after `within`.
bool ServeUntil(const std::function<bool()>& condition,
                std::chrono::milliseconds within = std::chrono::seconds(10));

// The server's end seen from a client that breaks the protocol on purpose.
class RawClient {
public:
    explicit RawClient(std::uint16_t port);
    // Connects from the given loopback address (127.0.0.2, ...), as another host would.
    RawClient(std::uint16_t port, const char* fromAddress);

    bool Send(std::string_view bytes);
    bool SendInt(std::int32_t value);
    std::optional<std::string> Challenge() { return stream_.ReadLine(1024); }
    std::optional<std::int32_t> ReadInt() { return stream_.ReadInt(); }
    std::optional<std::string> ReadBytes(std::size_t length) { return stream_.ReadBytes(length); }
    // The server closed the connection (end of stream or reset), rather than the wait
    // timing out.
    bool ClosedByServer();
    // In place of a challenge the server said it is too busy, and closed the connection.
    bool RefusedForLoad();
    void Close() { fd_ = UniqueFd(); }

private:
    UniqueFd fd_;
    SocketStream stream_;
};

// The run state the reports read: the tasks a run holds, as the test sets them.
class HeldTasks : public RunState {
public:
    bool IsBusy(const TTask& task) const override { return held.count(&task) > 0; }
    std::set<const TTask*> held;
};

// A server on 127.0.0.1 at a free port, over a temporary data folder, at a fixed time,
// with the C locale's date and time formats.
class ServerFixture : public ::testing::Test {
protected:
    static constexpr const char* password = "secret";
    static constexpr const char* imageBase = "pics";

    static void SetUpTestSuite();
    ServerFixture();
    ~ServerFixture() override;

    void StartServer(const MonitorLimits& limits = {});
    std::uint16_t port() const { return server->Port(); }

    // One request on a connection of its own.
    std::optional<std::string> Ask(std::int32_t command, std::string_view pass = password);

    // The part of a request before the reply length: command sent, challenge read.
    static std::string Begin(RawClient& client, std::int32_t command = monitor::TaskReport);
    // The rest of a request with the given reply bytes and image base line.
    static std::optional<std::int32_t> Finish(RawClient& client, const std::string& reply,
                                              const std::string& imageLine = "pics\r\n");
    static std::string Enciphered(std::string text);
    // A whole request, right or wrong, its report read; the report length.
    static std::optional<std::int32_t> Guess(RawClient& client, bool right);

    QString data() const { return QString::fromStdString(home.path().string()); }
    void WriteTask(const std::string& name, const std::string& iniText) const;

    TempDir home;
    FakeClock clock{QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))};
    TTasksList tasks;
    OptionsList options;
    HeldTasks runs;
    std::unique_ptr<MonitorServer> server;
};

// Lines joined with CR LF after each, as the server sends a report.
std::string Joined(const std::vector<std::string>& lines);

} // namespace vst::test
