#include "Icons.h"

#include "WidgetsApp.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace vst {
namespace {

// Every drawing renders at the sizes the windows use (toolbar 48, list 16) and shows
// something: a missing or broken SVG would give a null or blank picture.
TEST(IconsTest, EveryDrawingRendersAtToolbarAndListSizes) {
    test::EnsureWidgetsApp();
    const QStringList names = QDir(QStringLiteral(":/icons")).entryList({QStringLiteral("*.svg")});
    ASSERT_GE(names.size(), 15);
    for (const QString& file : names) {
        const QString name = file.chopped(4);
        const QIcon icon = Icons::Get(name);
        ASSERT_FALSE(icon.isNull()) << name.toStdString();
        for (int size : {16, 48}) {
            const QImage image = icon.pixmap(size, size).toImage();
            EXPECT_EQ(image.width(), size) << name.toStdString();
            int opaque = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    opaque += qAlpha(image.pixel(x, y)) > 128;
            EXPECT_GT(opaque, size * size / 10) << name.toStdString() << " at " << size;
        }
    }
    EXPECT_FALSE(Icons::Application().isNull());
    EXPECT_TRUE(Icons::Get(QStringLiteral("no-such-icon")).isNull());
}

} // namespace
} // namespace vst
