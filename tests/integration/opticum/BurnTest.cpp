/*
 * Burns archives through the plug-in's exports onto pseudo-drives, which are image files listed in
 * the burner's ini, and reads the discs back to check them. A test writes the ini if the default
 * drive does not suit it, makes an archive of random bytes and calls burn(), which passes the job
 * as variables and returns the status code and text the plug-in left in them. DiscListing,
 * SessionCount and extracted() then show what is on the disc. Sizes are chosen against the
 * capacity given after the semicolon in the ini.
 */
#include "IsolatedHome.h"
#include "OpticumTestSupport.h"
#include "Process.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace opticum::test {
namespace {

using Names = std::vector<std::string>;

// What a job leaves behind. In these tests the code is "1" after a burn, "2" when burning is
// switched off and "3" when the disc is full or the ini is malformed.
struct Answer {
    QString code;
    QString text;
};

// Lets a failed check print the whole answer, as in "<< full" below.
std::ostream& operator<<(std::ostream& out, const Answer& answer) {
    return out << answer.code.toStdString() << " \"" << answer.text.toStdString() << '"';
}

// Incompressible content, so that sizes on the disc are what the test expects.
std::string noise(std::size_t bytes, unsigned seed) {
    // The same seed gives the same bytes each time, and different seeds tell apart two archives
    // that share a name.
    std::mt19937 random(seed);
    std::string text(bytes, '\0');
    for (char& c : text)
        c = static_cast<char>(random());
    return text;
}

// Burning jobs of the real engine on pseudo-drives, through the plug-in's exports.
class OpticumBurner : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(home.dir() / "discs");
        WriteBurnerIni({"stdio:" + disc.string()});
    }

    std::filesystem::path archive(const std::string& name, std::size_t bytes,
                                  unsigned seed = 1) const {
        // A second call with the same name writes to the same path, so the earlier archive remains
        // only on the disc.
        return home.dir().write("out/" + name, noise(bytes, seed));
    }

    // Runs one job for the archive with the task's parameters on top of burning on.
    Answer burn(const std::filesystem::path& file,
                std::vector<std::pair<QString, QString>> params = {}) const {
        vst::TVarList vars;
        const auto set = [&vars](const QString& name, const QString& value) {
            vars.AddVar(name, value, true, true);
        };
        set(QStringLiteral("Sys_cod_status"), QStringLiteral("1"));
        set(QStringLiteral("Sys_text_status"), QString());
        set(QStringLiteral("Sys_task_name"), QStringLiteral("Docs"));
        set(QStringLiteral("Sys_arc_name"), QString::fromStdString(file.filename().string()));
        set(QStringLiteral("Sys_full_arc_name"), QString::fromStdString(file.string()));
        set(QStringLiteral("Opticum_Enable"), QStringLiteral("1"));
        // Applied after the defaults so that a test can override them, for instance Opticum_Enable
        // with "0".
        for (const auto& [name, value] : params)
            set(name, value);
        // The call itself is expected to succeed even when the burn fails; the outcome is told
        // only by the two status variables.
        EXPECT_TRUE(plugin.RunJob(vars));
        return {vars.GetVar(QStringLiteral("Sys_cod_status")),
                vars.GetVar(QStringLiteral("Sys_text_status"))};
    }

    std::string extracted(const std::string& name) const {
        const auto target = home.dir() / "extracted" / name;
        std::filesystem::create_directories(target.parent_path());
        // Removes the copy of an earlier call, so a failed extraction cannot pass with old
        // content.
        std::filesystem::remove(target);
        EXPECT_EQ(ExtractFromDisc(disc, name, target), 0);
        return vst::test::readFile(target);
    }

    vst::test::IsolatedHome home;
    // Needs home, so it must be declared after it.
    std::filesystem::path disc = home.dir() / "discs" / "backup.iso";
    OpticumPlugin plugin;
};

// Also expected when the disc already holds little: in the first test the second burn finds a
// session of 300000 bytes and still reports 0 Mb.
const QString blankSuccess = QStringLiteral("Operation: burn. Result: success. Total: 0 Mb.");

