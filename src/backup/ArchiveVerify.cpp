/*
 * Opens an archive read-only, has the engine test its entries and returns the first problem met,
 * or nullopt. The failure callback, the password callback and the exception handler all report
 * through one local recorder. The callbacks hold references to local variables, so the archiver
 * must not outlive the call.
 */
#include "ArchiveVerify.h"

#include "ZipArchiver.h"

#include <QFile>

namespace vst {
namespace {

QString fromStd(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

std::optional<VerifyFailure> VerifyArchive(const QString& file, const std::string& password,
                                           const VerifyProgress& keepGoing) {
    std::optional<VerifyFailure> failure;
    // Later reports are dropped: when a failed entry is followed by an exception, the entry's name
    // and reason stay, not the general message without an entry.
    const auto fail = [&failure](const std::string& entry, const QString& reason) {
        if (!failure)
            failure = VerifyFailure{fromStd(entry), reason};
    };
    TZipArchiver archiver;
    archiver.Zip64Mode = zmAuto;
    archiver.FileName = QFile::encodeName(file).toStdString();
    archiver.Password = password;
    archiver.OnProcessFileFailure = [&](TZipBaseArchiver&, const std::string& name,
                                        TZipProcessOperation, int, int, const std::string& message,
                                        TZipAction& action) {
        fail(name, fromStd(message));
        action = fxaAbort;
    };
    // Calling an empty std::function would throw, so the callback is set only when there is
    // something to ask.
    if (keepGoing)
        archiver.OnOverallProgress = [&keepGoing](TZipBaseArchiver&, double percent,
                                                  TZipProcessOperation, TZipProgressPhase,
                                                  bool& cancel) { cancel = !keepGoing(percent); };
    // The run wrote every entry with the task's password: any other answer is a fault.
    archiver.OnPassword = [&](TZipBaseArchiver&, const std::string& name, std::string&,
                              bool& skip) {
        fail(name, QStringLiteral("the task's password does not open it"));
        skip = true;
    };
    try {
        archiver.Open(ZipOpenMode::ReadOnly);
        // A directory the engine had to recover counts as a failure in itself, and the entries are
        // then not tested.
        if (archiver.DirectoryRecovered())
            fail({}, fromStd(EZipException(ZipError::DirectoryDamaged).ErrorMessage));
        else
            archiver.TestMatching(kEveryEntry, kEveryAttribute);
        archiver.Close();
    } catch (const EZipException& error) {
        fail({}, fromStd(error.ErrorMessage));
    }
    return failure;
}

} // namespace vst
