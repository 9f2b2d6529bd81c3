/*
 * Builds archive file names from a base name and a numbered date format, and explains to the user
 * what each format means for replacing older archives. The suffix function reads the clock; the
 * file name and the search mask both rest on it, so they agree on the suffix length. The pattern
 * and meaning tables share their index and must be changed together.
 */
#include "ArchiveNaming.h"

#include "Clock.h"
#include "PathNames.h"

#include <array>

namespace vst {
namespace {

// Index 0 has no suffix; "mm" after "HH" is minutes.
constexpr std::array<const char*, 10> suffixPatterns = {
    "",
    "yy-MM",
    "yy-MM-dd",
    "yyyy-MM-dd",
    "yy-MM-dd-HH",
    "yyyy-MM-dd-HH",
    "yy-MM-dd-HH-mm",
    "yyyy-MM-dd-HH-mm",
    "yy-MM-dd-HH-mm-ss",
    "yyyy-MM-dd-HH-mm-ss",
};

} // namespace

// Format 3 on 9 May 2024 gives "2024-05-09". A number outside the table gives no suffix, just as 0
// does.
QString DateSuffix(int format) {
    if (format <= 0 || format >= static_cast<int>(suffixPatterns.size()))
        return {};
    return CurrentDateTime().toString(
        QLatin1String(suffixPatterns[static_cast<std::size_t>(format)]));
}

QString DateFormatMeaning(int format, bool chained) {
    // A name comes again within the smallest unit its suffix shows.
    static constexpr std::array<const char*, 10> meanings = {
        "One archive: each run replaces it.",
        "One archive per month: a run in the same month replaces it.",
        "One archive per day: a run on the same day replaces it.",
        "One archive per day: a run on the same day replaces it.",
        "One archive per hour: a run in the same hour replaces it.",
        "One archive per hour: a run in the same hour replaces it.",
        "One archive per minute: a run in the same minute replaces it.",
        "One archive per minute: a run in the same minute replaces it.",
        "One archive per run.",
        "One archive per run.",
    };
    // These are positions in the suffix table. For a chain, formats 0 to 5 are turned down, 6 and
    // 7 get the warning about a second run in the same minute, and 8 and 9 fall through to the
    // plain meaning.
    constexpr int firstWithMinutes = 6;
    constexpr int firstWithSeconds = 8;
    if (format < 0 || format >= static_cast<int>(meanings.size()))
        return {};
    if (chained && format < firstWithMinutes)
        return QStringLiteral("Incremental and differential backups need minutes or seconds "
                              "in the name.");
    if (chained && format < firstWithSeconds)
        return QStringLiteral("One archive per minute: a second run in the same minute is "
                              "refused, as it would replace a member of the chain.");
    return QLatin1String(meanings[static_cast<std::size_t>(format)]);
}

QString ArchiveFileName(const QString& targetPath, const QString& arcName, int format) {
    // Nothing is put between name and suffix: "docs" with format 3 becomes "docs2024-05-09.zip",
    // so a separator has to be part of arcName.
    return JoinPath(targetPath, arcName + DateSuffix(format) + QStringLiteral(".zip"));
}

QString ArchiveMask(const QString& arcName, int format) {
    return arcName + QString(DateSuffix(format).size(), u'?') + QStringLiteral(".zip");
}

QString ReserveBackupName(const QString& regularFile, int number) {
    QString name = regularFile;
    // The ending is removed in any case and put back in lower case: "docs.ZIP" with number 2
    // becomes "docs reserve backup 2.zip". Numbers up to 1 are not shown.
    if (name.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive))
        name.chop(4);
    name += QStringLiteral(" reserve backup");
    if (number > 1)
        name += QLatin1Char(' ') + QString::number(number);
    return name + QStringLiteral(".zip");
}

} // namespace vst
