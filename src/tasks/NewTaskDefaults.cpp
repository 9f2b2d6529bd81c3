/*
 * Turns a task name into the title and backup folder offered for it. DefaultBackupFolder passes
 * the name through DefaultTitle, so the folder carries the same squeezed name as the title.
 */
#include "NewTaskDefaults.h"

#include "Paths.h"

#include <QLocale>

namespace vst {

QString SqueezeSpaces(const QString& text, bool capitalise) {
    const QLocale locale;
    QString squeezed;
    squeezed.reserve(text.size());
    // Leading spaces set this too, so with capitalise " abc" becomes "Abc", while "abc" keeps its
    // small first letter.
    bool afterSpace = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char(' ')) {
            afterSpace = true;
            continue;
        }
        // A character outside the basic plane is two code units and upper-cased whole.
        const qsizetype units = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, units);
        // Appended as a string because upper-casing can lengthen a character: "ß" becomes "SS".
        squeezed += capitalise && afterSpace ? locale.toUpper(character) : character;
        afterSpace = false;
        // The loop adds one more, so a surrogate pair moves on by two.
        i += units - 1;
    }
    return squeezed;
}

QString DefaultTitle(const QString& taskName) {
    return SqueezeSpaces(taskName, true);
}

QString ProposedFoldersRoot() {
    return DataFolder() + QStringLiteral("/Archives");
}

QString ProposedBackupFolder(const QString& title) {
    return ProposedFoldersRoot() + QLatin1Char('/') + title + QLatin1Char('/');
}

QString DefaultBackupFolder(const QString& taskName) {
    return ProposedBackupFolder(DefaultTitle(taskName));
}

} // namespace vst
