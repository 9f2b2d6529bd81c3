#include "IsolatedHome.h"
#include "Paths.h"
#include "ProtectedValue.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace vst {
namespace {

TEST(ProtectedValue, RoundTripsAndHidesTheText) {
    test::IsolatedHome home;
    const QString secret = QStringLiteral("p\u00e4ss word");
    const QString sealed = ProtectValue(secret);
    EXPECT_TRUE(IsProtectedValue(sealed));
    EXPECT_FALSE(sealed.contains(QStringLiteral("word")));
    EXPECT_NE(ProtectValue(secret), sealed); // a fresh nonce every time
    EXPECT_EQ(UnprotectValue(sealed), secret);
}

TEST(ProtectedValue, PlainAndEmptyValuesAndDamage) {
    test::IsolatedHome home;
    EXPECT_EQ(ProtectValue(QString()), QString());
    EXPECT_EQ(UnprotectValue(QStringLiteral("old plain")), QStringLiteral("old plain"));
    QString sealed = ProtectValue(QStringLiteral("secret"));
    const qsizetype middle = sealed.size() / 2;
    sealed[middle] = sealed[middle] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    EXPECT_EQ(UnprotectValue(sealed), QString());
    EXPECT_EQ(UnprotectValue(QStringLiteral("vstsealed1:xx")), QString());
}

TEST(ProtectedValue, AnotherUsersKeyCannotOpenTheValue) {
    QString sealed;
    {
        test::IsolatedHome first;
        sealed = ProtectValue(QStringLiteral("secret"));
    }
    test::IsolatedHome second;
    EXPECT_EQ(UnprotectValue(sealed), QString());
}

TEST(ProtectedValue, KeyFileIsPrivate) {
    test::IsolatedHome home;
    ProtectValue(QStringLiteral("x"));
    const QFileInfo key(ConfigFolder() + QStringLiteral("/secret.key"));
    ASSERT_TRUE(key.exists());
    EXPECT_EQ(key.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
}

} // namespace
} // namespace vst
