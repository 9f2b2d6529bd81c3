// vst-cli monitor, the real program, against the real server.
#include "ServerFixture.h"

#include "FreePort.h"
#include "Process.h"

namespace vst::test {
namespace {

class MonitorCliTest : public ServerFixture {
protected:
    void SetUp() override { StartServer(); }

    ProcessResult Cli(std::vector<std::string> args, const std::string& passwordLine = "secret\n") {
        const std::string file = home.write("password", passwordLine).string();
        args.insert(args.begin(),
                    {"monitor", "--port", std::to_string(port()), "--password-file", file});
        return WhileServing([&] { return runProcess(binPath("vst-cli").string(), args); });
    }
};

TEST_F(MonitorCliTest, PrintsEachReport) {
    home.write("log.html", "<img src=\"Images\\warning.gif\">\r\n");
    const std::pair<const char*, std::string> cases[] = {
        {"tasks", "Tasks not found.\r\n"},
        {"dirs", "Tasks not found.\r\n"},
        {"log", "<img src=\"/qsrv/images/warning.gif\">\r\n"},
    };
    for (const auto& [report, text] : cases) {
        const ProcessResult result = Cli({report});
        EXPECT_EQ(result.exitCode, 0) << report;
        EXPECT_EQ(result.output, text) << report;
    }
    const ProcessResult based = Cli({"log", "--image-base", "http://host/x"});
    EXPECT_EQ(based.output, "<img src=\"http://host/x/qsrv/images/warning.gif\">\r\n");
}

TEST_F(MonitorCliTest, PasswordIsTheFirstLineOfTheFile) {
    for (const std::string file : {"secret", "secret\r\nsecond line\n"})
        EXPECT_EQ(Cli({"tasks"}, file).exitCode, 0) << file;
}

TEST_F(MonitorCliTest, RefusalAndNoServerExitWithOne) {
    const ProcessResult wrong = Cli({"tasks"}, "Secret\n");
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_NE(wrong.output.find("refused"), std::string::npos) << wrong.output;

    // Without a file and without a terminal, the password is standard input's first
    // line: here none.
    const std::uint16_t at = port();
    EXPECT_EQ(WhileServing([at] {
                  return runProcess(binPath("vst-cli").string(),
                                    {"monitor", "--port", std::to_string(at), "tasks"});
              }).exitCode,
              1);

    server->StopMonitor();
    const ProcessResult nobody = runProcess(
        binPath("vst-cli").string(), {"monitor", "--port", std::to_string(at), "--password-file",
                                      home.write("password", "secret").string(), "tasks"});
    EXPECT_EQ(nobody.exitCode, 1);
    EXPECT_NE(nobody.output.find("cannot connect"), std::string::npos) << nobody.output;
}

TEST_F(MonitorCliTest, ARefusalForLoadSaysTheServerIsBusy) {
    StartServer({.MaxConnections = 1, .Timeouts = {.Challenge = std::chrono::seconds(60)}});
    RawClient holder(port(), "127.0.0.2");
    ASSERT_TRUE(ServeUntil([&] { return server->ConnectionCount() == 1; }));
    const ProcessResult busy = Cli({"tasks"});
    EXPECT_EQ(busy.exitCode, 1);
    EXPECT_NE(busy.output.find("vst-cli monitor: the server is busy with other monitors"),
              std::string::npos)
        << busy.output;
}

TEST_F(MonitorCliTest, UsageErrorsExitWithTwo) {
    const std::vector<std::string> misuses[] = {
        {"monitor"},
        {"monitor", "files"},
        {"monitor", "tasks", "log"},
        {"monitor", "--port", "0", "tasks"},
        {"monitor", "--port", "65536", "tasks"},
        {"monitor", "--password", "secret", "tasks"},
        {"monitor", "tasks", "--host"},
        {"monitor", "fleet"},
        {"monitor", "fleet", "127.0.0.1:0"},
        {"monitor", "fleet", "127.0.0.1:x"},
        {"monitor", "fleet", "[::1"},
        {"monitor", "fleet", "--timeout", "0", "127.0.0.1:1"},
        {"monitor", "fleet", "--targets", (home / "missing").string()},
        {"monitor", "fleet", "--targets",
         home.write("targets", "# ok\n127.0.0.1:1\nnot a host\n").string()},
    };
    for (const auto& args : misuses) {
        const ProcessResult result = runProcess(binPath("vst-cli").string(), args);
        EXPECT_EQ(result.exitCode, 2) << args.back();
        EXPECT_NE(result.output.find("Usage: vst-cli monitor"), std::string::npos);
    }
    for (const char* command : {"--help", "fleet"}) {
        std::vector<std::string> args = {"monitor", command, "--help"};
        const ProcessResult help = runProcess(binPath("vst-cli").string(), args);
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.output.rfind("Usage: vst-cli monitor", 0), 0u);
    }
}

// Targets from a file with comments, then from the arguments, answered in that order.
TEST_F(MonitorCliTest, FleetTakesTargetsFromAFileAndTheArguments) {
    const std::string served = "127.0.0.1:" + std::to_string(port());
    const std::string nobody = "127.0.0.1:" + std::to_string(FreeTcpPort());
    const std::string list =
        home.write("targets", "# office\n\n  " + served + "  # this one\n").string();
    const std::string passwordFile = home.write("password", "secret\n").string();
    const auto fleet = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"monitor",    "fleet",     "--password-file",
                                         passwordFile, "--targets", list};
        args.insert(args.end(), extra.begin(), extra.end());
        return WhileServing([&] { return runProcess(binPath("vst-cli").string(), args); });
    };

    const ProcessResult table = fleet({nobody});
    EXPECT_EQ(table.exitCode, 1);
    EXPECT_EQ(table.output.find("MACHINE"), 0u) << table.output;
    const std::size_t servedRow = table.output.find("\n" + served + "  ");
    const std::size_t nobodyRow = table.output.find("\n" + nobody + "  ");
    ASSERT_NE(servedRow, std::string::npos) << table.output;
    ASSERT_NE(nobodyRow, std::string::npos) << table.output;
    EXPECT_LT(servedRow, nobodyRow);
    EXPECT_NE(table.output.find("no tasks", servedRow), std::string::npos) << table.output;
    EXPECT_NE(table.output.find("  cannot connect to " + nobody, nobodyRow), std::string::npos)
        << table.output;

    EXPECT_EQ(fleet({}).exitCode, 0);
}

} // namespace
} // namespace vst::test
