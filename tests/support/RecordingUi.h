#pragma once

#include "UiPort.h"

#include <QStringList>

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

    QStringList messages;
    std::vector<Icon> icons; // one per message
    QStringList questions;
    QStringList opened;

private:
    bool yes_;
    FailureAnswer failure_;
};

} // namespace vst::test
