/*
 * Runs vst-cli on a task with burning switched on and checks the disc image from the outside.
 * Settings, burner list and task go into an isolated home before the program starts, and the
 * finished image is then listed, extracted and compared.
 */
#include "IsolatedHome.h"
#include "OpticumTestSupport.h"
#include "Process.h"
#include "ZipTools.h"

#include <gtest/gtest.h>

namespace opticum::test {
namespace {

// vst-cli finds Opticum.plu beside it, as vst does, and burns the run's archive.
TEST(OpticumCli, ARunWithBurningOnWritesTheArchiveToThePseudoDrive) {
    vst::test::IsolatedHome home;
    home.writeSettings();
    home.dir().write("src/keep.txt", std::string(5000, 'k'));
    const auto target = home.dir().mkdir("out");
    const auto disc = home.dir().mkdir("discs") / "backup.iso";
    // The drive is an ordinary file path, so the checks below can open the result without any
    // hardware.
    WriteBurnerIni({"stdio:" + disc.string() + ";100"});
    home.writeTask(QStringLiteral("Docs"),
                   "[Parameters]\nArcName=Docs\nDTFormat=0\nTargetPath=" + target.string() +
                       "\n[Include]\n0=~" + (home.dir() / "src").string() +
                       "\n[Plugins]\nOpticum_Enable=1\nOpticum_Drive=0\nOpticum_Speed=0\n"
                       "Opticum_CheckAfterWriting=1\nOpticum_EraseCDBeforeWrite=0\n");

    const auto run = vst::test::runProcess(vst::test::binPath("vst-cli").string(),
                                           {"run", "Docs", "--home", home.data().toStdString()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The source is only 5000 bytes, far under a megabyte, so the log gives the total as 0 Mb.
    EXPECT_NE(run.output.find("Plugin: \"Burn CD (Nero Burning ROM)\". Task: \"Docs\". "
                              "Operation: burn. Result: success. Total: 0 Mb."),
              std::string::npos)
        << run.output;

    // With DTFormat=0 the archive name carries no date, which makes this fixed name possible.
    EXPECT_EQ(DiscListing(disc), (std::vector<std::string>{"Docs.zip"}));
    const auto copy = home.dir() / "extracted.zip";
    ASSERT_EQ(ExtractFromDisc(disc, "Docs.zip", copy), 0);
    EXPECT_EQ(vst::test::readFile(copy), vst::test::readFile(target / "Docs.zip"));
    EXPECT_EQ(vst::test::unzipTest(copy).exitCode, 0);
}

} // namespace
} // namespace opticum::test
