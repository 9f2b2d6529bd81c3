#pragma once

#include "TempDir.h"
#include "ZipArchiver.h"
#include "ZipCraft.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vst::test {

// One failure event as the engine reported it.
struct Failure {
    std::string name;
    int nativeError = 0;
    int errorCode = 0;
};

// A temporary folder, a reader engine on tmp/in.zip, and the failures it reports.
class ReadTest : public ::testing::Test {
protected:
    ReadTest();

    std::filesystem::path archive() const { return tmp / "in.zip"; }
    void craft(const std::vector<CraftEntry>& entries, const std::string& prefix = {});
    // Opens archive() read-only in the reader.
    void openReader();
    // Extracts everything below tmp/out (the base folder) and closes.
    void extractAll();
    void testAll();
    std::vector<std::string> listNames();

    TempDir tmp;
    TZipArchiver reader;
    std::vector<Failure> failures;
};

// The entries of the hand-made fixtures that tests/fixtures/make_damaged_zips.py writes.
inline const std::vector<std::string> kDocsEntries = {"docs/", "docs/a.txt", "docs/b.txt",
                                                      "docs/c.txt"};

} // namespace vst::test
