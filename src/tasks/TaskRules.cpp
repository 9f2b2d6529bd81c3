/*
 * Checks a task's name, title, folders and archive naming, and gives back either a message or
 * nullopt. Most checks only look at their arguments or at the disk; PrepareBackupFolder may also
 * create a folder. The clash check compares the values it is given with the other task files as
 * they are stored, first by folder and then by name mask. RunProblem reuses the title rule, so a
 * title edited by hand in the file meets it too.
 */
#include "TaskRules.h"

#include "ArchiveNaming.h"
#include "Expand.h"
#include "IniFile.h"
#include "IniStringList.h"
#include "NewTaskDefaults.h"
#include "Paths.h"
#include "PrivateFolder.h"
#include "Task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace vst {
namespace {

// The characters tested; kForbiddenList shows the same nine in the message, so a change belongs in
// both.
const QString kForbiddenCharacters = QStringLiteral("/\\*?|:\"<>");
const QString kForbiddenList = QStringLiteral("/,\\,*,?,|,:,\",<,>");

bool hasForbiddenCharacter(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return kForbiddenCharacters.contains(c); });
}

bool hasControlCharacter(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

// The rules names and titles share; what is "name" or "title" in the texts.
std::optional<QString> textProblem(const QString& text, const QString& what) {
    if (hasForbiddenCharacter(text))
        return QStringLiteral("A task %1 cannot contain the following characteres: %2!")
            .arg(what, kForbiddenList);
    if (hasControlCharacter(text))
        return QStringLiteral(
                   "A task %1 cannot contain a line break, a tab or another control character!")
            .arg(what);
    // Counted in UTF-8 bytes, not characters: 150 letters "é" take 300 bytes and are refused,
    // while 200 plain ASCII letters just fit.
    if (const qsizetype bytes = text.toUtf8().size(); bytes > kMaxTaskNameBytes)
        return QStringLiteral("The task %1 is too long: %2 bytes, at most %3!")
            .arg(what)
            .arg(bytes)
            .arg(kMaxTaskNameBytes);
    return std::nullopt;
}

QStringList taskFileNames() {
    return QDir(TasksFolder()).entryList({QStringLiteral("*.ini")}, QDir::Files | QDir::Hidden);
}

// One folder however it is written: the real path when it exists.
QString folderKey(const QString& folder) {
    const QFileInfo info(QDir::cleanPath(folder.trimmed()));
    // Resolves symbolic links, so two routes to one folder give one key. It is empty for a folder
    // that does not exist; the cleaned absolute path then serves, and "/a/b/" and "/a/./b" still
    // compare equal.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// The folders a task writes archives into: its backup directory and its "Send to" entries,
// each as folderKey gives it.
QStringList archiveFolders(const QString& backupFolder, const QStringList& sendTo) {
    QStringList folders;
    for (const QString& entry : QStringList{backupFolder} + sendTo) {
        const QString expanded = EnvExpand(entry);
        // Blank entries must not get a key: two tasks with a blank entry each would then seem to
        // share a folder.
        if (!expanded.trimmed().isEmpty())
            folders << folderKey(expanded);
    }
    return folders;
}

// Some file name matches both masks ("?" stands for any one character, case ignored).
bool masksOverlap(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] == u'?' || b[i] == u'?')
            continue;
        if (a[i].toCaseFolded() != b[i].toCaseFolded())
            return false;
    }
    return true;
}

bool isWritableFolder(const QString& folder) {
    // Making a file in a folder needs both the write and the search permission on it.
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

} // namespace

std::optional<QString> ChainNamingProblem(int mode, int dtFormat) {
    constexpr int firstWithMinutes = 6;
    constexpr int lastFormat = 9;
    // Mode 0 passes with any format. Mode 1 is refused with format 5, accepted with 6 to 9 and
    // refused again with 10.
    if ((mode != 1 && mode != 2) || (dtFormat >= firstWithMinutes && dtFormat <= lastFormat))
        return std::nullopt;
    return QStringLiteral("Incremental and differential backups need an archive name of their "
                          "own for every run: choose a date format with minutes or seconds, "
                          "such as \"YYYY-MM-DD-HH-MM-SS\".");
}

std::optional<QString> TaskNameProblem(const QString& name) {
    if (name.isEmpty())
        return QStringLiteral("The task name cannot be empty!");
    // Neither holds a forbidden character, so textProblem would let them through.
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("A task name cannot be \".\" or \"..\"!");
    return textProblem(name, QStringLiteral("name"));
}

