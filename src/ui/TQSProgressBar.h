#pragma once

#include <QProgressBar>

namespace vst {

// A progress bar that can leave out its frame, so it sits flat inside a status bar.
class TQSProgressBar : public QProgressBar {
    Q_OBJECT
    Q_PROPERTY(bool ShowFrame READ ShowFrame WRITE SetShowFrame)
public:
    explicit TQSProgressBar(QWidget* parent = nullptr);

    bool ShowFrame() const { return showFrame_; }
    void SetShowFrame(bool show);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool showFrame_ = true;
};

} // namespace vst
