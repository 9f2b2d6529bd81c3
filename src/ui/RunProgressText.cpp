/*
 * Turns a progress snapshot into short texts, with numbers in the default locale's format.
 * RunProgressText joins the phase text and the counts text. Both treat the scanning phase apart:
 * its totals are what was found so far, so no share of them is shown.
 */
#include "RunProgressText.h"

#include "AppCore.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace vst {

namespace {

QString sizeText(std::uint64_t bytes) {
    return QLocale().formattedDataSize(qint64(bytes), 1, QLocale::DataSizeTraditionalFormat);
}

QString timeLeft(std::int64_t seconds) {
    // Never shows less than 1 s. Longer times round to the nearest minute: 89 s gives 1 min, 90 s
    // gives 2, and 3570 s gives 60 minutes, shown as "1 h 0 min left".
    if (seconds < 60)
        return QStringLiteral("%1 s left").arg(std::max<std::int64_t>(seconds, 1));
    const std::int64_t minutes = (seconds + 30) / 60;
    if (minutes < 60)
        return QStringLiteral("%1 min left").arg(minutes);
    return QStringLiteral("%1 h %2 min left").arg(minutes / 60).arg(minutes % 60);
}

bool scanning(const RunProgress& run) {
    return run.Phase == QLatin1String("Scanning");
}

} // namespace

double ShownPercent(const RunProgress& run) {
    // The test for a total also prevents a division by zero. The cap holds when more bytes are
    // done than the total foretold.
    if (run.BytesTotal > 0 && !scanning(run))
        return std::min(100.0, 100.0 * double(run.BytesDone) / double(run.BytesTotal));
    return run.Percent;
}

QString RunPhaseText(const RunProgress& run) {
    // With no total of either kind the phase stands alone, without a percent.
    if (scanning(run) || (run.BytesTotal == 0 && run.FilesTotal == 0))
        return run.Phase;
    return QStringLiteral("%1 %2%").arg(run.Phase).arg(std::lround(ShownPercent(run)));
}

QString RunCountsText(const RunProgress& run) {
    if (scanning(run))
        return QStringLiteral("%1 files, %2 found")
            .arg(QLocale().toString(qulonglong(run.FilesTotal)), sizeText(run.BytesTotal));
    QStringList counts;
    if (run.BytesTotal > 0)
        counts << QStringLiteral("%1 of %2").arg(sizeText(run.BytesDone), sizeText(run.BytesTotal));
    if (run.FilesTotal > 0)
        counts << QStringLiteral("%1 of %2 files")
                      .arg(QLocale().toString(qulonglong(run.FilesDone)),
                           QLocale().toString(qulonglong(run.FilesTotal)));
    if (run.SecondsLeft)
        counts << timeLeft(*run.SecondsLeft);
    return counts.join(QStringLiteral(", "));
}

QString RunProgressText(const RunProgress& run) {
    const QString counts = RunCountsText(run);
    return counts.isEmpty() ? RunPhaseText(run) : RunPhaseText(run) + QStringLiteral(": ") + counts;
}

} // namespace vst
