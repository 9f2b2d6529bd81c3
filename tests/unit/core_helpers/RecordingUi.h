#pragma once

#include "UiPort.h"

#include <QStringList>

namespace vst::test {

// A UI port that answers questions with a set answer and records what it was asked;
// installed for its lifetime.
class RecordingUi : public UiPort {
public:
    explicit RecordingUi(bool answer = false) : answer_(answer) { SetUi(this); }
    ~RecordingUi() override { SetUi(nullptr); }

    void ShowMessage(const QString& text, Icon icon) override {
        messages << text;
        icons.push_back(icon);
    }
    bool AskYesNo(const QString& text) override {
        questions << text;
        return answer_;
    }
    FailureAnswer AskAbortRetryIgnore(const QString& text) override {
        questions << text;
        return FailureAnswer::Abort;
    }
    void OpenWithDesktop(const QString& pathOrUrl) override { opened << pathOrUrl; }

    QStringList messages;
    std::vector<Icon> icons;
    QStringList questions;
    QStringList opened;

private:
    bool answer_;
};

} // namespace vst::test
