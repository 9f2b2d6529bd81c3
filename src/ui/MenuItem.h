#pragma once

#include <initializer_list>
#include <utility>

class QAction;
class QMenu;
class QString;

namespace vst {

// A menu item with its own caption that runs the action and follows its state.
QAction* MenuItem(QMenu* menu, QAction* action, const QString& caption);
// Menu items in order, each an action with its caption; a null action is a separator.
void AddMenuItems(QMenu* menu, std::initializer_list<std::pair<QAction*, const char*>> items);

} // namespace vst
