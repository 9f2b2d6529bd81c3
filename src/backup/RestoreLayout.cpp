#include "RestoreLayout.h"

#include <QDir>

#include <algorithm>

namespace vst {
namespace {

bool hasWildcard(const QString& component) {
    return component.contains(u'*') || component.contains(u'?') || component.contains(u'[');
}

// The stored-name form of what an include entry backs up: the entry itself, or for a mask
// the folder before its first wildcard.
QString rootOf(const QString& include) {
    QStringList parts = QDir::cleanPath(include.trimmed()).split(u'/', Qt::SkipEmptyParts);
    parts.erase(std::find_if(parts.begin(), parts.end(), hasWildcard), parts.end());
    return parts.join(u'/');
}

// The name is the root itself or lies below it.
bool isWithin(const QString& name, const QString& root) {
    return root.isEmpty() || name == root || name.startsWith(root + u'/');
}

bool clash(const QString& a, const QString& b) {
    return isWithin(a, b) || isWithin(b, a);
}

QString lastComponents(const QString& path, qsizetype count) {
    const QStringList parts = path.split(u'/');
    return parts.mid(std::max<qsizetype>(0, parts.size() - count)).join(u'/');
}

} // namespace

RelativeRestorePaths::RelativeRestorePaths(const QStringList& includes) {
    QStringList paths;
    for (const QString& include : includes)
        paths << rootOf(include);
    paths.removeDuplicates();
    std::sort(paths.begin(), paths.end(),
              [](const QString& a, const QString& b) { return a.size() < b.size(); });
    // An include inside another one is restored as part of the outer one.
    for (const QString& path : paths)
        if (std::none_of(roots_.begin(), roots_.end(),
                         [&](const Root& outer) { return isWithin(path, outer.Path); }))
            roots_.push_back({path, lastComponents(path, 1)});
    // Labels that are equal, or one inside the other, grow by a component until they differ;
    // distinct roots that are not nested always differ in full.
    std::vector<qsizetype> counts(roots_.size(), 1);
    for (bool grown = true; grown;) {
        std::vector<bool> clashing(roots_.size(), false);
        for (std::size_t i = 0; i < roots_.size(); ++i)
            for (std::size_t j = i + 1; j < roots_.size(); ++j)
                if (clash(roots_[i].Label, roots_[j].Label))
                    clashing[i] = clashing[j] = true;
        grown = false;
        for (std::size_t k = 0; k < roots_.size(); ++k)
            if (clashing[k] && roots_[k].Label != roots_[k].Path) {
                roots_[k].Label = lastComponents(roots_[k].Path, ++counts[k]);
                grown = true;
            }
    }
}

QString RelativeRestorePaths::Map(const QString& storedName) const {
    QString name = storedName;
    const bool folder = name.endsWith(u'/');
    if (folder)
        name.chop(1);
    for (const Root& root : roots_)
        if (isWithin(name, root.Path)) {
            const QString relative = root.Label + name.mid(root.Path.size());
            return folder ? relative + u'/' : relative;
        }
    return storedName;
}

} // namespace vst