TEST_F(OpticumBurner, EachBurnAddsASessionBesideWhatTheDiscHolds) {
    const auto first = archive("Docs-1.zip", 300000, 1);
    const auto second = archive("Docs-2.zip", 200000, 2);
    EXPECT_EQ(burn(first).text, blankSuccess);
    // Checking after the write is switched on for this burn only and must not change the reported
    // text.
    EXPECT_EQ(
        burn(second, {{QStringLiteral("Opticum_CheckAfterWriting"), QStringLiteral("1")}}).text,
        blankSuccess);

    EXPECT_EQ(DiscListing(disc), (Names{"Docs-1.zip", "Docs-2.zip"}));
    EXPECT_EQ(SessionCount(disc), 2);
    EXPECT_EQ(extracted("Docs-1.zip"), vst::test::readFile(first));
    EXPECT_EQ(extracted("Docs-2.zip"), vst::test::readFile(second));
}

TEST_F(OpticumBurner, ALaterArchiveOfTheSameNameReplacesTheEarlierEntry) {
    EXPECT_EQ(burn(archive("Docs.zip", 50000, 1)).text, blankSuccess);
    // Size and seed both differ from the first archive, so the comparison at the end shows which
    // of the two the entry leads to.
    const auto later = archive("Docs.zip", 60000, 2);
    EXPECT_EQ(burn(later).code, QStringLiteral("1"));
    EXPECT_EQ(DiscListing(disc), (Names{"Docs.zip"}));
    EXPECT_EQ(extracted("Docs.zip"), vst::test::readFile(later));
}

TEST_F(OpticumBurner, ASessionWrittenByXorrisoIsImportedAndKept) {
    const auto foreign = home.dir().write("foreign/notes.txt", "written elsewhere");
    // The first session comes from a different program, so the burner has to read a directory it
    // did not write. Losing notes.txt would mean that the new session hid the old one.
    ASSERT_EQ(vst::test::runProcess("xorriso", {"-outdev", "stdio:" + disc.string(), "-map",
                                                foreign.string(), "/notes.txt"})
                  .exitCode,
              0);
    EXPECT_EQ(burn(archive("Docs.zip", 40000)).code, QStringLiteral("1"));
    EXPECT_EQ(DiscListing(disc), (Names{"Docs.zip", "notes.txt"}));
    EXPECT_EQ(extracted("notes.txt"), "written elsewhere");
}

TEST_F(OpticumBurner, ADiscTooSmallForTheArchiveIsFullUnlessErasingIsAllowed) {
    // The number after the semicolon limits the drive to 1 MiB, which is 512 blocks of 2048 bytes.
    // One archive of 600 KiB fits, two do not.
    WriteBurnerIni({"stdio:" + disc.string() + ";1"});
    EXPECT_EQ(burn(archive("Docs-1.zip", 600 * 1024, 1)).text, blankSuccess);

    const auto second = archive("Docs-2.zip", 600 * 1024, 2);
    const Answer full = burn(second);
    EXPECT_EQ(full.code, QStringLiteral("3"));
    const auto match =
        QRegularExpression(
            QStringLiteral("^Disk is full. Free: (\\d+) bytes. Required: 614400 bytes.$"))
            .match(full.text);
    ASSERT_TRUE(match.hasMatch()) << full;
    const qint64 freeBytes = match.captured(1).toLongLong();
    EXPECT_GT(freeBytes, 0);
    // The upper bound is 1048576 - 614400 = 434176 bytes, what would be left if the first session
    // held nothing but the archive. Its descriptors and directories take space too, so the real
    // value is smaller, and it is counted in whole blocks of 2048 bytes.
    EXPECT_LT(freeBytes, 1024 * 1024 - 600 * 1024);
    EXPECT_EQ(freeBytes % 2048, 0);
    // The refused burn must leave the first archive readable.
    EXPECT_EQ(DiscListing(disc), (Names{"Docs-1.zip"}));

    // The total counts the 600 KiB session the disc held before it was erased.
    EXPECT_EQ(
        burn(second, {{QStringLiteral("Opticum_EraseCDBeforeWrite"), QStringLiteral("1")}}).text,
        QStringLiteral("Operation: burn. Result: success. Total: 1 Mb."));
    EXPECT_EQ(DiscListing(disc), (Names{"Docs-2.zip"}));
    // Erasing starts the disc anew: one session, not a third state on top of the old one.
    EXPECT_EQ(SessionCount(disc), 1);
}

