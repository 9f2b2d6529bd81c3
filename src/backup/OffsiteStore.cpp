/*
 * Turns operations on one remote folder into rclone commands, and the answers into entries, sizes
 * and hashes. Most commands go through Run, which passes on the stop query, adds the network
 * options and turns a failed result into OffsiteError; TryDelete and LocalHash start rclone
 * themselves. The object holds just the target and the stop query, and each command is a process
 * of its own. Listings come as JSON on standard output, while upload progress is read from the
 * JSON log on standard error.
 */
#include "OffsiteStore.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <utility>

namespace vst {
namespace {

// rclone's exit status for a folder that does not exist.
constexpr int kDirectoryNotFound = 3;
// Bounds the cleanup, which has no stop query to end it; RcloneProcess stretches it by the time
// scale.
constexpr int kCleanupTimeoutMs = 15000;

// Fail soon and let the next run try again, rather than retry for minutes.
QStringList networkOptions() {
    // With a time scale of 4, a base of 15 becomes "60s".
    const auto seconds = [](int base) {
        return QStringLiteral("%1s").arg(base * RcloneTimeScale());
    };
    // The JSON log is needed by Upload, which finds its statistics in it, and lets RcloneProcess
    // tell errors from other lines by their level.
    return {QStringLiteral("--retries"),           QStringLiteral("1"),
            QStringLiteral("--low-level-retries"), QStringLiteral("2"),
            QStringLiteral("--contimeout"),        seconds(15),
            QStringLiteral("--timeout"),           seconds(60),
            QStringLiteral("--use-json-log")};
}

QJsonObject parseObject(const QByteArray& json) {
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        throw OffsiteError("rclone gave an answer that is not JSON");
    return document.object();
}

// A field that is absent or of another type does not fail here: it gives an empty name, size 0, an
// invalid time or false.
FolderEntry entryOf(const QJsonObject& object) {
    FolderEntry entry;
    entry.Name = object.value(QStringLiteral("Name")).toString();
    entry.Size = static_cast<std::uint64_t>(object.value(QStringLiteral("Size")).toInteger());
    entry.Modified =
        QDateTime::fromString(object.value(QStringLiteral("ModTime")).toString(), Qt::ISODateWithMs)
            .toLocalTime();
    entry.IsFolder = object.value(QStringLiteral("IsDir")).toBool();
    return entry;
}

} // namespace

OffsiteStore::OffsiteStore(OffsiteTarget target, RcloneProcess::StopQuery stopped)
    : target_(std::move(target)), stopped_(std::move(stopped)) {}

QByteArray OffsiteStore::Run(const QStringList& arguments, const RcloneProcess::LineHandler& lines,
                             bool missingFolderIsEmpty) const {
    RcloneProcess rclone;
    rclone.Stopped = stopped_;
    rclone.OnErrorLine = lines;
    const RcloneResult result = rclone.Run(arguments + networkOptions());
    // The empty JSON array lets List parse this case like any other listing. Callers that leave
    // the flag false get an OffsiteError for the same status.
    if (missingFolderIsEmpty && result.Started && !result.Stopped &&
        result.ExitCode == kDirectoryNotFound)
        return "[]";
    if (!result.Ok())
        throw OffsiteError(result.Stopped ? "stopped" : result.ErrorLine.toStdString());
    return result.Output;
}

std::vector<FolderEntry> OffsiteStore::List() const {
    const QByteArray json = Run({QStringLiteral("lsjson"), QStringLiteral("--files-only"),
                                 QStringLiteral("--no-mimetype"), target_.Text()},
                                {}, true);
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isArray())
        throw OffsiteError("rclone gave a listing that is not JSON");
    std::vector<FolderEntry> entries;
    for (const QJsonValue& value : document.array())
        entries.push_back(entryOf(value.toObject()));
    return entries;
}

OffsiteStore::ObjectInfo OffsiteStore::Stat(const QString& name) const {
    const QJsonObject object = parseObject(
        Run({QStringLiteral("lsjson"), QStringLiteral("--stat"), QStringLiteral("--hash"),
             QStringLiteral("--no-mimetype"), target_.Object(name)}));
    ObjectInfo info;
    info.Size = static_cast<std::uint64_t>(object.value(QStringLiteral("Size")).toInteger());
    const QJsonObject hashes = object.value(QStringLiteral("Hashes")).toObject();
    // Hashes are lowered here and in LocalHash, so the two can be compared as plain text. Empty
    // values are left out, or a remote that names a hash without giving it would fail the
    // comparison.
    for (auto it = hashes.begin(); it != hashes.end(); ++it)
        if (!it.value().toString().isEmpty())
            info.Hashes.insert(it.key(), it.value().toString().toLower());
    return info;
}

void OffsiteStore::Upload(const QString& localFile, const QString& name,
                          const std::function<void(int)>& progress) const {
    // Called for all log lines; one without statistics gives a total of 0 and reports nothing.
    // With 50 of 200 bytes sent it reports 25, and fractions are cut, so 199 of 200 gives 99.
    const auto statistics = [&progress](const QByteArray& line) {
        const QJsonObject stats =
            QJsonDocument::fromJson(line).object().value(QStringLiteral("stats")).toObject();
        const double total = stats.value(QStringLiteral("totalBytes")).toDouble();
        if (progress && total > 0)
            progress(
                static_cast<int>(100 * stats.value(QStringLiteral("bytes")).toDouble() / total));
    };
    // Statistics are logged at NOTICE because rclone's default log level hides the lower INFO they
    // would otherwise have.
    Run({QStringLiteral("copyto"), localFile, target_.Object(name), QStringLiteral("--stats"),
         QStringLiteral("1s"), QStringLiteral("--stats-log-level"), QStringLiteral("NOTICE")},
        statistics);
}

void OffsiteStore::Download(const QString& name, const QString& localFile) const {
    Run({QStringLiteral("copyto"), target_.Object(name), localFile});
}

void OffsiteStore::Move(const QString& from, const QString& to) const {
    Run({QStringLiteral("moveto"), target_.Object(from), target_.Object(to)});
}

void OffsiteStore::Delete(const QString& name) const {
    Run({QStringLiteral("deletefile"), target_.Object(name)});
}

bool OffsiteStore::TryDelete(const QString& name) const {
    // Stopped is left unset on purpose: after a stop the query would still answer true and end
    // this command too.
    RcloneProcess rclone;
    rclone.TimeoutMs = kCleanupTimeoutMs;
    return rclone
        .Run(QStringList{QStringLiteral("deletefile"), target_.Object(name)} + networkOptions())
        .Ok();
}

QString LocalHash(const QString& hashName, const QString& localFile) {
    RcloneProcess rclone;
    const RcloneResult result = rclone.Run({QStringLiteral("hashsum"), hashName, localFile});
    if (!result.Ok())
        throw OffsiteError(result.ErrorLine.toStdString());
    // The output is the hash, spaces and the file name; the text before the first space is the
    // hash.
    return QString::fromUtf8(result.Output).section(QLatin1Char(' '), 0, 0).trimmed().toLower();
}

} // namespace vst
