/*
 * Makes a label act as a link: a left click or the space bar opens the stored address through the
 * UI port, then clicked is emitted.
 */
#include "TWebLabel.h"

#include "UiPort.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace vst {

TWebLabel::TWebLabel(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::PointingHandCursor);
    // Lets the label take focus by Tab or click, which it needs to receive the space bar.
    setFocusPolicy(Qt::StrongFocus);
    setTextFormat(Qt::PlainText);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, colours.color(QPalette::Link));
    setPalette(colours);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
}

void TWebLabel::SetUrl(const QString& url) {
    url_ = url;
    setToolTip(url);
}

void TWebLabel::Open() {
    Ui().OpenWithDesktop(url_);
    emit clicked();
}

void TWebLabel::mouseReleaseEvent(QMouseEvent* event) {
    // The release must fall inside the label, so dragging off it cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Open();
    QLabel::mouseReleaseEvent(event);
}

void TWebLabel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space)
        Open();
    else
        QLabel::keyPressEvent(event);
}

} // namespace vst
