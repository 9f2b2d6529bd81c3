/*
 * Checks that copied text reads back unchanged from the clipboard, line break and umlaut included.
 */
#include "Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace vst {
namespace {

TEST(CopyTextToClipboard, TheTextIsWhatTheClipboardHolds) {
    // QGuiApplication keeps references to argc and argv, so both must outlive it.
    static int argc = 1;
    static char name[] = "clipboard-test";
    static char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    for (const QString& text :
         {QStringLiteral("/home/ann/Archives/Docs2024.zip"), QStringLiteral("zwei\nZeilen ü")}) {
        CopyTextToClipboard(text);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    }
}

} // namespace
} // namespace vst
