#include "Process.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace vst::test {
namespace {

// 100,000 tiny stored entries, made by Python, the end record cut off so that repair
// scans: the work grows with the archive, with one directory and one flush at the end.
const char* const kMaker = R"(import io, sys, zipfile
buf = io.BytesIO()
with zipfile.ZipFile(buf, "w", zipfile.ZIP_STORED) as z:
    for i in range(100000):
        z.writestr("d%03d/f%06d.txt" % (i // 1000, i), b"x%d" % i)
data = buf.getvalue()
open(sys.argv[1], "wb").write(data[:data.rfind(b"PK\x05\x06")])
)";

TEST(CliRepairLargeTest, AHundredThousandEntriesAreRepairedWhole) {
    TempDir tmp;
    const std::string damaged = (tmp / "many.zip").string();
    ASSERT_EQ(runProcess("python3", {"-c", kMaker, damaged}).exitCode, 0);
    const std::string repaired = (tmp / "repaired.zip").string();
    const ProcessResult r =
        runProcess(binPath("vst-cli").string(), {"zip", "repair", damaged, repaired});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const ProcessResult count = runProcess(
        "python3",
        {"-c",
         "import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); print(len(z.namelist())); "
         "assert z.testzip() is None",
         repaired});
    ASSERT_EQ(count.exitCode, 0) << count.output;
    EXPECT_EQ(count.output, "100000\n");
}

} // namespace
} // namespace vst::test
