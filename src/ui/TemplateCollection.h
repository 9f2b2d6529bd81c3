#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace vst {

// One line of the template collection: where the data lies (it may still hold %NAME%
// references, which the backup run expands) and the template file that found it
// (without folder; empty for a line without template file).
struct TLineTempl {
    QString Location;
    QString TemplateFile;
};

struct TemplateLine {
    QString Caption;
    TLineTempl Line;
};

// Every line the templates "*.tpl" of the folder find on this machine, file by file in
// the order the file system lists them. Unreadable or foreign files and data that is not
// here yield no line.
QList<TemplateLine> FindTemplateLines(const QString& templatesFolder);

// The folder to read templates from: the one given, or the program's own collection.
QString TemplatesFolder(const QString& chosen);

// FindTemplateLines sorted by caption, letter case aside, as the user reads them.
QList<TemplateLine> SortedTemplateLines(const QString& templatesFolder);

struct TemplateLists {
    QStringList Include; // in template order, duplicates kept
    QStringList Exclude; // sorted, each mask once
};

// The include lines and exclude masks of the chosen lines, %PATH% replaced by each line's
// location.
TemplateLists CollectTemplateLists(const QList<TLineTempl>& chosen, const QString& templatesFolder);

} // namespace vst
