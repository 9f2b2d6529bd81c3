#pragma once

#include <QObject>
#include <QStringList>

class QWidget;

namespace vst {

// The tip of the day: shows one short tip at a time, by itself at the first activation of
// its owner window (unless switched off) and on request. Whether to show tips at start-up
// and the tip shown last live in the settings file ("TipDay", "TipIndex" of "Form").
class THelpDay : public QObject {
    Q_OBJECT
public:
    // Watches the owner's first activation.
    explicit THelpDay(QWidget& owner);

    // The program's tips, index 0 first.
    static QStringList Tips();
    // An index moved past either end wraps to the other.
    static int WrapIndex(int index);

    // Shows the next tip in a modal window; its closing writes both settings.
    void ShowTips();
    int LastIndex() const { return index_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& owner_;
    bool checked_ = false;
    int index_ = 0;
};

} // namespace vst
