/*
 * Builds the burning page on a scripted engine to show how it filters what an engine reports and
 * what it does when a query fails. The script must be filled in before the form is made, since the
 * constructor fills the lists.
 */
#include "FWriteCDNero.h"
#include "OpticumTestSupport.h"
#include "ScriptedEngine.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include <gtest/gtest.h>

namespace opticum::test {
namespace {

// What engines may report that the real one on pseudo-drives never does.
TEST(OpticumFormOnAScriptedEngine, ListsEachSpeedOnceAndNeverTheImageRecorder) {
    EnsureWidgetsApp();
    Script script;
    script.driveNames = {"Writer", "Image Recorder"};
    // The repeated 8 must collapse into one entry.
    script.speeds = {4, 8, 8, 16};
    const TFWriteCDNero form(ScriptedFactory(script, std::make_shared<Record>()));
    EXPECT_EQ(ComboItems(form.drive), QStringList{QStringLiteral("Writer")});
    EXPECT_EQ(ComboItems(form.SpeedNero), (QStringList{"4", "8", "16"}));
}

TEST(OpticumFormOnAScriptedEngine, AnyFailureWhileThePageIsBuiltMeansNoEngine) {
    EnsureWidgetsApp();
    Script script;
    // Only the speed query fails here, yet the page treats the whole engine as absent.
    script.speedsFail = true;
    const TFWriteCDNero form(ScriptedFactory(script, std::make_shared<Record>()));
    EXPECT_EQ(form.verNero->text(), QStringLiteral("Nero not found."));
    EXPECT_FALSE(form.UseNero->isEnabled());
}

} // namespace
} // namespace opticum::test
