/*
 * Hands a text to the clipboard of the running Qt GUI application.
 */
#include "Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace vst {

void CopyTextToClipboard(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

} // namespace vst
