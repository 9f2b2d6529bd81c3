/*
 * Makes Enter act as Tab in a dialog through one filter object, which the dialog owns. The filter
 * is installed on the child widgets that exist at the time of the call, so one created later is
 * not covered.
 */
#include "EnterMovesFocus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace vst {

namespace {

class EnterMovesFocusFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        auto* dialog = static_cast<QWidget*>(parent());
        QWidget* focus = QApplication::focusWidget();
        // An ignored key press goes on to the parent widget, which has the same filter. Acting
        // only for the focused widget keeps one press from counting twice.
        if (!focus || !dialog->isAncestorOf(focus) || watched != focus)
            return false;
        if (auto* button = qobject_cast<QAbstractButton*>(focus)) {
            button->click();
            return true;
        }
        // Text editors need Enter for a new line.
        if (qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus))
            return false;
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(focus, &tab);
        return true;
    }
};

} // namespace

void InstallEnterMovesFocus(QWidget& dialog) {
    auto* filter = new EnterMovesFocusFilter(&dialog);
    for (QWidget* child : dialog.findChildren<QWidget*>())
        child->installEventFilter(filter);
}

} // namespace vst
