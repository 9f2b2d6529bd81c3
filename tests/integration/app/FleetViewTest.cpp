// vst-cli monitor fleet against real vst programs, each on its own port and data folder.
#include "FreePort.h"
#include "Process.h"
#include "TempDir.h"
#include "VstProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <memory>
#include <sstream>
#include <utility>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vst::test {
namespace {

// This is the form in which machines are given to the command, and both the table rows and the
// JSON "target" values repeat it, so the tests match on it.
std::string Target(quint16 port) {
    return "127.0.0.1:" + std::to_string(port);
}

// A port that takes connections and never says a word: the kernel completes them from
// the backlog, nobody reads.
class SilentPort {
public:
    SilentPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        // sin_port stays 0, so bind lets the kernel choose a free port; getsockname then writes
        // the chosen one over the same struct, and ntohs brings it back to host order.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), length), 0);
        EXPECT_EQ(::listen(fd_, 8), 0);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentPort() { ::close(fd_); }
    // The destructor closes fd_, so a copy would close the same descriptor a second time.
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;
    quint16 port() const { return port_; }

private:
    int fd_;
    quint16 port_ = 0;
};

// One machine: a vst with its monitor on, one task that ran and left an archive.
struct Machine {
    Machine(std::string taskName, std::string archiveName)
        : task(std::move(taskName)), archive(std::move(archiveName)) {}
    std::string task;
    std::string archive;
    // The test sets this before Start, which writes it into the machine's vst.ini.
    quint16 port = 0;
    // Stays null until Start, and TearDown skips the machines that were never started.
    std::unique_ptr<QProcess> vst;
};

class FleetView : public ::testing::Test {
protected:
    // The machines share the home's per-user key; each has its own data folder.
    void Start(Machine& machine, const std::string& folder, const std::string& password) {
        // Settings, task and archive are all in place before startVstOn at the end, because the
        // program is already running when that call returns.
        const std::string data = home.dir().mkdir(folder).string();
        const std::string archives = home.dir().mkdir(folder + "/archives").string();
        // The content is no real zip; the tests compare only the name of the newest archive.
        home.dir().write(folder + "/archives/" + machine.archive, "zip");
        home.dir().write(folder + "/vst.ini", "[System]\nOption_web_enable=1\nOption_web_port=" +
                                                  std::to_string(machine.port) +
                                                  "\nOption_web_password=" + password + "\n");
        // Date format 99 adds no date to archive names, so the task Docs goes with a file called
        // plainly Docs.zip. PDateTime and PResult stand in for a finished run and come back as the
        // last run and its result.
        home.dir().write(folder + "/Tasks/" + machine.task + ".ini",
                         "[Parameters]\nArcName=" + machine.task + "\nDTFormat=99\nTargetPath=" +
                             archives + "\nPDateTime=2024-03-04 02:30:00\nPResult=Success\n");
        machine.vst = startVstOn(QString::fromStdString(data));
    }

    void TearDown() override {
        // This runs after a failed ASSERT as well, so the programs are stopped even when a test
        // breaks off early.
        for (Machine* machine : {&a, &b, &c, &locked}) {
            if (machine->vst) {
                EXPECT_TRUE(endsCleanlyOn(*machine->vst, SIGTERM));
            }
        }
    }

    // Puts the subcommand and the password file in front of the caller's arguments. One password,
    // "secret", goes to the whole fleet, which is why a machine started with "other" refuses it.
    ProcessResult Fleet(std::vector<std::string> args) {
        args.insert(args.begin(), {"monitor", "fleet", "--password-file",
                                   home.dir().write("password", "secret\n").string()});
        return runProcess(binPath("vst-cli").string(), args);
    }

