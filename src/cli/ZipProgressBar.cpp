/*
 * Draws a progress line on standard error by rewriting it in place after a carriage return. File
 * and percent updates store their value and ask for a redraw, which may be skipped when the last
 * one was too recent.
 */
#include "ZipProgressBar.h"

#include "Utf8Text.h"

#include <cstdio>
#include <unistd.h>

namespace vst::cli {
namespace {

constexpr int kBarWidth = 30;
constexpr std::size_t kNameWidth = 40;

} // namespace

ZipProgressBar::ZipProgressBar() : enabled_(::isatty(STDERR_FILENO) == 1) {}

ZipProgressBar::~ZipProgressBar() {
    // Updates skipped by the time limit may have left an old state on screen, so the last one is
    // forced out before the newline.
    if (drawn_) {
        draw(true);
        std::fputc('\n', stderr);
    }
}

void ZipProgressBar::SetFile(const std::string& name) {
    file_ = PrintableText(name);
    draw(false);
}

void ZipProgressBar::SetPercent(double percent) {
    percent_ = percent;
    draw(false);
}

void ZipProgressBar::Clear() {
    if (!drawn_)
        return;
    // Blanks 30 + 40 + 10 = 80 columns, which covers the 78 that draw fills; keep this sum in step
    // with its format.
    std::fprintf(stderr, "\r%*s\r", kBarWidth + static_cast<int>(kNameWidth) + 10, "");
    drawn_ = false;
}

void ZipProgressBar::draw(bool force) {
    if (!enabled_)
        return;
    const auto now = std::chrono::steady_clock::now();
    // Clear resets drawn_, so the first update after a message is drawn at once.
    if (!force && drawn_ && now - last_ < std::chrono::milliseconds(100))
        return;
    last_ = now;
    // 50 percent gives 15 of 30 marks. The resize below pads with spaces and also cuts a bar from
    // a percent above 100.
    const int filled = static_cast<int>(percent_ / 100 * kBarWidth);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(kBarWidth, ' ');
    // A long name keeps its end: "..." and the last 37 bytes make 40.
    std::string name =
        file_.size() > kNameWidth ? "..." + file_.substr(file_.size() - kNameWidth + 3) : file_;
    std::fprintf(stderr, "\r[%s] %3d%% %-*s", bar.c_str(), static_cast<int>(percent_),
                 static_cast<int>(kNameWidth), name.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

} // namespace vst::cli
