#pragma once

#include "TempDir.h"
#include "ZipArchiver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vst::test {

// A fresh folder with an engine writing out.zip in it, and readers that look at the
// archive written without going through the engine's own writer.
class ArchiveTest : public ::testing::Test {
protected:
    ArchiveTest();

    std::string archivePath() const { return (tmp / "out.zip").string(); }
    std::uint64_t archiveSize() const;
    // The directory as it stands in the file.
    TZipDirManager readBack() const;
    // An entry's data as stored: decrypted with password when encrypted, inflated.
    std::string entryData(const TDirItem& item, const std::string& password = {}) const;
    void addText(const std::string& name, const std::string& content);
    std::vector<std::string> storedNames() const;

    TempDir tmp;
    TZipArchiver zip;
};

} // namespace vst::test
