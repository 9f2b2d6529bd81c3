#include "IsolatedHome.h"
#include "Process.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace vst {
namespace {

test::ProcessResult vstCli(const std::vector<std::string>& args) {
    return test::runProcess(test::binPath("vst-cli").string(), args);
}

QJsonObject taskNamed(const QJsonArray& tasks, const QString& name) {
    for (const auto& value : tasks)
        if (value.toObject().value(QStringLiteral("name")).toString() == name)
            return value.toObject();
    return {};
}

TEST(CliTasks, ListsHandWrittenTaskFilesAsJson) {
    test::IsolatedHome home;
    home.writeTask(QStringLiteral("a.b"), "[Parameters]\nArcName=Docs\nTargetPath=/srv/b\n"
                                          "TextWarning=Old warning\nPDateTime=2024-03-05 14:07:09\n"
                                          "PResult=Success\n[Schedule]\n0=~-1,02:30:00,0,1,0\n"
                                          "1=~0,23:59:00,31,0,12\n");
    home.writeTask(QStringLiteral("Never"), "[Parameters]\nArcName=N\n");
    QDir().mkpath(home.tasks() + QStringLiteral("/x.ini"));

    const auto result = vstCli({"tasks", "--home", home.data().toStdString(), "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const QJsonArray tasks =
        QJsonDocument::fromJson(QByteArray::fromStdString(result.output)).array();
    ASSERT_EQ(tasks.size(), 2) << result.output;

    const QJsonObject ab = taskNamed(tasks, QStringLiteral("a.b"));
    EXPECT_EQ(ab.value(QStringLiteral("title")).toString(), QStringLiteral("Docs"));
    EXPECT_EQ(ab.value(QStringLiteral("backupDirectory")).toString(), QStringLiteral("/srv/b"));
    EXPECT_EQ(ab.value(QStringLiteral("lastRun")).toString(),
              QStringLiteral("2024-03-05T14:07:09"));
    EXPECT_EQ(ab.value(QStringLiteral("result")).toString(), QStringLiteral("Success"));
    const QJsonArray schedule = ab.value(QStringLiteral("schedule")).toArray();
    ASSERT_EQ(schedule.size(), 2);
    const QJsonObject second = schedule[1].toObject();
    EXPECT_EQ(second.value(QStringLiteral("enabled")), QJsonValue(false));
    EXPECT_EQ(second.value(QStringLiteral("time")).toString(), QStringLiteral("23:59:00"));
    EXPECT_EQ(second.value(QStringLiteral("day")).toInt(), 31);
    EXPECT_EQ(second.value(QStringLiteral("weekday")).toInt(), 0);
    EXPECT_EQ(second.value(QStringLiteral("month")).toInt(), 12);

    const QJsonObject never = taskNamed(tasks, QStringLiteral("Never"));
    EXPECT_TRUE(never.value(QStringLiteral("lastRun")).isNull());
    EXPECT_EQ(never.value(QStringLiteral("result")).toString(), QStringLiteral("Unknown"));

    // Loading moved the legacy one-line warning into its own section.
    const std::string file =
        test::readFile((home.tasks() + QStringLiteral("/a.b.ini")).toStdString());
    EXPECT_NE(file.find("[TextWarning]\n0=~Old warning"), std::string::npos) << file;
}

TEST(CliTasks, TaskWhosePasswordCannotBeReadIsMarked) {
    test::IsolatedHome home;
    const std::string sealed = "vstsealed1:" + QByteArray(60, 'x').toBase64().toStdString();
    home.writeTask(QStringLiteral("Locked"),
                   "[Parameters]\nTargetPath=/srv/l\nPassword=" + sealed + "\n");
    home.writeTask(QStringLiteral("Open"), "[Parameters]\nTargetPath=/srv/o\n");
    const auto list = vstCli({"tasks", "--home", home.data().toStdString()});
    ASSERT_EQ(list.exitCode, 0) << list.output;
    EXPECT_NE(list.output.find("/srv/l\tneeds its password: "), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("/srv/o\n"), std::string::npos) << list.output;

    const auto json = vstCli({"tasks", "--home", home.data().toStdString(), "--json"});
    const QJsonArray tasks =
        QJsonDocument::fromJson(QByteArray::fromStdString(json.output)).array();
    EXPECT_TRUE(
        taskNamed(tasks, QStringLiteral("Locked")).value(QStringLiteral("needsPassword")).toBool());
    EXPECT_FALSE(
        taskNamed(tasks, QStringLiteral("Open")).value(QStringLiteral("needsPassword")).toBool());
}

TEST(CliTasks, PlainListAndUsageErrors) {
    test::IsolatedHome home;
    home.writeTask(QStringLiteral("Daily"), "[Parameters]\nTargetPath=/srv/d\nPResult=Errors\n"
                                            "PDateTime=2024-03-05 14:07:09\n");
    const auto list = vstCli({"tasks", "--home", home.data().toStdString()});
    ASSERT_EQ(list.exitCode, 0) << list.output;
    EXPECT_NE(list.output.find("Daily\t"), std::string::npos);
    EXPECT_NE(list.output.find("\tErrors\t/srv/d"), std::string::npos);

    EXPECT_EQ(vstCli({"tasks", "--bogus"}).exitCode, 2);
    EXPECT_EQ(vstCli({"tasks", "--home"}).exitCode, 2);
    EXPECT_EQ(vstCli({"nonsense"}).exitCode, 2);
    EXPECT_EQ(vstCli({"--help"}).exitCode, 0);
}

} // namespace
} // namespace vst
