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
    QString fileName;
    RegistryRoot root;
    QString key; // expanded
    QString param;
    bool namesAreLocations;
    QString title;
    bool onlyDir;
};

QString Text(const IniFile& ini, const char* key) {
    return QString::fromStdString(ini.readString("System", key));
}

bool IsFolder(const QString& location) {
    return QFileInfo(EnvExpand(location)).isDir();
}

// With Param: the one location that value names, when it is here.
void AddParamLine(const TemplateFile& file, QList<TemplateLine>& lines) {
    const auto data = RegistryRead(file.root, file.key, file.param);
    if (!data)
        return;
    const QString expanded = EnvExpand(*data);
    if (!QFileInfo::exists(expanded))
        return;
    const QString location = file.onlyDir ? expanded.left(expanded.lastIndexOf(u'/') + 1) : *data;
    lines.append({file.title, {location, file.fileName}});
}

// Without Param: every value of the key that names a folder here.
void AddValueLines(const TemplateFile& file, QList<TemplateLine>& lines) {
    for (const auto& [name, data] : RegistryValues(file.root, file.key)) {
        const QString& location = file.namesAreLocations ? name : data;
        const QString& shown = file.namesAreLocations ? data : name;
        if (IsFolder(location))
            lines.append({file.title + QStringLiteral(": ") + shown, {location, file.fileName}});
    }
}

void AddFileLines(const QFileInfo& info, QList<TemplateLine>& lines) {
    const IniFile ini(info.filePath().toStdString());
    if (Text(ini, "Type") != QLatin1String("Registry"))
        return;
    TemplateFile file;
    file.fileName = info.fileName();
    file.root = RegistryRootFromName(Text(ini, "RootKey"));
    file.key = RegExpand(Text(ini, "Key"), file.root);
    if (file.key.isEmpty())
        return;
    file.param = Text(ini, "Param");
    file.namesAreLocations = Text(ini, "Path") == QLatin1String("Param");
    file.title = Text(ini, "Title");
    file.onlyDir = ini.readInt("System", "OnlyDir", 0) != 0;
    if (file.param.isEmpty())
        AddValueLines(file, lines);
    else
        AddParamLine(file, lines);
}

TIniStringList Section(const QString& templatesFolder, const QString& fileName,
                       const char* section) {
    TIniStringList lines;
    if (!fileName.isEmpty())
        lines.LoadFromIni(IniFile((templatesFolder + u'/' + fileName).toStdString()),
                          QString::fromLatin1(section));
    return lines;
}

// Adds the mask in sorted place; false when it is there already.
bool AddSorted(QStringList& masks, const QString& mask) {
    const auto less = [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    };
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
        AddFileLines(info, lines);
    return lines;
}

TemplateLists CollectTemplateLists(const QList<TLineTempl>& chosen,
                                   const QString& templatesFolder) {
    TemplateLists lists;
    for (const TLineTempl& line : chosen) {
        const QString location =
            line.Location.endsWith(u'/') ? line.Location.chopped(1) : line.Location;
        const QString pathName = QStringLiteral("PATH");
        QStringList include = Section(templatesFolder, line.TemplateFile, "Include");
        if (line.TemplateFile.isEmpty())
            include = {QStringLiteral("%PATH%/*.*")};
        for (const QString& entry : include)
            lists.Include << MacroReplace(entry, pathName, location);
        // The first mask already taken ends this template's masks.
        for (const QString& mask : Section(templatesFolder, line.TemplateFile, "Exclude"))
            if (!AddSorted(lists.Exclude, MacroReplace(mask, pathName, location)))
                break;
    }
    return lists;
}

QString TemplatesFolder(const QString& chosen) {
    return chosen.isEmpty() ? ProgramFolder() + QStringLiteral("/Templates") : chosen;
}

QList<TemplateLine> SortedTemplateLines(const QString& templatesFolder) {
    QList<TemplateLine> found = FindTemplateLines(templatesFolder);
    std::stable_sort(found.begin(), found.end(), [](const TemplateLine& a, const TemplateLine& b) {
        return a.Caption.compare(b.Caption, Qt::CaseInsensitive) < 0;
    });
    return found;
}

} // namespace vst
