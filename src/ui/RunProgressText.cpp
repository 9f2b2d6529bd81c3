#include "RunProgressText.h"

#include "AppCore.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace vst {

namespace {

QString Size(std::uint64_t bytes) {
    return QLocale().formattedDataSize(qint64(bytes), 1, QLocale::DataSizeTraditionalFormat);
}

QString TimeLeft(std::int64_t seconds) {
    if (seconds < 60)
        return QStringLiteral("%1 s left").arg(std::max<std::int64_t>(seconds, 1));
    const std::int64_t minutes = (seconds + 30) / 60;
    if (minutes < 60)
        return QStringLiteral("%1 min left").arg(minutes);
    return QStringLiteral("%1 h %2 min left").arg(minutes / 60).arg(minutes % 60);
}

bool Scanning(const RunProgress& run) {
    return run.phase == QLatin1String("Scanning");
}

} // namespace

double ShownPercent(const RunProgress& run) {
    if (run.bytesTotal > 0 && !Scanning(run))
        return std::min(100.0, 100.0 * double(run.bytesDone) / double(run.bytesTotal));
    return run.percent;
}

QString RunPhaseText(const RunProgress& run) {
    if (Scanning(run) || (run.bytesTotal == 0 && run.filesTotal == 0))
        return run.phase;
    return QStringLiteral("%1 %2%").arg(run.phase).arg(std::lround(ShownPercent(run)));
}

QString RunCountsText(const RunProgress& run) {
    if (Scanning(run))
        return QStringLiteral("%1 files, %2 found")
            .arg(QLocale().toString(qulonglong(run.filesTotal)), Size(run.bytesTotal));
    QStringList counts;
    if (run.bytesTotal > 0)
        counts << QStringLiteral("%1 of %2").arg(Size(run.bytesDone), Size(run.bytesTotal));
    if (run.filesTotal > 0)
        counts << QStringLiteral("%1 of %2 files")
                      .arg(QLocale().toString(qulonglong(run.filesDone)),
                           QLocale().toString(qulonglong(run.filesTotal)));
    if (run.secondsLeft)
        counts << TimeLeft(*run.secondsLeft);
    return counts.join(QStringLiteral(", "));
}

QString RunProgressText(const RunProgress& run) {
    const QString counts = RunCountsText(run);
    return counts.isEmpty() ? RunPhaseText(run) : RunPhaseText(run) + QStringLiteral(": ") + counts;
}

} // namespace vst
