#pragma once

#include <QString>

#include <stdexcept>

namespace vst {

// Secrets (task and monitor passwords) are never stored readable: they are sealed with
// libsodium's secretbox under a per-user key kept in ConfigFolder()/secret.key (mode 0600,
// made on first use). A sealed value carries a prefix that plain values never have.

// A sealed value cannot be opened, or the key file cannot be used; what() says why.
class ProtectedValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Sealed form of a plain text; an empty text stays empty. A key is made only where no key
// file exists: one that cannot be read or is damaged throws ProtectedValueError.
QString ProtectValue(const QString& plain);

// Plain text of a stored value: a sealed value is opened, any other value is returned
// as it is (plain values of older files keep working). A sealed value that cannot be
// opened (lost or replaced key, another user's key, damage) throws ProtectedValueError:
// it never reads as empty, which would silently drop an archive's encryption.
QString UnprotectValue(const QString& stored);

bool IsProtectedValue(const QString& stored);

} // namespace vst
