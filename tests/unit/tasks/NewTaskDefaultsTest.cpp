/*
 * Checks how a task name typed by the user becomes a title and a backup folder. SqueezeSpaces does
 * the text work, and the two default functions are then tested on top of it, with the folder
 * placed under the current data folder.
 */
#include "NewTaskDefaults.h"
#include "Paths.h"
#include "TempDir.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace vst {
namespace {

TEST(SqueezeSpaces, DropsSpacesAndCapitalisesWhatFollowedThem) {
    struct Case {
        const char* text;
        const char* capitalised;
        const char* plain;
    };
    const Case cases[] = {
        {"my  documents", "myDocuments", "mydocuments"},
        {" x", "X", "x"},
        {"first", "first", "first"}, // the first character keeps its case
        {"a b c", "aBC", "abc"},
        {"Ends with space ", "EndsWithSpace", "Endswithspace"},
        {"   ", "", ""},
        {"", "", ""},
        {"mail 2 ann", "mail2Ann", "mail2ann"},
        {"über straße", "überStraße", "überstraße"},
        {"a\tb", "a\tb", "a\tb"}, // only spaces are squeezed
        {"a 𐐨b", "a𐐀b", "a𐐨b"},   // a letter outside the basic plane, upper-cased whole
    };
    // Fixes the default locale, so the expected capitals do not hang on the language of the
    // machine that runs the test.
    QLocale::setDefault(QLocale::c());
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(SqueezeSpaces(text, true), QString::fromUtf8(c.capitalised)) << c.text;
        EXPECT_EQ(SqueezeSpaces(text, false), QString::fromUtf8(c.plain)) << c.text;
    }
}

TEST(NewTaskDefaults, TitleAndBackupFolderComeFromTheSqueezedName) {
    test::TempDir data;
    SetDataFolder(QString::fromStdString(data.path().string()));
    EXPECT_EQ(DefaultTitle(QStringLiteral("my documents")), QStringLiteral("myDocuments"));
    EXPECT_EQ(DefaultBackupFolder(QStringLiteral("my documents")),
              QString::fromStdString(data.path().string()) +
                  QStringLiteral("/Archives/myDocuments/"));
    // The data folder outlives this test, so it is cleared again and later tests do not inherit a
    // temporary path.
    SetDataFolder({});
}

} // namespace
} // namespace vst
