/*
 * Stands in for the user: it registers itself as the UI port, notes the text of calls in public
 * lists and answers without waiting. Yes/no and failure answers are fixed at construction,
 * newerFiles can be changed at any time, and the password, folder and save-file answers are
 * scripts used up from the front. Tests fill the scripts before running code and read the lists
 * afterwards.
 */
#pragma once

#include "UiPort.h"

#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace vst::test {

// A UI port that answers with set answers and records what it was told and asked;
// installed for its lifetime.
class RecordingUi : public UiPort {
public:
    explicit RecordingUi(bool yes = false, FailureAnswer failure = FailureAnswer::Ignore)
        : yes_(yes), failure_(failure) {
        SetUi(this);
    }
    // The port is set to null, not to whichever one was there before, so these objects should not
    // be nested.
    ~RecordingUi() override { SetUi(nullptr); }

    void ShowMessage(const QString& text, Icon icon) override {
        messages << text;
        icons.push_back(icon);
    }
    bool AskYesNo(const QString& text) override {
        questions << text;
        return yes_;
    }
    FailureAnswer AskAbortRetryIgnore(const QString& text) override {
        questions << text;
        return failure_;
    }
    void OpenWithDesktop(const QString& pathOrUrl) override { opened << pathOrUrl; }
    // Scripted answers of the choosers, taken in order; an empty script cancels.
    std::optional<QString> AskPassword(const QString& prompt) override {
        questions << prompt;
        return next(passwords);
    }
    std::optional<QString> ChooseFolder(const QString& title) override {
        questions << title;
        return next(folders);
    }
    std::optional<QString> ChooseSaveFile(const QString& title, const QString& startFile) override {
        // Title and suggested file become one entry joined by a space, so "Save" and "/a.zip" are
        // recorded as "Save /a.zip".
        questions << title + QLatin1Char(' ') + startFile;
        return next(saveFiles);
    }
    NewerFilesAnswer AskNewerFiles(const QString& text) override {
        questions << text;
        return newerFiles;
    }
    // The time is dropped, which keeps recorded reports comparable between runs.
    void AddReportLine(ReportIcon icon, const QString& text, const QDateTime&) override {
        reports.emplace_back(icon, text);
    }

    // No lock guards these lists, so read them once calls from other threads have ended.
    QStringList messages;
    std::vector<Icon> icons; // one per message
    QStringList questions;
    QStringList opened;
    QStringList passwords;
    QStringList folders;
    QStringList saveFiles;
    std::vector<std::pair<ReportIcon, QString>> reports;
    // Unlike the scripts, this answer is not used up and serves repeated questions.
    NewerFilesAnswer newerFiles = NewerFilesAnswer::Replace;

private:
    // With "a" and "b" in the script, the first two calls return them and the third returns
    // nullopt, which means cancelled; an empty string in the script is still an answer.
    static std::optional<QString> next(QStringList& script) {
        if (script.isEmpty())
            return std::nullopt;
        return script.takeFirst();
    }

    bool yes_;
    FailureAnswer failure_;
};

} // namespace vst::test
