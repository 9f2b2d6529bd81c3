#include "ChainLinks.h"

#include "Process.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QString>

namespace vst {
namespace {

using test::TempDir;

// An archive whose catalog entry's comment names base, written beside and renamed over.
void writeMember(const std::filesystem::path& archive, const std::string& base) {
    const auto result = test::runProcess(
        "python3", {"-c",
                    "import os, sys, zipfile\n"
                    "with zipfile.ZipFile(sys.argv[1] + '.new', 'w') as z:\n"
                    "    z.writestr('a.txt', 'a')\n"
                    "    z.writestr('.vestary/catalog', 'c')\n"
                    "    z.getinfo('.vestary/catalog').comment = sys.argv[2].encode()\n"
                    "os.replace(sys.argv[1] + '.new', sys.argv[1])\n",
                    archive.string(), CatalogComment(base)});
    ASSERT_EQ(result.exitCode, 0) << result.output;
}

// A run reads the links more than once; an archive put in the place of another is read anew.
TEST(ChainLinks, AnArchiveReplacedUnderTheSameNameIsReadAnew) {
    TempDir dir;
    const auto archive = dir / "Docs.zip";
    const QString path = QString::fromStdString(archive.string());
    writeMember(archive, "a.zip");
    EXPECT_EQ(ReadChainBase(path), "a.zip");
    EXPECT_EQ(ReadChainBase(path), "a.zip");
    writeMember(archive, "b.zip");
    EXPECT_EQ(ReadChainBase(path), "b.zip");
    std::filesystem::remove(archive);
    EXPECT_EQ(ReadChainBase(path), std::nullopt);
}

} // namespace
} // namespace vst
