/*
 * Checks that a backup catalog survives the trip to text and back, and that damaged text is
 * refused. Catalogs built in memory go through SerializeCatalog, and ParseCatalog must return an
 * equal one or throw CatalogError. The last test puts the same text into real zip files and reads
 * it with ReadCatalog, where an archive without the entry gives nullopt rather than an error.
 */
#include "Catalog.h"

#include "Process.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>

namespace vst {
namespace {

using test::TempDir;

// The values sit where a careless format would break: tabs, newlines and backslashes in names, a
// size of 2^40, a time too large for a double to hold exactly, and a negative one. The modes cover
// a folder, regular files and a symbolic link. The refusal test edits the text of this very
// catalog, so a change here can break its replacements.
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
    // Each holder is listed once and in sorted order, although the later archive comes first among
    // the files; the two files with an empty holder add nothing.
    EXPECT_EQ(catalog.Holders(), (std::vector<std::string>{"Docs 2026-12-15-02-00-00.zip",
                                                           "Docs 2026-12-16-02-00-00.zip"}));
    Catalog empty;
    EXPECT_EQ(ParseCatalog(SerializeCatalog(empty)), empty);
}

TEST(CatalogText, RefusesWhatIsNotACatalog) {
    const std::string good = SerializeCatalog(incrementalWithAwkwardNames());
    // Changes the first match only. If from is not in the text, find gives npos and replace throws
    // std::out_of_range, so a changed format cannot turn a case into a silent pass.
    const auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // A full backup must not name a base and an incremental one must; writing either is accepted,
    // and only reading refuses it.
    const std::string fullWithBase = SerializeCatalog(Catalog{BackupKind::Full, 1, "a.zip", {}});
    const std::string incrementalWithoutBase =
        SerializeCatalog(Catalog{BackupKind::Incremental, 1, "", {}});
    // Each text breaks one rule. Counts must match what follows, and a holder number of 3 points
    // past the two listed. The first path, home/ann/Docs/, has 14 bytes, so the next cannot share
    // 15. Sizes cannot be negative, modes are octal and so have no digit 9, and \q is no known
    // escape.
    for (const std::string& bad : {
             std::string(),
             replaced("vestary-catalog 2", "vestary-catalog 1"),
             replaced("holders 2", "holders 3"),
             replaced("holders 2", "holders 1"),
             replaced("\t0\t\n", "\t3\t\n"),
             replaced("\n14\ttab", "\n15\ttab"),
             replaced("\n14\ttab", "\n99\ttab"),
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

// Each path is stored as the bytes it shares with the path before it and the rest.
TEST(CatalogText, FrontCodingKeepsEveryPathWhole) {
    Catalog catalog;
    catalog.Files = {
        {"a/b/c.txt", 1, 1, 0100644, 1, "", ""},
        // Shares nothing with the path before it.
        {"z/y.txt", 1, 1, 0100644, 2, "", ""},
        // Shares all but its last byte; then a path that is the one before plus a byte.
        {"z/y.txu", 1, 1, 0100644, 3, "", ""},
        {"z/y.txuv", 1, 1, 0100644, 4, "", ""},
        // A prefix of the path before it.
        {"z/y", 1, 1, 0100644, 5, "", ""},
        // "\xc3\xa9" and "\xc3\xa8" share the first byte of a two-byte character.
        {"z/\xc3\xa9t\xc3\xa9", 1, 1, 0100644, 6, "", ""},
        {"z/\xc3\xa8", 1, 1, 0100644, 7, "", ""},
        {"z/\xc3\xa8\xe2\x82\xac\t\\", 1, 1, 0100644, 8, "", ""},
        {"z/\xc3\xa8\xe2\x82\xad", 1, 1, 0100644, 9, "", ""},
        {"/", 0, 1, 040755, 10, "", ""},
    };
    const std::string text = SerializeCatalog(catalog);
    EXPECT_EQ(ParseCatalog(text), catalog);
    // The round trip alone would also pass with whole paths stored, so the records are looked up
    // too. After z/y.txt, z/y.txu becomes 6 and "u". Sharing is counted in bytes and may split a
    // character, as in the record with 3 and the lone byte a8.
    for (const char* record : {"\n0\ta/b/c.txt\t", "\n0\tz/y.txt\t", "\n6\tu\t", "\n7\tv\t",
                               "\n3\t\t", "\n2\t\xc3\xa9t\xc3\xa9\t", "\n3\t\xa8\t",
                               "\n4\t\xe2\x82\xac\\t\\\\\t", "\n6\t\xad\t", "\n0\t/\t"})
        EXPECT_NE(text.find(record), std::string::npos) << record;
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
    // A failed ASSERT returns from this helper only; the calling test goes on.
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
    // The header is right but the text ends after the kind line.
    writeZip(damaged, "vestary-catalog 2\nkind full\n");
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
