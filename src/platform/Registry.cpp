/*
 * Resolves a key path to a place in the file system and reads name and value pairs from it.
 * locateKey walks the path to a KeyLocation, either a folder or a file with a section, and
 * readEntries lists or parses what it finds there. RegistryRead searches the list that
 * RegistryValues builds, so each lookup reads the folder or file again. Apart from the user-dirs
 * defaults, a key that cannot be located gives an empty list, just like a key without entries.
 */
#include "Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace vst {
namespace {

struct KeyLocation {
    QString File;
    QString Section; // empty: the entries before the first section header
    bool Folder = false;
};

std::optional<QString> rootFolder(RegistryRoot root) {
    switch (root) {
    case RegistryRoot::CurrentUser:
        return QDir::homePath();
    case RegistryRoot::LocalMachine:
        return QStringLiteral("/");
    case RegistryRoot::Other:
        break;
    }
    return std::nullopt;
}

// The configuration file a key path names and the section that follows it. A key lies
// below its root, so "." and ".." name no key.
std::optional<KeyLocation> locateKey(RegistryRoot root, const QString& keyPath) {
    const auto base = rootFolder(root);
    if (!base)
        return std::nullopt;
    const QStringList parts =
        keyPath.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts);
    // Blank text names no key, but "/" gets past this with no parts, skips the loop and yields the
    // root folder itself.
    if (keyPath.trimmed().isEmpty())
        return std::nullopt;
    QString path = *base;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (parts[i] == u'.' || parts[i] == QLatin1String(".."))
            return std::nullopt;
        // The "/" root already ends in a separator, so one is added only where it is missing.
        if (!path.endsWith(u'/'))
            path += u'/';
        path += parts[i];
        const QFileInfo info(path);
        // The first regular file ends the walk and the remaining parts become its section:
        // ".config\app.ini\Main\Sub" gives the file app.ini and the section "Main/Sub".
        if (info.isFile())
            return KeyLocation{path, parts.mid(i + 1).join(u'/')};
        if (!info.isDir())
            return std::nullopt;
    }
    return KeyLocation{path, {}, true};
}

QString unquoted(const QString& value) {
    // The size test keeps a lone quote from counting as both its opening and closing mark.
    // Unpaired or mixed quotes stay in the value.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

QString withHome(QString value) {
    const QString home = QDir::homePath();
    return value.replace(QLatin1String("${HOME}"), home).replace(QLatin1String("$HOME"), home);
}

// A folder's entries, hidden ones too, by name: the name and the full path.
QList<QPair<QString, QString>> folderEntries(const QString& folder) {
    QList<QPair<QString, QString>> values;
    const QDir dir(folder);
    for (const QFileInfo& entry : dir.entryInfoList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
        values.append({entry.fileName(), entry.filePath()});
    return values;
}

// The folders xdg-user-dirs would have made, for a home without user-dirs.dirs.
QList<QPair<QString, QString>> defaultUserDirs() {
    const QString home = QDir::homePath();
    QList<QPair<QString, QString>> values;
    for (const char* name :
         {"DESKTOP:Desktop", "DOWNLOAD:Downloads", "TEMPLATES:Templates", "PUBLICSHARE:Public",
          "DOCUMENTS:Documents", "MUSIC:Music", "PICTURES:Pictures", "VIDEOS:Videos"}) {
        // "DESKTOP:Desktop" yields XDG_DESKTOP_DIR with the Desktop folder below home.
        const QStringList parts = QString::fromLatin1(name).split(u':');
        values.append({QStringLiteral("XDG_%1_DIR").arg(parts[0]), home + u'/' + parts[1]});
    }
    return values;
}

bool isUserDirsKey(RegistryRoot root, const QString& keyPath) {
    return root == RegistryRoot::CurrentUser &&
           QDir::cleanPath(keyPath.trimmed()) == QLatin1String(".config/user-dirs.dirs");
}

QList<QPair<QString, QString>> readEntries(const KeyLocation& key) {
    if (key.Folder)
        return folderEntries(key.File);
    QList<QPair<QString, QString>> values;
    QFile file(key.File);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return values;
    // Starts empty, so entries ahead of any header match a key without a section.
    QString section;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[') && line.contains(u']')) {
            section = line.mid(1, line.indexOf(u']') - 1).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Besides comment lines, this drops lines without "=" and lines with nothing before it.
        // Only the first "=" splits, so "a=b=c" gives "a" the value "b=c".
        if (line.startsWith(u'#') || line.startsWith(u';') || eq <= 0)
            continue;
        if (section.compare(key.Section, Qt::CaseInsensitive) != 0)
            continue;
        // Trimming comes before unquoting, so spaces inside the quotes survive.
        values.append({line.left(eq).trimmed(), withHome(unquoted(line.mid(eq + 1).trimmed()))});
    }
    return values;
}

} // namespace

RegistryRoot RegistryRootFromName(const QString& name) {
    static const QStringList others = {
        QStringLiteral("HKEY_CLASSES_ROOT"), QStringLiteral("HKEY_USERS"),
        QStringLiteral("HKEY_PERFORMANCE_DATA"), QStringLiteral("HKEY_CURRENT_CONFIG"),
        QStringLiteral("HKEY_DYN_DATA")};
    if (name == QLatin1String("HKEY_LOCAL_MACHINE"))
        return RegistryRoot::LocalMachine;
    if (others.contains(name))
        return RegistryRoot::Other;
    return RegistryRoot::CurrentUser; // also for any unknown text
}

QList<QPair<QString, QString>> RegistryValues(RegistryRoot root, const QString& keyPath) {
    const auto key = locateKey(root, keyPath);
    // The defaults apply only when the file does not exist; one that exists but cannot be opened
    // reads as empty.
    if (!key && isUserDirsKey(root, keyPath) &&
        !QFileInfo::exists(QDir::homePath() + QStringLiteral("/.config/user-dirs.dirs")))
        return defaultUserDirs();
    return key ? readEntries(*key) : QList<QPair<QString, QString>>{};
}

std::optional<QString> RegistryRead(RegistryRoot root, const QString& keyPath,
                                    const QString& valueName) {
    // Where a name occurs twice, the first entry wins.
    for (const auto& [name, value] : RegistryValues(root, keyPath))
        if (name.compare(valueName.trimmed(), Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

} // namespace vst
