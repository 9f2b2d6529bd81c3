/*
 * Runs a test pass and an extraction over one archive and turns what happens into lines of text,
 * so runs with different thread settings can be compared. RunLogger hooks the archiver's
 * callbacks, writes down their arguments and answers them from the script. After the archiver is
 * closed, a listing of the extracted tree is added to the same log.
 */
#include "ZipReadLog.h"

#include "ZipArchiver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

namespace vst::test {
namespace {

namespace fs = std::filesystem;

std::string percent(double value) {
    // Two decimals hide differences in progress smaller than the log needs to tell apart.
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// Size and checksum stand for the content, which keeps log lines short; the whole file is read
// into memory first.
std::string crcOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string data{std::istreambuf_iterator<char>(in), {}};
    const uLong crc =
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    return std::to_string(data.size()) + " bytes crc " + std::to_string(crc);
}

// Every file, link and folder below target, sorted, with what the run gave it.
std::vector<std::string> listTree(const fs::path& target) {
    std::vector<std::string> lines;
    std::error_code ec;
    // A target that does not exist sets ec and yields an empty list. Directory order is
    // unspecified, hence the sort at the end.
    for (auto it = fs::recursive_directory_iterator(target, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path& path = it->path();
        const std::string name = fs::relative(path, target).string();
        // lstat describes a link itself; stat would follow it and report the target's type and
        // mode.
        struct stat st {};
        ::lstat(path.c_str(), &st);
        // The mode is printed in decimal, so 0644 appears as 420.
        const std::string mode = std::to_string(st.st_mode & 07777);
        if (S_ISLNK(st.st_mode))
            lines.push_back("link " + name + " -> " + fs::read_symlink(path).string());
        else if (S_ISDIR(st.st_mode))
            lines.push_back("folder " + name + " " + mode);
        else
            lines.push_back("file " + name + " " + mode + " " + crcOf(path));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Records callbacks and plays the scripted user. Its counters run on from the test pass into the
// extraction, so answers used in the first are gone in the second.
class RunLogger {
public:
    // The callbacks capture this and the script is held by reference, so the logger must stay in
    // place, and both must live, for as long as the archiver can call back.
    RunLogger(TZipArchiver& zip, const ReadRunScript& script) : script_(script) {
        zip.OnConfirmProcessFile = [this](TZipBaseArchiver&, const std::string& name,
                                          TZipProcessOperation op, bool& confirm) {
            add("confirm " + name + " " + std::to_string(op));
            // An empty passOver confirms all names; otherwise a name that contains it anywhere is
            // declined.
            confirm = script_.passOver.empty() || name.find(script_.passOver) == std::string::npos;
        };
        zip.OnFileProgress = [this](TZipBaseArchiver&, const std::string& name, double progress,
                                    TZipProcessOperation op, TZipProgressPhase phase,
                                    bool& cancel) {
            add("file " + name + " " + percent(progress) + " " + std::to_string(op) + " " +
                std::to_string(phase));
            // Cancelling waits for progress above 0, so the entry has begun and a first report of
            // 0 does not stop it.
            cancel = !script_.cancelIn.empty() && name.ends_with(script_.cancelIn) && progress > 0;
        };
        zip.OnOverallProgress = [this](TZipBaseArchiver&, double progress, TZipProcessOperation op,
                                       TZipProgressPhase phase, bool&) {
            add("overall " + percent(progress) + " " + std::to_string(op) + " " +
                std::to_string(phase));
        };
        zip.OnProcessFileFailure = [this](TZipBaseArchiver&, const std::string& name,
                                          TZipProcessOperation op, int native, int code,
                                          const std::string& message, TZipAction& action) {
            add("failure " + name + " " + std::to_string(op) + " " + std::to_string(native) + " " +
                std::to_string(code) + " " + message);
            // The count goes up only when retrying is on, and just the first failure of the whole
            // run is retried; later ones are ignored, so a lasting fault cannot loop.
            action = script_.retryFirstFailure && failures_++ == 0 ? fxaRetry : fxaIgnore;
        };
        zip.OnPassword = [this](TZipBaseArchiver&, const std::string& name, std::string& password,
                                bool& skip) {
            // The line shows the password passed in, before a scripted answer replaces it.
            add("password " + name + " " + password);
            // With two answers, the third request finds answers_ at 2 and skips the entry.
            skip = answers_ == script_.passwordAnswers.size();
            if (!skip)
                password = script_.passwordAnswers[answers_++];
        };
        zip.OnExtractFile = [this](TZipBaseArchiver&, std::string& name, std::uint32_t& attributes,
                                   const std::string&) {
            add("extract " + name + " " + std::to_string(attributes));
        };
    }

    void add(const std::string& line) {
        // Callbacks must arrive on the thread that built the logger, even when workers do the
        // reading. EXPECT_EQ marks the test as failed but lets the run go on, with the line named
        // in the message.
        EXPECT_EQ(std::this_thread::get_id(), caller_) << line;
        lines.push_back(line);
    }

    std::vector<std::string> lines;

private:
    const ReadRunScript& script_;
    // Taken when the logger is built, so build it on the thread that will call the archiver.
    const std::thread::id caller_ = std::this_thread::get_id();
    int failures_ = 0;
    std::size_t answers_ = 0;
};

} // namespace

std::vector<std::string> LogTestAndExtract(const fs::path& archive, const fs::path& target,
                                           const ReadRunScript& script) {
    TZipArchiver zip;
    zip.Zip64Mode = zmAuto;
    zip.FileName = archive.string();
    zip.BaseDir = target.string();
    zip.Password = script.password;
    zip.ReadingThreads = script.threads;
    // The pool reads even small archives: what it replays is what is compared.
    zip.ReadingThreadBytes = script.threadBytes;
    RunLogger log(zip, script);
    // An exception becomes a log line, so failing runs can be compared too. If the test pass
    // throws, the extraction does not run.
    try {
        zip.Open(ZipOpenMode::ReadOnly);
        zip.TestMatching("*.*", 0x28BF);
        // Reading the password back after each pass shows which one the archiver holds by then.
        log.add("tested, password " + zip.Password);
        zip.ExtractMatching("*.*", 0x28BF);
        log.add("extracted, password " + zip.Password);
    } catch (const std::exception& e) {
        log.add(std::string("raised ") + e.what());
    }
    zip.Close();
    // The tree is listed after Close and also after an exception, so partly extracted output is
    // part of the comparison.
    for (const std::string& line : listTree(target))
        log.lines.push_back(line);
    return log.lines;
}

} // namespace vst::test
