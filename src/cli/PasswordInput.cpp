#include "PasswordInput.h"

#include <QFile>

#include <cstdio>
#include <iostream>
#include <termios.h>
#include <unistd.h>

namespace vst::cli {
namespace {

std::string withoutLineEnd(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

} // namespace

std::optional<std::string> ReadPasswordFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return withoutLineEnd(file.readLine().toStdString());
}

std::string AskPasswordOnTerminal(const QString& prompt) {
    const bool terminal = ::isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        std::fprintf(stderr, "%s: ", qPrintable(prompt));
        std::fflush(stderr);
        ::tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    return withoutLineEnd(line);
}

std::optional<std::string> PasswordFromFileOrTerminal(const std::optional<QString>& file,
                                                      const QString& prompt) {
    if (file)
        return ReadPasswordFile(*file);
    return AskPasswordOnTerminal(prompt);
}

} // namespace vst::cli
