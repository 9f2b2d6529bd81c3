#pragma once

#include <QRect>

class QWidget;

namespace vst {

// A window's rectangle cut down to the screen it lies on and moved onto it, with room
// for the window manager's frame (stored on a bigger screen, grown by a long name, or
// placed beside a window near the screen's edge).
QRect FitToScreen(QRect frame);

// Where a secondary window first opens: centred over the window of its parent, on screen.
void PlaceOverParent(QWidget& window);

} // namespace vst
