/*
 * Copies a task's file under a new name, then changes the archive title in the copy only when both
 * tasks could otherwise write the same archive name into a folder they share.
 */
#include "TaskDuplicate.h"

#include "FileCopy.h"
#include "IniFile.h"
#include "NewTaskDefaults.h"
#include "Paths.h"
#include "Task.h"
#include "TaskRules.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace vst {

void DuplicateTaskFile(const TTask& source, const QString& copyName) {
    const QString copy = TasksFolder() + u'/' + copyName + QStringLiteral(".ini");
    CopyFileKeepDate(source.FileName(), copy);
    if (!ArchiveNameClash(copyName, source.ArcName, source.DTFormat, source.TargetPath,
                          source.CopyTo))
        return;
    // Read before Save rewrites the file, so that the time can be put back afterwards.
    const QDateTime modified = QFileInfo(copy).lastModified();
    IniFile ini(copy.toStdString());
    ini.WriteString("Parameters", "ArcName", DefaultTitle(copyName).toStdString());
    ini.Save();
    QFile file(copy);
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(modified, QFileDevice::FileModificationTime);
}

} // namespace vst
