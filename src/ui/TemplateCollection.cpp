/*
 * Turns template files into backup locations found on this machine, and chosen locations into
 * include and exclude lists. Each "*.tpl" file is read as an INI file naming a registry key, whose
 * values supply the locations; only those that exist become lines. A line carries just its
 * location and template file name, so CollectTemplateLists opens the file again and must be given
 * the same folder as the search.
 */
#include "TemplateCollection.h"

#include "Expand.h"
#include "IniFile.h"
#include "IniStringList.h"
#include "Paths.h"
#include "Registry.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace vst {

namespace {

struct TemplateFile {
    QString FileName;
    RegistryRoot Root;
    QString Key; // expanded
    // Name of the single registry value to read; when empty, all values of the key are tried.
    QString Param;
    // Tells which half of a registry value is the path: its name when true, its data when false.
    // The other half goes into the caption.
    bool NamesAreLocations;
    QString Title;
    bool OnlyDir;
};

QString text(const IniFile& ini, const char* key) {
    return QString::fromStdString(ini.ReadString("System", key));
}

bool isFolder(const QString& location) {
    return QFileInfo(EnvExpand(location)).isDir();
}

// With Param: the one location that value names, when it is here.
void addParamLine(const TemplateFile& file, QList<TemplateLine>& lines) {
    const auto data = RegistryRead(file.Root, file.Key, file.Param);
    if (!data)
        return;
    const QString expanded = EnvExpand(*data);
    if (!QFileInfo::exists(expanded))
        return;
    // With OnlyDir, "/home/u/mail/box.dat" becomes "/home/u/mail/", taken from the expanded path.
    // Otherwise the data is kept unexpanded, so its %NAME% references survive.
    const QString location = file.OnlyDir ? expanded.left(expanded.lastIndexOf(u'/') + 1) : *data;
    lines.append({file.Title, {location, file.FileName}});
}

// Without Param: every value of the key that names a folder here.
void addValueLines(const TemplateFile& file, QList<TemplateLine>& lines) {
    for (const auto& [name, data] : RegistryValues(file.Root, file.Key)) {
        // With NamesAreLocations, a value named "/data/mail" holding "Inbox" under the title
        // "Mail" gives the caption "Mail: Inbox" and the location "/data/mail".
        const QString& location = file.NamesAreLocations ? name : data;
        const QString& shown = file.NamesAreLocations ? data : name;
        if (isFolder(location))
            lines.append({file.Title + QStringLiteral(": ") + shown, {location, file.FileName}});
    }
}

void addFileLines(const QFileInfo& info, QList<TemplateLine>& lines) {
    const IniFile ini(info.filePath().toStdString());
    if (text(ini, "Type") != QLatin1String("Registry"))
        return;
    TemplateFile file;
    file.FileName = info.fileName();
    file.Root = RegistryRootFromName(text(ini, "RootKey"));
    // Root has to be set before this, since the expansion takes it as an argument.
    file.Key = RegExpand(text(ini, "Key"), file.Root);
    if (file.Key.isEmpty())
        return;
    file.Param = text(ini, "Param");
    file.NamesAreLocations = text(ini, "Path") == QLatin1String("Param");
    file.Title = text(ini, "Title");
    file.OnlyDir = ini.ReadInt("System", "OnlyDir", 0) != 0;
    if (file.Param.isEmpty())
        addValueLines(file, lines);
    else
        addParamLine(file, lines);
}

TIniStringList templateSection(const QString& templatesFolder, const QString& fileName,
                               const char* section) {
    TIniStringList lines;
    if (!fileName.isEmpty())
        lines.LoadFromIni(IniFile((templatesFolder + u'/' + fileName).toStdString()),
                          QString::fromLatin1(section));
    return lines;
}

// Adds the mask in sorted place; false when it is there already.
bool addSorted(QStringList& masks, const QString& mask) {
    const auto less = [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    };
    // The binary search relies on the list being sorted by this same comparison, which holds as
    // long as masks are added only through this function. "*.TMP" counts as already present after
    // "*.tmp".
    const auto at = std::lower_bound(masks.begin(), masks.end(), mask, less);
    if (at != masks.end() && at->compare(mask, Qt::CaseInsensitive) == 0)
        return false;
    masks.insert(at, mask);
    return true;
}

} // namespace

QList<TemplateLine> FindTemplateLines(const QString& templatesFolder) {
    QList<TemplateLine> lines;
    const QFileInfoList files =
        QDir(templatesFolder)
            .entryInfoList({QStringLiteral("*.tpl")}, QDir::Files | QDir::Hidden, QDir::Unsorted);
    for (const QFileInfo& info : files)
        addFileLines(info, lines);
    return lines;
}

TemplateLists CollectTemplateLists(const QList<TLineTempl>& chosen,
                                   const QString& templatesFolder) {
    TemplateLists lists;
    for (const TLineTempl& line : chosen) {
        const QString location =
            line.Location.endsWith(u'/') ? line.Location.chopped(1) : line.Location;
        const QString pathName = QStringLiteral("PATH");
        QStringList include = templateSection(templatesFolder, line.TemplateFile, "Include");
        // A line without a template file has no sections to read, so its whole folder is included
        // and nothing is excluded.
        if (line.TemplateFile.isEmpty())
            include = {QStringLiteral("%PATH%/*.*")};
        for (const QString& entry : include)
            lists.Include << MacroReplace(entry, pathName, location);
        // The first mask already taken ends this template's masks.
        for (const QString& mask : templateSection(templatesFolder, line.TemplateFile, "Exclude"))
            if (!addSorted(lists.Exclude, MacroReplace(mask, pathName, location)))
                break;
    }
    return lists;
}

QString TemplatesFolder(const QString& chosen) {
    return chosen.isEmpty() ? ProgramFolder() + QStringLiteral("/Templates") : chosen;
}

QList<TemplateLine> SortedTemplateLines(const QString& templatesFolder) {
    QList<TemplateLine> found = FindTemplateLines(templatesFolder);
    // A stable sort keeps lines with equal captions in the order they were found.
    std::stable_sort(found.begin(), found.end(), [](const TemplateLine& a, const TemplateLine& b) {
        return a.Caption.compare(b.Caption, Qt::CaseInsensitive) < 0;
    });
    return found;
}

} // namespace vst
