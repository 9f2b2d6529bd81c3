#pragma once

#include "Registry.h"

#include <QString>

namespace vst {

// %reference% expansion. A "%" starts a reference that runs to the next "%" or to the
// end of the text; the reference is replaced, every other character is copied. A
// reference that reaches the end of the text is replaced too and ends the text.

// Each %NAME% becomes the process's environment variable NAME (empty when unset).
QString EnvExpand(const QString& text);

// The string value named by "<key path>/<value name>" under the root, split at the last
// "/" (key paths here hold "/" themselves); empty on any failure.
QString RegReadPath(const QString& reference, RegistryRoot root);

// Each %reference% becomes RegReadPath(reference, root).
QString RegExpand(const QString& text, RegistryRoot root);

// Each %reference% whose trimmed name equals the trimmed name (letter case counts)
// becomes the value; every other reference is dropped.
QString MacroReplace(const QString& text, const QString& name, const QString& value);

} // namespace vst
