#include "OffsiteTarget.h"
#include "RcloneProcess.h"
#include "ScopedEnv.h"
#include "TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

namespace vst {
namespace {

TEST(OffsiteTarget, EntriesOfTheFormRemoteColonPathSplit) {
    struct Case {
        const char* entry;
        bool offsite;
        const char* remote;
        const char* path;
    };
    const Case cases[] = {
        {"offsite:laptop", true, "offsite", "laptop"},
        {"my cloud:backups/docs", true, "my cloud", "backups/docs"},
        {"b2.remote-1@x:", true, "b2.remote-1@x", ""},
        {"sftp:/srv/backups", true, "sftp", "/srv/backups"},
        {"/data/copies:old", false, "", ""}, // an absolute folder with a colon
        {"copies/a:b", false, "", ""},       // a slash before the colon: a path
        {"-x:y", false, "", ""},
        {"plain", false, "", ""},
        {":sftp,host=h:path", false, "", ""}, // a remote made on the fly is not configured
    };
    for (const Case& c : cases) {
        const auto target = SplitOffsiteEntry(QString::fromUtf8(c.entry));
        ASSERT_EQ(target.has_value(), c.offsite) << c.entry;
        if (!target)
            continue;
        EXPECT_EQ(target->Remote, QString::fromUtf8(c.remote)) << c.entry;
        EXPECT_EQ(target->Path, QString::fromUtf8(c.path)) << c.entry;
    }
    EXPECT_EQ(
        (OffsiteTarget{QStringLiteral("r"), QStringLiteral("a/")}).Object(QStringLiteral("x.zip")),
        QStringLiteral("r:a/x.zip"));
    EXPECT_EQ((OffsiteTarget{QStringLiteral("r"), QString()}).Object(QStringLiteral("x.zip")),
              QStringLiteral("r:x.zip"));
}

// rclone is asked only for entries that may name a remote; a configured remote is
// offsite, a mistyped one or a missing rclone is an offsite target that cannot be used.
TEST(OffsiteTarget, ClassifiedByTheConfiguredRemotes) {
    RcloneRemotes installed{true, {}, {QStringLiteral("offsite")}};
    RcloneRemotes missing{false, QStringLiteral("rclone is not installed (not found on PATH)"), {}};
    int asked = 0;
    const auto with = [&asked](const RcloneRemotes& remotes) {
        return [&asked, &remotes]() -> const RcloneRemotes& {
            ++asked;
            return remotes;
        };
    };
    EXPECT_EQ(ClassifySendTo(QStringLiteral("/data/copies:old"), with(installed)).What,
              SendToKind::Folder);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(ClassifySendTo(QStringLiteral("offsite:laptop"), with(installed)).What,
              SendToKind::Offsite);
    const SendToKind unknown = ClassifySendTo(QStringLiteral("ofsite:laptop"), with(installed));
    EXPECT_EQ(unknown.What, SendToKind::OffsiteUnusable);
    EXPECT_EQ(unknown.Problem, QStringLiteral("no remote \"ofsite\" in rclone's configuration"));
    const SendToKind noRclone = ClassifySendTo(QStringLiteral("offsite:laptop"), with(missing));
    EXPECT_EQ(noRclone.What, SendToKind::OffsiteUnusable);
    EXPECT_EQ(noRclone.Problem, missing.Problem);
}

// Loaded machines and slow links stretch every deadline by the scale; a bad value is 1.
TEST(RcloneTimeScale, StretchesTheDeadlines) {
    const std::pair<const char*, int> values[] = {{"", 1},   {"4", 4},   {"100", 100}, {"0", 1},
                                                  {"-3", 1}, {"101", 1}, {"x", 1}};
    for (const auto& [text, scale] : values) {
        test::ScopedEnv variable("VST_RCLONE_TIME_SCALE", text);
        EXPECT_EQ(RcloneTimeScale(), scale) << text;
    }

    // An rclone that answers after a second, against a limit of a quarter of that.
    test::TempDir programs;
    const auto rclone = programs.write("rclone", "#!/bin/sh\nsleep 1\necho answered\n");
    QFile::setPermissions(QString::fromStdString(rclone.string()),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    test::ScopedEnv path("PATH", test::native(programs.path()) + ":" + qgetenv("PATH"));
    RcloneProcess process;
    process.TimeoutMs = 250;
    const RcloneResult late = process.Run({QStringLiteral("version")});
    EXPECT_FALSE(late.Ok());
    EXPECT_EQ(late.ErrorLine, QStringLiteral("rclone did not answer in time"));
    test::ScopedEnv stretched("VST_RCLONE_TIME_SCALE", "100");
    const RcloneResult answered = process.Run({QStringLiteral("version")});
    EXPECT_TRUE(answered.Ok()) << answered.ErrorLine.toStdString();
    EXPECT_EQ(answered.Output, "answered\n");
}

} // namespace
} // namespace vst
