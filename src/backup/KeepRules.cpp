#include "KeepRules.h"

#include <QDate>

#include <algorithm>
#include <functional>
#include <optional>

namespace vst {
namespace {

// The period the archive at this place of the newest-first list stands for: equal
// numbers, same period.
using PeriodOf = std::function<qint64(qsizetype place, const QDate& day)>;

// Adds the newest archive of each of the newest `count` periods.
void keepNewestPerPeriod(const std::vector<FolderEntry>& newestFirst, int count,
                         const PeriodOf& periodOf, QSet<QString>& kept) {
    std::optional<qint64> lastPeriod;
    for (qsizetype place = 0; count > 0 && place < qsizetype(newestFirst.size()); ++place) {
        const FolderEntry& archive = newestFirst[std::size_t(place)];
        const qint64 period = periodOf(place, archive.Modified.toLocalTime().date());
        if (period == lastPeriod)
            continue;
        lastPeriod = period;
        kept.insert(archive.Name);
        --count;
    }
}

qint64 isoWeek(qsizetype, const QDate& day) {
    int year = 0;
    const int week = day.weekNumber(&year);
    return qint64{year} * 100 + week;
}

} // namespace

QSet<QString> KeptByRules(std::vector<FolderEntry> archives, const KeepRules& rules) {
    QSet<QString> kept;
    if (!rules.Any()) {
        for (const FolderEntry& archive : archives)
            kept.insert(archive.Name);
        return kept;
    }
    // Equal times are ordered by name, so a dry run and the real trim choose alike.
    std::sort(archives.begin(), archives.end(), [](const FolderEntry& a, const FolderEntry& b) {
        return a.Modified != b.Modified ? a.Modified > b.Modified : a.Name > b.Name;
    });
    keepNewestPerPeriod(
        archives, rules.Last, [](qsizetype place, const QDate&) { return place; }, kept);
    keepNewestPerPeriod(
        archives, rules.Daily, [](qsizetype, const QDate& day) { return day.toJulianDay(); }, kept);
    keepNewestPerPeriod(archives, rules.Weekly, isoWeek, kept);
    keepNewestPerPeriod(
        archives, rules.Monthly,
        [](qsizetype, const QDate& day) { return qint64{day.year()} * 12 + day.month(); }, kept);
    return kept;
}

} // namespace vst
