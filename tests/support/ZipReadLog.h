#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vst::test {

// How a logged reading run is driven.
struct ReadRunScript {
    unsigned threads = 1;
    // ReadingThreadBytes: 0 lets the threads read even small archives and hands them every
    // entry; 1 keeps the threads, and a test decodes its small entries on its own thread.
    std::uint64_t threadBytes = 0;
    std::string password;
    // OnPassword answers these in turn, then skips the entry.
    std::vector<std::string> passwordAnswers;
    // OnConfirmProcessFile passes over entries whose name holds this (empty: none).
    std::string passOver;
    // The first failure is answered with Retry, the others with Ignore.
    bool retryFirstFailure = false;
    // Cancel is set in each OnFileProgress call past 0 % for an entry whose name ends with
    // this (empty: never): inside a multi-chunk entry, else at its end.
    std::string cancelIn;
};

// Opens the archive and runs TestMatching, then ExtractMatching into target, logging what a
// user of the engine sees as text lines in order: every event with its arguments, each
// failure with its native error and message, an exception that ends the open or a run,
// and then every file, link and folder left below target (mode, size, CRC-32 of the data
// or the link's target). A handler called on any thread but the caller's fails the test.
std::vector<std::string> LogTestAndExtract(const std::filesystem::path& archive,
                                           const std::filesystem::path& target,
                                           const ReadRunScript& script);

} // namespace vst::test
