/*
 * Manages the desktop entry that starts a program with the user's session. Text passes through two
 * layers: arguments are quoted for the Exec line, then the whole value is escaped as a string of
 * the entry file. The entry's path comes from the name alone, so setting, checking and removing
 * must use the same name.
 */
#include "Autostart.h"

#include "AtomicFile.h"
#include "PrivateFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace vst {
namespace {

QString entryFile(const QString& name) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/") + name + QStringLiteral(".desktop");
}

bool needsQuotes(const QString& argument) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#`()");
    // Without quotes an empty argument would vanish from the line.
    if (argument.isEmpty())
        return true;
    for (const QChar c : argument)
        if (reserved.contains(c))
            return true;
    return false;
}

QString quoted(const QString& argument) {
    if (!needsQuotes(argument))
        return argument;
    QString text = QStringLiteral("\"");
    for (const QChar c : argument) {
        // These four stay special inside double quotes, so a$b becomes "a\$b".
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            text += u'\\';
        text += c;
    }
    return text + u'"';
}

// The escapes of a string value, applied after the quoting of the arguments.
QString escapedValue(const QString& value) {
    QString text;
    for (const QChar c : value) {
        switch (c.unicode()) {
        // Backslashes from the quoting are doubled again: one in an argument becomes two when
        // quoted and four in the file.
        case '\\':
            text += QStringLiteral("\\\\");
            break;
        case '\n':
            text += QStringLiteral("\\n");
            break;
        case '\t':
            text += QStringLiteral("\\t");
            break;
        case '\r':
            text += QStringLiteral("\\r");
            break;
        default:
            text += c;
        }
    }
    return text;
}

} // namespace

// The order matters: quote each part, join with spaces, double the percent signs, then escape.
// Escaping first would leave the backslashes added by the quoting unescaped.
QString DesktopExecLine(const QString& program, const QStringList& arguments) {
    QStringList parts{quoted(program)};
    for (const QString& argument : arguments)
        parts << quoted(argument);
    // A lone "%" would start a field code.
    return escapedValue(parts.join(u' ').replace(u'%', QStringLiteral("%%")));
}

bool AutoRunSet(const QString& name, const QString& program, const QStringList& arguments) {
    const QString file = entryFile(name);
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=") +
                         escapedValue(name) + QStringLiteral("\nExec=") +
                         DesktopExecLine(program, arguments) + u'\n';
    // The autostart folder may not exist yet, and the temporary file of the write is created in
    // it.
    if (!MakePrivateFolder(QFileInfo(file).absolutePath()))
        return false;
    try {
        // The path uses Qt's file name encoding, while the content is UTF-8.
        WriteFileAtomically(QFile::encodeName(file).toStdString(), text.toStdString());
    } catch (const FileWriteError&) {
        return false; // the caller reads the outcome back with AutoRunExists
    }
    return true;
}

bool AutoRunExists(const QString& name) {
    return QFileInfo(entryFile(name)).isFile();
}

bool AutoRunRemove(const QString& name) {
    const QString file = entryFile(name);
    // An entry that is already gone counts as removed.
    return !QFileInfo::exists(file) || QFile::remove(file);
}

} // namespace vst
