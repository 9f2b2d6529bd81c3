/*
 * Moves plug-in parameters between a task's variables and its file. Loading adds the file's
 * entries as non-system variables and then converts the old one-line mail text, which can itself
 * save the file; saving walks the variables and skips the system ones. Multi-line values pass
 * through a string list on both ways.
 */
#include "TaskPluginParams.h"

#include "IniFile.h"
#include "IniStringList.h"
#include "Task.h"

#include <QRegularExpression>

namespace vst {
namespace {

const char* const pluginsSection = "Plugins";

bool isMultiLine(const QString& name) {
    return name.startsWith(u'L');
}

QString linesSection(const QString& name) {
    return QStringLiteral("Plugins_") + name;
}

QString readMultiLine(const IniFile& ini, const QString& name) {
    TIniStringList lines;
    lines.LoadFromIni(ini, linesSection(name));
    QString value;
    // Every line gets a break, the last one too; splitLines drops the empty piece this leaves, so
    // the lines survive a load and a save unchanged.
    for (const QString& line : lines)
        value += line + QStringLiteral("\r\n");
    return value;
}

// A break at the very end ends the last line rather than starting an empty one.
TIniStringList splitLines(const QString& value) {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    // "a\r\nb\r\n" gives "a", "b" and an empty piece that is removed. An empty value gives one
    // empty piece, hence no lines.
    QStringList lines = value.split(lineBreak);
    if (lines.last().isEmpty())
        lines.removeLast();
    return TIniStringList(lines);
}

} // namespace

void LoadPluginParams(TTask& task, IniFile& ini) {
    for (const auto& [key, value] : ini.Entries(pluginsSection)) {
        const QString name = QString::fromStdString(key);
        const QString text =
            isMultiLine(name) ? readMultiLine(ini, name) : QString::fromStdString(value);
        task.Vars.AddVar(name, text, false, false);
    }
    MoveLegacyMailMessage(task, ini);
}

void SavePluginParams(const TTask& task, IniFile& ini) {
    for (int i = 0; i < task.Vars.Count(); ++i) {
        if (task.Vars.At(i)->isSystem)
            continue;
        const QString name = task.Vars.NameAt(i);
        const std::string key = name.toStdString();
        if (isMultiLine(name)) {
            // The key only announces the name: LoadPluginParams ignores its value and reads the
            // lines section.
            ini.WriteString(pluginsSection, key, key);
            splitLines(task.Vars.ValueAt(i)).SaveToIni(ini, linesSection(name));
        } else {
            ini.WriteString(pluginsSection, key, task.Vars.ValueAt(i).toStdString());
        }
    }
}

void MoveLegacyMailMessage(TTask& task, IniFile& ini) {
    const std::string legacyKey = "ToMail_Message";
    const std::string message = ini.ReadString(pluginsSection, legacyKey);
    if (message.empty())
        return;
    task.Vars.AddVar(QStringLiteral("L_ToMail_Message"), QString::fromStdString(message), false,
                     false);
    // The save comes before the delete because LoadPluginParams has already added the old key as a
    // variable, which the save writes out again.
    SavePluginParams(task, ini);
    ini.DeleteKey(pluginsSection, legacyKey);
    ini.Save();
}

} // namespace vst
