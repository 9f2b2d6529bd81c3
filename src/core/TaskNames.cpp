#include "TaskNames.h"

#include "PathNames.h"
#include "Paths.h"

#include <QFileInfo>

namespace vst {
namespace {

// The base without its last word when that word is a whole number other than -1.
QString nameStem(const QString& base) {
    const qsizetype space = base.lastIndexOf(u' ');
    if (space < 0)
        return base;
    bool isNumber = false;
    const int number = base.mid(space + 1).toInt(&isNumber);
    return isNumber && number != -1 ? base.left(space) : base;
}

} // namespace

QString UniqueTaskName(const QString& base) {
    const QString stem = nameStem(base).trimmed();
    const QString folder = TasksFolder();
    for (int n = 1;; ++n) {
        const QString name = stem + u' ' + QString::number(n);
        if (!QFileInfo(JoinPath(folder, name + QStringLiteral(".ini"))).isFile())
            return name;
    }
}

} // namespace vst
