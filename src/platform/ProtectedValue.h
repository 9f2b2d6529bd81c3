#pragma once

#include <QString>

namespace vst {

// Secrets (task and monitor passwords) are never stored readable: they are sealed with
// libsodium's secretbox under a per-user key kept in ConfigFolder()/secret.key (mode 0600,
// made on first use). A sealed value carries a prefix that plain values never have.

// Sealed form of a plain text; an empty text stays empty.
QString ProtectValue(const QString& plain);

// Plain text of a stored value: a sealed value is opened, any other value is returned
// as it is (plain values of older files keep working). A sealed value that cannot be
// opened (another user's key, damage) gives an empty text.
QString UnprotectValue(const QString& stored);

bool IsProtectedValue(const QString& stored);

} // namespace vst
