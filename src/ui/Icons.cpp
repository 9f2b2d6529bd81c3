/*
 * Finds an icon by first loading the program's own drawing from the resources. If the name also
 * stands in the table, the theme is asked for the standard icon, with the drawing as the fallback.
 */
#include "Icons.h"

#include <QFile>
#include <QHash>

namespace vst {

namespace {

// Standard freedesktop icon names, for the icons that have one.
const QHash<QString, QString>& themeNames() {
    // Built once, at the first call, and returned by reference, so that constFind and constEnd in
    // Get() belong to the same table.
    static const QHash<QString, QString> names = {
        {QStringLiteral("new-task"), QStringLiteral("document-new")},
        {QStringLiteral("backup"), QStringLiteral("document-save")},
        {QStringLiteral("open-archives"), QStringLiteral("document-open")},
        {QStringLiteral("properties"), QStringLiteral("document-properties")},
        {QStringLiteral("duplicate"), QStringLiteral("edit-copy")},
        {QStringLiteral("delete-task"), QStringLiteral("edit-delete")},
        {QStringLiteral("about"), QStringLiteral("help-about")},
        {QStringLiteral("restore"), QStringLiteral("document-revert")},
        {QStringLiteral("delete-archive"), QStringLiteral("user-trash")},
        {QStringLiteral("settings"), QStringLiteral("preferences-system")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("help"), QStringLiteral("help-contents")},
        {QStringLiteral("stop"), QStringLiteral("process-stop")},
    };
    return names;
}

QIcon bundledIcon(const QString& name) {
    const QString path = QStringLiteral(":/icons/%1.svg").arg(name);
    // The check is needed because a QIcon made from a missing file is not null.
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

} // namespace

QIcon Icons::Get(const QString& name) {
    const QIcon bundled = bundledIcon(name);
    const auto themed = themeNames().constFind(name);
    // Without a drawing the result is null even for a name in the table; the theme is not asked
    // then.
    if (themed == themeNames().constEnd() || bundled.isNull())
        return bundled;
    return QIcon::fromTheme(*themed, bundled);
}

QIcon Icons::Application() {
    return bundledIcon(QStringLiteral("vestary"));
}

} // namespace vst
