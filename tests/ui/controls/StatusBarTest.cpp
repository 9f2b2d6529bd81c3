#include "TQSProgressBar.h"
#include "TQSStatusBar.h"

#include "WidgetsApp.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

namespace vst {
namespace {

TEST(StatusBarTest, PanelsHoldTextAndAProgressBarOverPanelOne) {
    test::EnsureWidgetsApp();
    TQSStatusBar bar;
    bar.SetPanels({150, 200, 500});
    auto* progress = new TQSProgressBar;
    bar.PlaceOverPanel(progress, 1);
    bar.resize(900, 24);
    bar.show();
    ASSERT_EQ(bar.PanelCount(), 3);
    bar.SetPanelText(0, "Task: Docs");
    EXPECT_EQ(bar.PanelText(0), "Task: Docs");
    EXPECT_EQ(bar.PanelWidth(0), 150);
    EXPECT_EQ(bar.PanelWidth(1), 200);
    // A long text neither widens panel 0 nor makes it the one that stretches.
    bar.SetPanelText(0, "Task: " + QString("Scanned receipts of the household ").repeated(4));
    QApplication::processEvents();
    EXPECT_EQ(bar.findChild<QWidget*>("StatusPanel0")->width(), 150);
    EXPECT_EQ(bar.findChild<QWidget*>("StatusPanel1")->width(), 200);
    bar.SetPanelWidth(0, 180);
    EXPECT_EQ(bar.PanelWidth(0), 180);
    // The bar lies inside panel 1 and within its bounds.
    const QWidget* panel = progress->parentWidget();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->objectName(), "StatusPanel1");
    EXPECT_TRUE(panel->rect().contains(progress->geometry()));
}

// Whether the bar's top edge past the done part (the frame, when drawn) differs from its
// background.
bool FrameDrawn(TQSProgressBar& bar) {
    const QImage image = bar.grab().toImage();
    return image.pixelColor(image.width() * 3 / 4, 0) != bar.palette().window().color();
}

TEST(StatusBarTest, FramelessProgressBarDrawsNoBorder) {
    test::EnsureWidgetsApp();
    TQSProgressBar bar;
    bar.setRange(0, 100);
    bar.setValue(50);
    bar.setTextVisible(false);
    bar.resize(196, 18);
    EXPECT_TRUE(bar.ShowFrame());
    EXPECT_TRUE(FrameDrawn(bar));
    bar.SetShowFrame(false);
    EXPECT_FALSE(FrameDrawn(bar));
    // The bar itself still shows: the far right stays background, the middle is filled.
    const QImage image = bar.grab().toImage();
    EXPECT_NE(image.pixelColor(40, 9), bar.palette().window().color());
    EXPECT_EQ(image.pixelColor(190, 9), bar.palette().window().color());
}

} // namespace
} // namespace vst