std::optional<QString> TaskTitleProblem(const QString& title) {
    return textProblem(title, QStringLiteral("title"));
}

bool TaskNameTaken(const QString& name) {
    const QStringList files = taskFileNames();
    return std::any_of(files.begin(), files.end(), [&name](const QString& file) {
        // Only the last suffix is cut off: "a.b.ini" holds the name "a.b".
        return QFileInfo(file).completeBaseName().compare(name, Qt::CaseInsensitive) == 0;
    });
}

// Works out this task's folders and mask once, then reads each other task file and stops at the
// first one that shares both a folder and a possible name. It sees what is stored on disk, not
// changes still unsaved in memory.
std::optional<QString> ArchiveNameClash(const QString& ownName, const QString& title, int dtFormat,
                                        const QString& backupFolder, const QStringList& sendTo) {
    const QStringList folders = archiveFolders(backupFolder, sendTo);
    const QString mask = ArchiveMask(title, dtFormat);
    for (const QString& file : taskFileNames()) {
        const QString other = QFileInfo(file).completeBaseName();
        if (other.compare(ownName, Qt::CaseInsensitive) == 0)
            continue;
        const IniFile ini((TasksFolder() + u'/' + file).toStdString());
        TIniStringList otherSendTo;
        otherSendTo.LoadFromIni(ini, QStringLiteral("CopyTo"));
        const QStringList otherFolders = archiveFolders(
            QString::fromStdString(ini.ReadString("Parameters", "TargetPath")), otherSendTo);
        // Points at the first of this task's own folders that the other task also uses; the
        // message quotes that folder in its folderKey form.
        const auto shared = std::find_first_of(folders.begin(), folders.end(), otherFolders.begin(),
                                               otherFolders.end());
        if (shared == folders.end())
            continue;
        // A missing DTFormat counts as 1, the default of TTask::DTFormat.
        const QString otherMask =
            ArchiveMask(QString::fromStdString(ini.ReadString("Parameters", "ArcName")),
                        static_cast<int>(ini.ReadInt("Parameters", "DTFormat", 1)));
        if (masksOverlap(mask, otherMask))
            return QStringLiteral("The task \"%1\" already keeps its archives (%2) in \"%3\": "
                                  "two tasks cannot share an archive name in one folder. "
                                  "Choose another title or another folder!")
                .arg(other, otherMask, *shared);
    }
    return std::nullopt;
}

bool IsProposedBackupFolder(const QString& folder) {
    const QString clean = QDir::cleanPath(folder.trimmed());
    // Only a direct child of the root qualifies: with root "/d/Archives", "/d/Archives/x" does and
    // "/d/Archives/x/y" does not.
    return QFileInfo(clean).absolutePath() == QDir::cleanPath(ProposedFoldersRoot());
}

std::optional<QString> PrepareBackupFolder(const QString& folder) {
    const QString trimmed = folder.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("no backup directory is given");
    const QString path = QDir::cleanPath(QFileInfo(trimmed).absoluteFilePath());
    const QFileInfo info(path);
    if (info.exists() && !info.isDir())
        return QStringLiteral("'%1' is not a folder").arg(path);
    if (!info.exists()) {
        // A mistyped parent must not grow a tree of folders; the program's own place may.
        const bool parentExists = QFileInfo(info.absolutePath()).isDir();
        if (!parentExists && !IsProposedBackupFolder(path))
            return QStringLiteral("more than one level of '%1' is missing").arg(path);
        if (!MakePrivateFolder(path))
            return QStringLiteral("'%1' cannot be made: %2")
                .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    // Reached by existing and newly made folders alike.
    if (!isWritableFolder(path))
        return QStringLiteral("'%1' cannot be written to").arg(path);
    return std::nullopt;
}

std::optional<QString> RunProblem(const TTask& task) {
    // all_of is true for an empty list, so a task without entries is refused just like one whose
    // entries are all blank.
    if (std::all_of(task.Include.begin(), task.Include.end(),
                    [](const QString& entry) { return entry.trimmed().isEmpty(); }))
        return QStringLiteral("the task has no include entry");
    if (task.TargetPath.trimmed().isEmpty())
        return QStringLiteral("the task has no backup directory");
    return TaskTitleProblem(task.ArcName);
}

} // namespace vst
