/*
 * Keeps named text values in a plain array of pointers whose memory layout plug-ins read directly.
 * Lookups go through FindVar, which the reading and changing methods build on, so they share one
 * rule for equal names. Strings are stored as BSTRs and converted to and from QString at the
 * edges. The list has no lock of its own.
 */
#include "VarList.h"

#include <cstdlib>
#include <new>

namespace vst {
namespace {

// Marks blocks made by this module; plug-ins treat it as opaque.
const char kListType = 0;
const char kVariableType = 0;

// Control characters such as tabs and line breaks go together with the spaces; text made of
// nothing else becomes empty.
QString trimmedControl(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start].unicode() <= 32)
        ++start;
    while (end > start && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(start, end - start);
}

void replaceValue(TVariable* variable, const QString& value) {
    // The new string is made first: if its allocation throws, the variable still holds its old
    // value rather than a freed pointer.
    BSTR fresh = ToBstr(value);
    BstrFree(variable->value);
    variable->value = fresh;
}

} // namespace

// Compile-time checks only, in a struct because the list names it as a friend, which opens the
// private fields to offsetof. With 8-byte pointers TVariable's fields lie at 0, 8, 16 and 24.
struct VarListLayout {
    static_assert(offsetof(TVariable, type) == 0);
    static_assert(offsetof(TVariable, name) == sizeof(void*));
    static_assert(offsetof(TVariable, value) == 2 * sizeof(void*));
    static_assert(offsetof(TVariable, isSystem) == 3 * sizeof(void*));
    static_assert(offsetof(TVarList, type_) == 0);
    static_assert(offsetof(TVarList, items_) == sizeof(void*));
    static_assert(offsetof(TVarList, count_) == 2 * sizeof(void*));
    static_assert(offsetof(TVarList, capacity_) == 2 * sizeof(void*) + 4);
    static_assert(sizeof(TVarList) == 2 * sizeof(void*) + 8);
};

const QString TVarList::NotFound = QStringLiteral("``");

BSTR ToBstr(const QString& text) {
    // Empty text is stored as a null pointer, which FromBstr turns back into an empty string.
    if (text.isEmpty())
        return nullptr;
    BSTR result = BstrAlloc(reinterpret_cast<const VstChar*>(text.utf16()),
                            static_cast<std::uint32_t>(text.size()));
    if (!result)
        throw std::bad_alloc();
    return result;
}

QString FromBstr(const VstChar* text) {
    if (!text)
        return {};
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), BstrLength(text));
}

bool SameVarName(const QString& a, const QString& b) {
    return trimmedControl(a).compare(trimmedControl(b), Qt::CaseInsensitive) == 0;
}

TVarList::TVarList() : type_(&kListType), items_(nullptr), count_(0), capacity_(0) {}

TVarList::~TVarList() {
    Clear();
    std::free(items_);
}

void TVarList::Clear() {
    for (std::int32_t i = 0; i < count_; ++i) {
        BstrFree(items_[i]->name);
        BstrFree(items_[i]->value);
        delete items_[i];
    }
    // The pointer array and its capacity stay for reuse; the destructor frees them.
    count_ = 0;
}

// The returned pointer survives growth of the array, which moves only the pointers, but not
// Clear().
TVariable* TVarList::FindVar(const QString& name) const {
    for (std::int32_t i = 0; i < count_; ++i)
        if (SameVarName(FromBstr(items_[i]->name), name))
            return items_[i];
    return nullptr;
}

QString TVarList::GetVar(const QString& name) const {
    const TVariable* variable = FindVar(name);
    // Trimmed on reading only; the stored text keeps its blanks and ValueAt returns them.
    return variable ? trimmedControl(FromBstr(variable->value)) : NotFound;
}

QString TVarList::GetVarDef(const QString& name, const QString& fallback) const {
    const QString value = GetVar(name);
    return value == NotFound ? fallback : value;
}

void TVarList::AddVar(const QString& name, const QString& value, bool replace, bool isSystem) {
    TVariable* variable = FindVar(name);
    if (!variable) {
        if (count_ == capacity_) {
            const std::int32_t grown = capacity_ ? capacity_ * 2 : 16;
            // Held apart until checked: a failed realloc leaves the old block alive, and items_
            // must go on pointing to it.
            void* block =
                std::realloc(items_, sizeof(TVariable*) * static_cast<std::size_t>(grown));
            if (!block)
                throw std::bad_alloc();
            items_ = static_cast<TVariable**>(block);
            capacity_ = grown;
        }
        variable = new TVariable{&kVariableType, ToBstr(name), ToBstr(value), 0};
        items_[count_++] = variable;
    } else if (replace) {
        replaceValue(variable, value);
    }
    // Also reached when an existing value is kept because replace is false.
    variable->isSystem = isSystem ? 1 : 0;
}

void TVarList::SetVar(const QString& name, const QString& value) {
    // An unknown name is ignored, and the system flag stays as it was.
    if (TVariable* variable = FindVar(name))
        replaceValue(variable, value);
}

// The index is not checked; it must lie in 0 .. Count() - 1.
QString TVarList::NameAt(int index) const {
    return FromBstr(items_[index]->name);
}
QString TVarList::ValueAt(int index) const {
    return FromBstr(items_[index]->value);
}

void TVarList::CopyFrom(const TVarList& other) {
    for (int i = 0; i < other.Count(); ++i)
        AddVar(other.NameAt(i), other.ValueAt(i), true, other.At(i)->isSystem != 0);
}

} // namespace vst
