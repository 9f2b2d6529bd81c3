#include "ProtectedValue.h"

#include "AtomicFile.h"
#include "Paths.h"

#include <QByteArray>
#include <QFile>
#include <QMutex>

#include <sodium.h>

#include <stdexcept>
#include <sys/stat.h>

namespace vst {
namespace {

const QLatin1String prefix("vstsealed1:");

QByteArray loadOrMakeKey(const QString& path) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray key = file.readAll();
        if (key.size() == crypto_secretbox_KEYBYTES) return key;
    }
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    randombytes_buf(key.data(), static_cast<size_t>(key.size()));
    const mode_t old = ::umask(077);
    try {
        WriteFileAtomically(QFile::encodeName(path).toStdString(),
                            std::string_view(key.constData(), static_cast<size_t>(key.size())));
    } catch (...) {
        ::umask(old);
        throw;
    }
    ::umask(old);
    ::chmod(QFile::encodeName(path).constData(), 0600);
    return key;
}

// The key is read once per key file; the lock makes the first use safe from any thread.
QByteArray userKey() {
    static QMutex lock;
    static QString cachedPath;
    static QByteArray key;
    const QString path = ConfigFolder() + QStringLiteral("/secret.key");
    QMutexLocker locker(&lock);
    if (path != cachedPath) {
        if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
        key = loadOrMakeKey(path);
        cachedPath = path;
    }
    return key;
}

} // namespace

bool IsProtectedValue(const QString& stored) { return stored.startsWith(prefix); }

QString ProtectValue(const QString& plain) {
    if (plain.isEmpty()) return {};
    const QByteArray key = userKey();
    const QByteArray message = plain.toUtf8();
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(),
                      Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(message.constData()),
                          static_cast<unsigned long long>(message.size()), nonce,
                          reinterpret_cast<const unsigned char*>(key.constData()));
    return prefix + QString::fromLatin1(sealed.toBase64());
}

QString UnprotectValue(const QString& stored) {
    if (!IsProtectedValue(stored)) return stored;
    const QByteArray sealed = QByteArray::fromBase64(stored.mid(prefix.size()).toLatin1());
    const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    if (sealed.size() < overhead) return {};
    const QByteArray key = userKey();
    QByteArray message(sealed.size() - overhead, Qt::Uninitialized);
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(message.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   static_cast<unsigned long long>(sealed.size() - crypto_secretbox_NONCEBYTES),
                                   nonce, reinterpret_cast<const unsigned char*>(key.constData())) != 0)
        return {};
    return QString::fromUtf8(message);
}

} // namespace vst