    // Declared before the machines and so destroyed after them: the process objects go first, then
    // the home whose folders they used.
    IsolatedHome home;
    Machine a{"Docs", "Docs.zip"}, b{"Mail", "Mail.zip"}, c{"Photos", "Photos.zip"};
    Machine locked{"Secret", "Secret.zip"}; // its password is another one
};

TEST_F(FleetView, ThreeAnswersAndTwoClearFailureLines) {
    // Four ports go to the machines. The fifth gets no listener, so a connection to it is refused
    // at once.
    const std::vector<std::uint16_t> ports = FreeTcpPorts(5);
    a.port = ports[0];
    b.port = ports[1];
    c.port = ports[2];
    locked.port = ports[3];
    const std::string nobody = Target(ports[4]);
    Start(a, "a", "secret");
    Start(b, "b", "secret");
    Start(c, "c", "secret");
    Start(locked, "locked", "other");
    // The two failing targets stand between answering ones, so output sorted by success instead of
    // by target order would not pass.
    const std::vector<std::string> targets = {Target(a.port), Target(b.port), nobody,
                                              Target(locked.port), Target(c.port)};

    const ProcessResult table = Fleet(targets);
    // Two failing machines out of five are enough for exit code 1, although the other three are
    // reported in full.
    EXPECT_EQ(table.exitCode, 1) << table.output;
    // One line per task of an answering machine, one per failing machine, in the
    // targets' order.
    std::vector<std::string> lines;
    std::istringstream text(table.output);
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    // One heading and five rows. This has to be an ASSERT, since the checks below index up to
    // lines[5].
    ASSERT_EQ(lines.size(), 6u) << table.output;
    // rfind with position 0 can match only at the start of the string, so it serves as a "starts
    // with" test here and below.
    EXPECT_EQ(lines[0].rfind("MACHINE", 0), 0u) << lines[0];
    for (const std::string column : {"TASK", "LAST RUN", "RESULT", "NEWEST ARCHIVE"})
        EXPECT_NE(lines[0].find(column), std::string::npos) << lines[0];
    // The space after the target closes the port number: without it, a row for port 40001 would
    // also pass as one for port 4000.
    const auto expectTaskRow = [](const std::string& line, const Machine& machine) {
        EXPECT_EQ(line.rfind(Target(machine.port) + " ", 0), 0u) << line;
        for (const std::string& part : {machine.task, std::string("Success"), machine.archive})
            EXPECT_NE(line.find(" " + part), std::string::npos) << part << " in " << line;
        EXPECT_EQ(line.find("never"), std::string::npos) << line;
    };
    expectTaskRow(lines[1], a);
    expectTaskRow(lines[2], b);
    EXPECT_EQ(lines[3].rfind(nobody + " ", 0), 0u) << lines[3];
    EXPECT_NE(lines[3].find("  cannot connect to " + nobody + ": Connection refused"),
              std::string::npos)
        << lines[3];
    EXPECT_EQ(lines[4].rfind(Target(locked.port) + " ", 0), 0u) << lines[4];
    EXPECT_NE(lines[4].find("  refused the password"), std::string::npos) << lines[4];
    // A machine that refused the password must not give away the name of its task.
    EXPECT_EQ(lines[4].find(locked.task), std::string::npos) << lines[4];
    expectTaskRow(lines[5], c);

    // The lambda is called on the spot to append the option to a copy, so the table and the JSON
    // are asked about the same targets in the same order.
    const ProcessResult json = Fleet([&] {
        std::vector<std::string> args = targets;
        args.push_back("--json");
        return args;
    }());
    EXPECT_EQ(json.exitCode, 1);
    const QJsonArray answers =
        QJsonDocument::fromJson(QByteArray::fromStdString(json.output)).array();
    ASSERT_EQ(answers.size(), 5) << json.output;
    // Both arrays run parallel to targets. A null machine marks an entry that must carry an error
    // and no tasks.
    const char* statuses[] = {"ok", "ok", "unreachable", "refused", "ok"};
    const Machine* machines[] = {&a, &b, nullptr, nullptr, &c};
    for (qsizetype i = 0; i < answers.size(); ++i) {
        const QJsonObject answer = answers[i].toObject();
        EXPECT_EQ(answer["target"].toString().toStdString(), targets[std::size_t(i)]);
        EXPECT_EQ(answer["status"].toString().toStdString(), statuses[i]);
        const QJsonArray tasks = answer["tasks"].toArray();
        if (!machines[i]) {
            EXPECT_FALSE(answer["error"].toString().isEmpty()) << i;
            EXPECT_TRUE(tasks.isEmpty()) << i;
            continue;
        }
        EXPECT_EQ(answer["error"].toString(), QString());
        ASSERT_EQ(tasks.size(), 1) << i;
        const QJsonObject task = tasks[0].toObject();
        EXPECT_EQ(task["name"].toString().toStdString(), machines[i]->task);
        // The text is parsed and compared as a moment in local time, so the test does not depend
        // on how the ISO string is spelled.
        EXPECT_EQ(QDateTime::fromString(task["lastRun"].toString(), Qt::ISODate),
                  QDateTime(QDate(2024, 3, 4), QTime(2, 30)));
        EXPECT_EQ(task["result"].toString(), QStringLiteral("Success"));
        // The default of true makes a missing or non-boolean "running" fail the check instead of
        // passing as false.
        EXPECT_EQ(task["running"].toBool(true), false);
        EXPECT_EQ(task["newestArchive"].toString().toStdString(), machines[i]->archive);
    }

    // Every machine answering: exit 0.
    EXPECT_EQ(Fleet({Target(a.port), Target(c.port)}).exitCode, 0);
}

// A machine that takes the connection and never answers is given up after the timeout,
// and the line says so.
TEST_F(FleetView, SilentMachineIsGivenUpAfterTheTimeout) {
    // It has to live through the run below; once closed, the port would refuse the connection and
    // a different message would appear.
    SilentPort silent;
    const ProcessResult result = Fleet({"--timeout", "1", Target(silent.port())});
    EXPECT_EQ(result.exitCode, 1);
    // The "1 s" is the value passed with --timeout.
    EXPECT_NE(result.output.find(Target(silent.port()) + "  no answer within 1 s"),
              std::string::npos)
        << result.output;
}

} // namespace
} // namespace vst::test
