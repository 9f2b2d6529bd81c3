/*
 * Paints the bar through the style when the frame is shown, and otherwise by hand as two filled
 * rectangles with the style's label on top.
 */
#include "TQSProgressBar.h"

#include <QPainter>
#include <QStyleOptionProgressBar>

namespace vst {

TQSProgressBar::TQSProgressBar(QWidget* parent) : QProgressBar(parent) {}

void TQSProgressBar::SetShowFrame(bool show) {
    showFrame_ = show;
    update();
}

void TQSProgressBar::paintEvent(QPaintEvent* event) {
    if (showFrame_) {
        QProgressBar::paintEvent(event);
        return;
    }
    // Flat: the background, the done part in the highlight colour, no frame of the style.
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    // Taken in 64 bits, since the difference of two int bounds can overflow an int.
    const qint64 span = qint64(maximum()) - minimum();
    const qint64 done = qint64(value()) - minimum();
    // At width 200, range 0 to 50 and value 10, 200 * 10 / 50 fills 40 pixels. An empty range
    // fills nothing and avoids a division by zero.
    if (span > 0 && done > 0)
        painter.fillRect(QRect(0, 0, int(width() * qMin(done, span) / span), height()),
                         palette().highlight());
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    if (isTextVisible())
        style()->drawControl(QStyle::CE_ProgressBarLabel, &option, &painter, this);
}

} // namespace vst
