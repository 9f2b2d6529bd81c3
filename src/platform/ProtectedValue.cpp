/*
 * Seals short texts with libsodium's secretbox under a per-user key and opens them again. The key
 * lives in a file in the configuration folder; userKey reads it once, or has makeKey create it
 * when a value is first sealed, and then serves it from memory. A sealed value is the prefix
 * followed by base64 of nonce, authentication tag and ciphertext. Failures come out as
 * ProtectedValueError.
 */
#include "ProtectedValue.h"

#include "Paths.h"

#include <QByteArray>
#include <QFile>
#include <QMutex>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>

namespace vst {
namespace {

const QLatin1String prefix("vstsealed1:");

std::string keyProblem(const QString& path, const std::string& what) {
    return "the key file " + QFile::encodeName(path).toStdString() + " " + what;
}

// The key of an existing key file; nullopt when there is none. A key file that exists
// but cannot be read or has the wrong size is an error: it is never replaced, since
// every value sealed under it would be lost with it.
std::optional<QByteArray> readKey(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw ProtectedValueError(
            keyProblem(path, std::string("cannot be read: ") + std::strerror(errno)));
    }
    // One byte more than a key, so that a file that is too long is noticed: the read then fills
    // the whole buffer and the size test below fails.
    QByteArray key(crypto_secretbox_KEYBYTES + 1, Qt::Uninitialized);
    qsizetype size = 0;
    while (size < key.size()) {
        const ssize_t n = ::read(fd, key.data() + size, static_cast<size_t>(key.size() - size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // close may change errno, so it is saved first.
            const int error = errno;
            ::close(fd);
            throw ProtectedValueError(
                keyProblem(path, std::string("cannot be read: ") + std::strerror(error)));
        }
        if (n == 0)
            break;
        size += n;
    }
    ::close(fd);
    if (size != crypto_secretbox_KEYBYTES)
        throw ProtectedValueError(keyProblem(path, "is damaged: it does not hold a key of " +
                                                       std::to_string(crypto_secretbox_KEYBYTES) +
                                                       " bytes"));
    key.resize(size);
    return key;
}

// A new key, published with link() so that a key file made meanwhile by another process
// is never overwritten: then that one is used.
QByteArray makeKey(const QString& path) {
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    randombytes_buf(key.data(), static_cast<size_t>(key.size()));
    // The temporary file lies beside the key file because link cannot cross file systems.
    std::string temp = QFile::encodeName(path).toStdString() + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC); // mode 0600
    if (fd < 0)
        throw ProtectedValueError(
            keyProblem(path, std::string("cannot be made: ") + std::strerror(errno)));
    // The bytes are synced before the link gives them their final name, so a crash should not
    // leave a key file without its content.
    const bool written =
        ::write(fd, key.constData(), static_cast<size_t>(key.size())) == key.size() &&
        ::fsync(fd) == 0;
    const int writeError = errno;
    ::close(fd);
    // link fails with EEXIST where rename would replace the existing file.
    const bool linked = written && ::link(temp.c_str(), QFile::encodeName(path).constData()) == 0;
    // Saved before unlink can change errno. Removing the temporary name does no harm after
    // success, as the key stays reachable under its other name.
    const int linkError = errno;
    ::unlink(temp.c_str());
    if (linked)
        return key;
    // Another process was first: its key is used and the one made here is dropped, so both seal
    // under the same key.
    if (written && linkError == EEXIST) {
        if (const auto existing = readKey(path))
            return *existing;
    }
    throw ProtectedValueError(keyProblem(
        path, std::string("cannot be made: ") + std::strerror(written ? linkError : writeError)));
}

// The key is read once per key file; the lock makes the first use safe from any thread.
QByteArray userKey(bool makeIfMissing) {
    static QMutex lock;
    static QString cachedPath;
    static QByteArray key;
    const QString path = ConfigFolder() + QStringLiteral("/secret.key");
    QMutexLocker locker(&lock);
    // The cache holds for one path only; a different configuration folder leads to a fresh read.
    if (path == cachedPath)
        return key;
    // Must come before the random numbers in makeKey. It gives 1 when the library is already
    // started, so only negative results are failures.
    if (sodium_init() < 0)
        throw ProtectedValueError("libsodium cannot start");
    std::optional<QByteArray> found = readKey(path);
    if (!found) {
        // Opening a value asks for no new key, since a new one could not open what was sealed
        // under the old.
        if (!makeIfMissing)
            throw ProtectedValueError(keyProblem(path, "is missing"));
        found = makeKey(path);
    }
    key = *found;
    // Set last, so that after an exception nothing counts as cached and the next call tries again.
    cachedPath = path;
    return key;
}

} // namespace

bool IsProtectedValue(const QString& stored) {
    return stored.startsWith(prefix);
}

QString ProtectValue(const QString& plain) {
    // Empty text stays empty and needs no key file.
    if (plain.isEmpty())
        return {};
    const QByteArray key = userKey(true);
    const QByteArray message = plain.toUtf8();
    // Room for nonce (24 bytes), tag (16) and ciphertext, which is as long as the message: "abc"
    // takes 43 bytes, or 60 characters of base64.
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(),
                      Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    // A nonce must not repeat under one key. A fresh random one each time also makes equal texts
    // seal differently.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(message.constData()),
                          static_cast<unsigned long long>(message.size()), nonce,
                          reinterpret_cast<const unsigned char*>(key.constData()));
    return prefix + QString::fromLatin1(sealed.toBase64());
}

QString UnprotectValue(const QString& stored) {
    // Text without the prefix was stored unsealed and is handed back as it is.
    if (!IsProtectedValue(stored))
        return stored;
    const QByteArray sealed = QByteArray::fromBase64(stored.mid(prefix.size()).toLatin1());
    const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Checked before the subtraction below, which would otherwise give a negative length.
    if (sealed.size() < overhead)
        throw ProtectedValueError("the stored value is damaged");
    const QByteArray key = userKey(false);
    QByteArray message(sealed.size() - overhead, Qt::Uninitialized);
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
    // The length passed covers tag and ciphertext, without the nonce. The tag is verified first,
    // so a wrong key or changed bytes end in the exception and not in garbled text.
    if (crypto_secretbox_open_easy(
            reinterpret_cast<unsigned char*>(message.data()), nonce + crypto_secretbox_NONCEBYTES,
            static_cast<unsigned long long>(sealed.size() - crypto_secretbox_NONCEBYTES), nonce,
            reinterpret_cast<const unsigned char*>(key.constData())) != 0)
        throw ProtectedValueError("it was sealed with another key, or it is damaged");
    return QString::fromUtf8(message);
}

} // namespace vst
