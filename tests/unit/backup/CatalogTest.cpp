#include "Catalog.h"

#include "Process.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>

namespace vst {
namespace {

using test::TempDir;

Catalog incrementalWithAwkwardNames() {
    Catalog catalog;
    catalog.Kind = BackupKind::Incremental;
    catalog.RunTime = 1796000000;
    catalog.Base = "Docs 2026-12-16-02-00-00.zip";
    catalog.Files = {
        {"home/ann/Docs/", 0, 1796000000123456789, 040755, 12, "", "Docs 2026-12-16-02-00-00.zip"},
        {"home/ann/Docs/tab\there and\nnewline\\back.txt", 42, -5, 0100644, 13, "", ""},
        {"home/ann/Docs/\xc3\xa9t\xc3\xa9.odt", 1ull << 40, 7, 0100600, 14, "",
         "Docs 2026-12-15-02-00-00.zip"},
        {"home/ann/Docs/link", 9, 8, 0120777, 15, "../elsewhere\twith tab", ""},
    };
    return catalog;
}

TEST(CatalogText, RoundTripsEveryField) {
    const Catalog catalog = incrementalWithAwkwardNames();
    const std::string text = SerializeCatalog(catalog);
    EXPECT_EQ(ParseCatalog(text), catalog);
    EXPECT_EQ(catalog.Holders(), (std::vector<std::string>{"Docs 2026-12-15-02-00-00.zip",
                                                           "Docs 2026-12-16-02-00-00.zip"}));
    Catalog empty;
    EXPECT_EQ(ParseCatalog(SerializeCatalog(empty)), empty);
}

TEST(CatalogText, RefusesWhatIsNotACatalog) {
    const std::string good = SerializeCatalog(incrementalWithAwkwardNames());
    const auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string fullWithBase = SerializeCatalog(Catalog{BackupKind::Full, 1, "a.zip", {}});
    const std::string incrementalWithoutBase =
        SerializeCatalog(Catalog{BackupKind::Incremental, 1, "", {}});
    for (const std::string& bad : {
             std::string(),
             replaced("vestary-catalog 1", "vestary-catalog 2"),
             replaced("kind incremental", "kind weekly"),
             replaced("time 1796000000", "time soon"),
             replaced("files 4", "files 5"),
             replaced("files 4", "files 3"),
             replaced("\t42\t", "\t-42\t"),
             replaced("\t100644\t", "\t9\t"),
             replaced("newline\\\\back", "newline\\qback"),
             good.substr(0, good.size() - 20),
             fullWithBase,
             incrementalWithoutBase,
         })
        EXPECT_THROW(ParseCatalog(bad), CatalogError) << bad;
}

// The catalog is an ordinary entry: an archive written by any tool carries it.
void writeZip(const std::filesystem::path& archive, const std::string& catalogText) {
    const auto result = test::runProcess(
        "python3", {"-c",
                    "import sys, zipfile\n"
                    "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                    "    z.writestr('home/ann/a.txt', 'a')\n"
                    "    if sys.argv[2] != '-': z.writestr('.vestary/catalog', sys.argv[2])\n",
                    archive.string(), catalogText});
    ASSERT_EQ(result.exitCode, 0) << result.output;
}

TEST(CatalogInArchive, IsReadFromItsEntryAndAbsentFromOtherArchives) {
    TempDir dir;
    const Catalog catalog = incrementalWithAwkwardNames();
    const auto withCatalog = dir / "with.zip";
    const auto without = dir / "without.zip";
    const auto damaged = dir / "damaged.zip";
    writeZip(withCatalog, SerializeCatalog(catalog));
    writeZip(without, "-");
    writeZip(damaged, "vestary-catalog 1\nkind full\n");
    const auto path = [](const std::filesystem::path& file) {
        return QString::fromStdString(file.string());
    };
    EXPECT_EQ(ReadCatalog(path(withCatalog), {}), catalog);
    EXPECT_EQ(ReadCatalog(path(without), {}), std::nullopt);
    EXPECT_THROW(ReadCatalog(path(damaged), {}), CatalogError);
    EXPECT_THROW(ReadCatalog(path(dir / "missing.zip"), {}), CatalogError);
}

} // namespace
} // namespace vst
