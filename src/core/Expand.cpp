/*
 * Expands %reference% parts of a text in one left-to-right scan. The public functions differ only
 * in the callback that turns a reference into its value: the environment, the registry or one
 * named macro. Inserted values go straight to the result and are not scanned again, so a "%"
 * inside a value starts no new reference.
 */
#include "Expand.h"

#include "Environment.h"

namespace vst {
namespace {

// The one scanner behind every expansion: replacement(name) stands in for each reference.
template <typename Replacement>
QString expandReferences(const QString& text, Replacement replacement) {
    QString result;
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf(u'%', at);
        if (open < 0) {
            result += QStringView(text).mid(at);
            break;
        }
        result += QStringView(text).mid(at, open - at);
        const qsizetype close = text.indexOf(u'%', open + 1);
        const QString name = close < 0 ? text.mid(open + 1) : text.mid(open + 1, close - open - 1);
        result += replacement(name);
        if (close < 0)
            break;
        // The closing "%" is consumed, so it cannot open the next reference: in "%A%B%C%", A and C
        // are references and B is plain text.
        at = close + 1;
    }
    return result;
}

} // namespace

QString EnvExpand(const QString& text) {
    return expandReferences(text, [](const QString& name) { return GetEnvVar(name); });
}

QString RegReadPath(const QString& reference, RegistryRoot root) {
    const qsizetype slash = reference.lastIndexOf(u'/');
    if (slash < 0)
        return {};
    return RegistryRead(root, reference.left(slash), reference.mid(slash + 1)).value_or(QString());
}

QString RegExpand(const QString& text, RegistryRoot root) {
    return expandReferences(
        text, [root](const QString& reference) { return RegReadPath(reference, root); });
}

// Since other references are dropped, a second call for another name no longer finds them in the
// result.
QString MacroReplace(const QString& text, const QString& name, const QString& value) {
    const QString wanted = name.trimmed();
    return expandReferences(text, [&](const QString& reference) {
        return reference.trimmed() == wanted ? value : QString();
    });
}

} // namespace vst
