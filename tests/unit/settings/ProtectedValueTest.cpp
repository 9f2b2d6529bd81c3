/*
 * Seals texts under a key file in the configuration folder and opens them again. The first sealing
 * creates the key; opening just reads it, and a damaged one stops the work. Each isolated home has
 * its own folder and therefore its own key, which the tests use to get values sealed elsewhere.
 * Failures are reported as ProtectedValueError, so that callers cannot take them for an empty
 * text.
 */
#include "ProtectedValue.h"
#include "IsolatedHome.h"
#include "Paths.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace vst {
namespace {

TEST(ProtectedValue, RoundTripsAndHidesTheText) {
    test::IsolatedHome home;
    // A letter outside ASCII shows that the text encoding survives the round trip.
    const QString secret = QStringLiteral("p\u00e4ss word");
    const QString sealed = ProtectValue(secret);
    EXPECT_TRUE(IsProtectedValue(sealed));
    EXPECT_FALSE(sealed.contains(QStringLiteral("word")));
    EXPECT_NE(ProtectValue(secret), sealed); // a fresh nonce every time
    EXPECT_EQ(UnprotectValue(sealed), secret);
}

TEST(ProtectedValue, PlainAndEmptyValuesStayAsTheyAre) {
    test::IsolatedHome home;
    EXPECT_EQ(ProtectValue(QString()), QString());
    // Text without the sealed prefix is passed through, which is how values stored in plain form
    // stay readable.
    EXPECT_EQ(UnprotectValue(QStringLiteral("old plain")), QStringLiteral("old plain"));
}

// A sealed value that cannot be opened never reads as empty: that would silently turn an
// encrypted backup into a plain one.
TEST(ProtectedValue, ValueThatCannotBeOpenedThrows) {
    QString sealedElsewhere;
    {
        // The inner block ends the first home and with it the access to its key; the sealed text
        // is declared outside to outlive it.
        test::IsolatedHome first;
        sealedElsewhere = ProtectValue(QStringLiteral("secret"));
    }
    test::IsolatedHome home;
    // This sealing also creates a key in the second home, so the foreign value fails under a wrong
    // key and not for lack of one.
    QString damaged = ProtectValue(QStringLiteral("secret"));
    const qsizetype middle = damaged.size() / 2;
    // Puts in A, or B where an A already stands, so the character is sure to change.
    damaged[middle] = damaged[middle] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    // The last value has the prefix but too little behind it.
    for (const QString& stored : {sealedElsewhere, damaged, QStringLiteral("vstsealed1:xx")})
        EXPECT_THROW(UnprotectValue(stored), ProtectedValueError) << stored.toStdString();
}

TEST(ProtectedValue, MissingKeyFileOpensNothingAndIsMadeOnlyBySealing) {
    QString sealed;
    {
        test::IsolatedHome first;
        sealed = ProtectValue(QStringLiteral("secret"));
    }
    test::IsolatedHome home;
    const QString keyFile = ConfigFolder() + QStringLiteral("/secret.key");
    // A plain try is used because the message is checked too, not just the exception type.
    try {
        UnprotectValue(sealed);
        ADD_FAILURE() << "opened without a key";
    } catch (const ProtectedValueError& error) {
        EXPECT_NE(std::string(error.what()).find("is missing"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(QFileInfo::exists(keyFile)); // opening never makes a key
    // Sealing is what creates the key, so this has to follow the check that no key file exists.
    EXPECT_EQ(UnprotectValue(ProtectValue(QStringLiteral("new"))), QStringLiteral("new"));
    EXPECT_TRUE(QFileInfo::exists(keyFile));
}

TEST(ProtectedValue, DamagedKeyFileIsAnErrorAndIsNeverOverwritten) {
    // The sizes are 5, 0 and 33 bytes. An empty file counts as damaged, not as missing, so no new
    // key may be put in its place.
    for (const QByteArray& content : {QByteArray("short"), QByteArray(), QByteArray(33, 'k')}) {
        test::IsolatedHome home;
        const QString keyFile = ConfigFolder() + QStringLiteral("/secret.key");
        QFile file(keyFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        try {
            ProtectValue(QStringLiteral("secret"));
            ADD_FAILURE() << "sealed under a damaged key file of " << content.size() << " bytes";
        } catch (const ProtectedValueError& error) {
            EXPECT_NE(std::string(error.what()).find(keyFile.toStdString()), std::string::npos)
                << error.what();
            EXPECT_NE(std::string(error.what()).find("damaged"), std::string::npos) << error.what();
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Values sealed under the original key might still be recovered from a backup of it, so
        // the file has to stay as found.
        EXPECT_EQ(file.readAll(), content);
    }
}

TEST(ProtectedValue, KeyFileIsPrivate) {
    test::IsolatedHome home;
    ProtectValue(QStringLiteral("x"));
    const QFileInfo key(ConfigFolder() + QStringLiteral("/secret.key"));
    ASSERT_TRUE(key.exists());
    // Masks out the group and other bits and expects none of them; the owner's own permissions are
    // not checked.
    EXPECT_EQ(key.permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
}

} // namespace
} // namespace vst
