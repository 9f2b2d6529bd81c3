/*
 * Keeps window rectangles inside the usable area of a screen. PlaceOverParent centres a rectangle
 * over the parent's window and passes it through FitToScreen.
 */
#include "ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace vst {

namespace {

// Room for the window manager's frame, which is known only once the window is shown.
constexpr QMargins frameAllowance(8, 32, 8, 8);

} // namespace

QRect FitToScreen(QRect frame) {
    const QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return frame;
    const QRect available = screen->availableGeometry().marginsRemoved(frameAllowance);
    frame.setSize(frame.size().boundedTo(available.size()));
    // The size was cut first, so the bounds cannot cross. right() is the last pixel inside, hence
    // the + 1: for an area from 8 to 1911 and a width of 686, left may be 8 to 1226.
    frame.moveLeft(qBound(available.left(), frame.left(), available.right() + 1 - frame.width()));
    frame.moveTop(qBound(available.top(), frame.top(), available.bottom() + 1 - frame.height()));
    return frame;
}

void PlaceOverParent(QWidget& window) {
    QRect frame(QPoint(), window.size());
    if (const QWidget* parent = window.parentWidget())
        frame.moveCenter(parent->window()->geometry().center());
    window.setGeometry(FitToScreen(frame));
}

} // namespace vst
