#pragma once

#include <QFile>
#include <QString>

#include <filesystem>
#include <string>

namespace vst::test {

// A path as the program's Qt interfaces take it.
inline QString qPath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// A Qt path as the file system spells it.
inline std::string nativePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

} // namespace vst::test
