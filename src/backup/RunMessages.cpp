#include "RunMessages.h"

namespace vst::runlog {
namespace {

const QString indent = QStringLiteral("        ");

QString taskPrefix(const QString& task) { return QStringLiteral("Task: \"%1\". ").arg(task.toHtmlEscaped()); }

} // namespace

QString Started(const QString& task) {
    return indent + QStringLiteral("Backup \"%1\" started.").arg(task.toHtmlEscaped());
}

QString DoneWithErrors(const QString& task, int count) {
    return indent + taskPrefix(task) + QStringLiteral("Backup done. Errors. Count: %1.").arg(count);
}

QString DoneWithoutErrors(const QString& task) {
    return indent + taskPrefix(task) + QStringLiteral("Backup done. No errors.");
}

QString SendToStarted(const QString& task, const QString& folder) {
    return taskPrefix(task) + indent + QStringLiteral("\"Send to\" started \"%1\".").arg(folder.toHtmlEscaped());
}

QString SendToMissing(const QString& task, const QString& folder) {
    return taskPrefix(task) + indent +
           QStringLiteral("The destination folder doesn't exist. Path : \"%1\".").arg(folder.toHtmlEscaped());
}

QString SendToFinished(const QString& task, const QString& folder) {
    return taskPrefix(task) + indent +
           QStringLiteral("\"Send to\" finished. Path: \"%1\".").arg(folder.toHtmlEscaped());
}

QString SendToFailed(const QString& task, const QString& folder) {
    return taskPrefix(task) + indent + QStringLiteral("Copying. Error. Path : \"%1\".").arg(folder.toHtmlEscaped());
}

QString FileFailure(int nativeError, int errorCode, const QString& message) {
    return indent + QStringLiteral("Internal error: %1").arg(nativeError) + indent +
           QStringLiteral("Code: %1").arg(errorCode) + indent +
           QStringLiteral("Error: %1.").arg(message.toHtmlEscaped());
}

QString PluginErrors(int count) { return indent + QStringLiteral("Plug-Ins. Errors: %1.").arg(count); }

QString RunFailed(const QString& task, const QString& reason) {
    return indent + taskPrefix(task) + QStringLiteral("Backup failed: %1").arg(reason.toHtmlEscaped());
}

} // namespace vst::runlog
