/*
 * Gives the plugin tests their common tools: loading Opticum.plu and calling its exports,
 * preparing the Qt application and burner.ini, and looking into disc images. The image helpers
 * start xorriso as a separate process, so a burnt disc is judged by another program than the
 * plugin.
 */
#include "OpticumTestSupport.h"

#include "Process.h"

#include <QApplication>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace opticum::test {
namespace {

// With -abort_on NEVER xorriso goes on to the later commands after a problem. The exit code is
// dropped here, so callers judge by the text.
std::string xorrisoReport(const std::filesystem::path& image,
                          const std::vector<std::string>& commands) {
    std::vector<std::string> args = {"-abort_on", "NEVER", "-indev", "stdio:" + image.string()};
    args.insert(args.end(), commands.begin(), commands.end());
    return vst::test::runProcess("xorriso", args).output;
}

} // namespace

OpticumPlugin::OpticumPlugin()
    : library_(QString::fromStdString(vst::test::binPath("Opticum.plu").string())) {
    // Throwing here stops a test before it looks up exports in a library that is not there.
    if (!library_)
        throw std::runtime_error("Opticum.plu does not load");
}

bool OpticumPlugin::RunJob(vst::TVarList& vars) const {
    auto* shared = reinterpret_cast<VstVarList*>(&vars);
    Export<VstPluginInitFn>("PluginInit")(nullptr);
    void* job = Export<VstPluginExecFn>("PluginExec")(shared, nullptr);
    const auto status = Export<VstPluginStatusFn>("PluginStatus");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    bool finished = false;
    while (!(finished = status(job)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // A job that ran out of time is not unloaded; the caller learns of it from the false result.
    if (finished)
        Export<VstPluginUnLoadFn>("PluginUnLoad")(job);
    return finished;
}

QString OpticumPlugin::Save(const char* exportName, const QString& name) const {
    BSTR text = vst::ToBstr(name);
    // Starts as null and is filled in by the export. The answer then belongs to this function,
    // which frees it along with the name.
    BSTR value = nullptr;
    Export<VstPluginEditorSaveFn>(exportName)(text, &value);
    const QString result = vst::FromBstr(value);
    BstrFree(text);
    BstrFree(value);
    return result;
}

void EnsureWidgetsApp() {
    if (QApplication::instance())
        return;
    // QApplication keeps referring to argc and argv for as long as it lives, so they must outlast
    // this call. The application itself is never deleted.
    static int argc = 1;
    static char name[] = "vst-test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

void WriteBurnerIni(const std::vector<std::string>& entries) {
    const std::filesystem::path folder =
        std::filesystem::path(qgetenv("XDG_CONFIG_HOME").toStdString()) / "vestary";
    std::filesystem::create_directories(folder);
    // Opening the stream empties an existing file, so a second call replaces the earlier entries.
    // XDG_CONFIG_HOME must be set by then, as the folder is built from it.
    std::ofstream ini(folder / "burner.ini");
    ini << "[Drives]\n";
    for (std::size_t i = 0; i < entries.size(); ++i)
        ini << i << '=' << entries[i] << '\n';
}

std::vector<std::string> DiscListing(const std::filesystem::path& image) {
    std::istringstream lines(xorrisoReport(image, {"-ls", "/"}));
    // The listing puts each name in single quotes on a line of its own; other lines of the report
    // are passed over.
    static const std::regex quoted("^'(.*)'$");
    std::vector<std::string> names;
    std::smatch match;
    for (std::string line; std::getline(lines, line);)
        if (std::regex_match(line, match, quoted))
            names.push_back(match[1]);
    return names;
}

int SessionCount(const std::filesystem::path& image) {
    const std::string report = xorrisoReport(image, {"-toc"});
    static const std::regex summary("Media summary: (\\d+) session");
    std::smatch match;
    // -1 means the report had no summary line, which keeps an unreadable image apart from a count.
    return std::regex_search(report, match, summary) ? std::stoi(match[1]) : -1;
}

int ExtractFromDisc(const std::filesystem::path& image, const std::string& name,
                    const std::filesystem::path& target) {
    // -osirrox on has to come before -extract, because xorriso does not copy files out to the disk
    // without it.
    return vst::test::runProcess("xorriso", {"-osirrox", "on", "-indev", "stdio:" + image.string(),
                                             "-extract", "/" + name, target.string()})
        .exitCode;
}

QStringList ComboItems(const QComboBox* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

} // namespace opticum::test
