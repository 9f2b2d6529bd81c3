#pragma once

#include <chrono>
#include <string>

namespace vst::cli {

// A one-line progress bar on standard error, drawn only when that is a terminal and at
// most ten times a second.
class ZipProgressBar {
public:
    ZipProgressBar();
    ~ZipProgressBar();
    void SetFile(const std::string& name);
    void SetPercent(double percent);
    // Clears the bar so that a message can be printed on a line of its own.
    void Clear();

private:
    void draw(bool force);
    bool enabled_;
    bool drawn_ = false;
    std::string file_;
    double percent_ = 0;
    std::chrono::steady_clock::time_point last_{};
};

} // namespace vst::cli