TEST_F(OpticumBurner, ASessionLargerThanTheFreeSpaceIsRefusedBeforeWriting) {
    WriteBurnerIni({"stdio:" + disc.string() + ";1"});
    // 480 blocks are free: the archive fits with 20 KiB to spare, but not with the
    // session's own descriptors and directories.
    EXPECT_EQ(burn(archive("Docs.zip", 480 * 2048 - 40 * 1024)).text,
              QStringLiteral("Result: error 2"));
    // The image may be missing or empty; either shows that nothing was written before the refusal.
    EXPECT_FALSE(std::filesystem::exists(disc) && std::filesystem::file_size(disc) > 0);
}

TEST_F(OpticumBurner, AFileThatIsNoImageIsAFullDisc) {
    home.dir().write("discs/backup.iso", "not a disc image");
    const auto file = archive("Docs.zip", 1000);
    EXPECT_EQ(burn(file).text,
              QStringLiteral("Disk is full. Free: 0 bytes. Required: 1000 bytes."));
    // The unknown content must survive the refusal. Only the burn below, with erasing allowed, may
    // replace it.
    EXPECT_EQ(vst::test::readFile(disc), "not a disc image");
    EXPECT_EQ(
        burn(file, {{QStringLiteral("Opticum_EraseCDBeforeWrite"), QStringLiteral("1")}}).text,
        blankSuccess);
    EXPECT_EQ(DiscListing(disc), (Names{"Docs.zip"}));
}

TEST_F(OpticumBurner, DrivesThatCannotBurn) {
    WriteBurnerIni({"stdio:" + (home.dir() / "missing" / "disc.iso").string()});
    EXPECT_EQ(burn(archive("Docs.zip", 1000)).text, QStringLiteral("Error. No disk."));

    // A capacity that is not a number. The answer has to name the ini so that the user knows where
    // to look, and the disc file must not be created.
    WriteBurnerIni({"stdio:" + disc.string() + ";lots"});
    const Answer malformed = burn(archive("Docs.zip", 1000));
    EXPECT_EQ(malformed.code, QStringLiteral("3"));
    EXPECT_TRUE(malformed.text.contains(QStringLiteral("burner.ini"))) << malformed;
    EXPECT_FALSE(std::filesystem::exists(disc));
}

// Being switched off is neither success nor failure and has a code of its own.
TEST_F(OpticumBurner, SwitchedOffLeavesTheDiscAlone) {
    const Answer off =
        burn(archive("Docs.zip", 1000), {{QStringLiteral("Opticum_Enable"), QStringLiteral("0")}});
    EXPECT_EQ(off.code, QStringLiteral("2"));
    EXPECT_EQ(off.text, QStringLiteral("It Is Unplugged."));
    EXPECT_FALSE(std::filesystem::exists(disc));
}

TEST_F(OpticumBurner, TheImageRecorderWritesTheNamedImageFile) {
    const auto image = home.dir() / "images" / "docs.iso";
    std::filesystem::create_directories(image.parent_path());
    // Drives are counted from 0, so the single entry in the ini is drive 0 and the image recorder
    // comes next.
    const QString recorder = QStringLiteral("1"); // after the one pseudo-drive
    EXPECT_EQ(burn(archive("Docs.zip", 5000), {{QStringLiteral("Opticum_Drive"), recorder}}).text,
              QStringLiteral("Result: error 1")); // no image file named
    EXPECT_EQ(burn(archive("Docs.zip", 5000), {{QStringLiteral("Opticum_Drive"), recorder},
                                               {QStringLiteral("Opticum_ImageFileName"),
                                                QString::fromStdString(image.string())}})
                  .text,
              blankSuccess);
    EXPECT_EQ(DiscListing(image), (Names{"Docs.zip"}));
    // The job went to the named image only; the pseudo-drive from the ini was not touched.
    EXPECT_FALSE(std::filesystem::exists(disc));
}

} // namespace
} // namespace opticum::test
