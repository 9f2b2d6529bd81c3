/*
 * Builds menu entries that mirror an existing action under another caption. State flows from the
 * action to the entry through the changed signal, and a click flows back through trigger().
 */
#include "MenuItem.h"

#include <QAction>
#include <QMenu>

namespace vst {

QAction* MenuItem(QMenu* menu, QAction* action, const QString& caption) {
    QAction* item = menu->addAction(action->icon(), caption);
    item->setCheckable(action->isCheckable());
    const auto follow = [item, action] {
        item->setEnabled(action->isEnabled());
        item->setChecked(action->isChecked());
    };
    follow();
    // The item is the context object, so destroying it also drops this connection and the pointer
    // captured in it.
    QObject::connect(action, &QAction::changed, item, follow);
    // trigger() flips a checkable action itself, as the tray's menu does.
    QObject::connect(item, &QAction::triggered, action, &QAction::trigger);
    return item;
}

void AddMenuItems(QMenu* menu, std::initializer_list<std::pair<QAction*, const char*>> items) {
    for (const auto& [action, caption] : items) {
        if (action)
            MenuItem(menu, action, QString::fromUtf8(caption));
        else
            menu->addSeparator();
    }
}

} // namespace vst
