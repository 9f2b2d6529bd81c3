/*
 * Prepares a reader on a temporary archive and turns its failure events into a list that tests
 * compare. Extracting and testing each open and close the reader themselves, so the archive can be
 * altered between passes.
 */
#include "ReadFixture.h"

namespace vst::test {

ReadTest::ReadTest() {
    reader.Zip64Mode = zmAuto;
    reader.FileName = archive().string();
    reader.BaseDir = (tmp / "out").string();
    // Answering with ignore lets the pass go on after a damaged entry, so one pass can gather
    // several failures.
    reader.OnProcessFileFailure = [this](TZipBaseArchiver&, const std::string& name,
                                         TZipProcessOperation, int native, int code,
                                         const std::string&, TZipAction& action) {
        failures.push_back({name, native, code});
        action = fxaIgnore;
    };
}

void ReadTest::craft(const std::vector<CraftEntry>& entries, const std::string& prefix) {
    writeCraftedZip(archive(), entries, prefix);
}

void ReadTest::openReader() {
    reader.Open(ZipOpenMode::ReadOnly);
}

void ReadTest::extractAll() {
    openReader();
    reader.ExtractMatching("*.*", 0x28BF);
    reader.Close();
}

void ReadTest::testAll() {
    openReader();
    reader.TestMatching("*.*", 0x28BF);
    reader.Close();
}

// Lists what the reader's directory holds, so the archive has to be opened first.
std::vector<std::string> ReadTest::listNames() {
    std::vector<std::string> names;
    for (const TDirItem& item : reader.Directory().Items())
        names.push_back(item.StoredName);
    return names;
}

} // namespace vst::test
