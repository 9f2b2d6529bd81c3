#pragma once

#include "PluginContract.h"
#include "PluginLibrary.h"
#include "VarList.h"

#include <QComboBox>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace opticum::test {

// The built Opticum.plu, loaded as the host loads it for one use.
class OpticumPlugin {
public:
    OpticumPlugin();

    template <typename Function> Function Export(const char* name) const {
        return library_.Find<Function>(name);
    }

    // Runs a job on the variables as a backup run does (exec, status until finished,
    // unload); false when it did not finish within a minute.
    bool RunJob(vst::TVarList& vars) const;
    // The text a text-answering export gives for the name.
    QString Save(const char* exportName, const QString& name) const;

private:
    vst::PluginLibrary library_;
};

// Makes a QApplication for page tests, once per test program.
void EnsureWidgetsApp();

// Writes $XDG_CONFIG_HOME/vestary/burner.ini with these [Drives] entries, keys 0, 1, ...
void WriteBurnerIni(const std::vector<std::string>& entries);

// The names in the root folder of a disc image's newest session, read by xorriso.
std::vector<std::string> DiscListing(const std::filesystem::path& image);
// The number of sessions on a disc image, read by xorriso.
int SessionCount(const std::filesystem::path& image);
// Copies a file of the disc's root folder out with xorriso; its exit code.
int ExtractFromDisc(const std::filesystem::path& image, const std::string& name,
                    const std::filesystem::path& target);

// The texts of a drop-down list's items, in order.
QStringList ComboItems(const QComboBox* list);

} // namespace opticum::test
