#pragma once

#include "Bstr.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace vst {

// One named text value. Its layout is shared with plug-ins, which read and replace
// values in place: {type, name, value, isSystem}.
struct TVariable {
    const void* type;
    BSTR name;
    BSTR value;
    std::uint8_t isSystem;
};

// Ordered list of named values (names unique under the trimmed, case-insensitive rule).
// It crosses into plug-ins by address: {type, items, count, capacity}. It owns its
// variables and their strings.
class TVarList {
public:
    // Returned by GetVar for a name that is not in the list.
    static const QString NotFound;

    TVarList();
    ~TVarList();
    TVarList(const TVarList&) = delete;
    TVarList& operator=(const TVarList&) = delete;

    TVariable* FindVar(const QString& name) const;
    QString GetVar(const QString& name) const;
    QString GetVarDef(const QString& name, const QString& fallback) const;
    void AddVar(const QString& name, const QString& value, bool replace, bool isSystem);
    void SetVar(const QString& name, const QString& value);
    void Clear();

    int Count() const { return count_; }
    const TVariable* At(int index) const { return items_[index]; }
    QString NameAt(int index) const;
    QString ValueAt(int index) const;

    // Copies every variable of the other list in with AddVar(replace, system).
    void CopyFrom(const TVarList& other);

private:
    // Shared layout: these four fields and their order are what plug-ins see.
    const void* type_;
    TVariable** items_;
    std::int32_t count_;
    std::int32_t capacity_;

    friend struct VarListLayout;
};

// Conversions between QString and shared strings.
BSTR ToBstr(const QString& text);
QString FromBstr(const VstChar* text);

// Name comparison: both trimmed of characters up to code 32, then compared without case.
bool SameVarName(const QString& a, const QString& b);

} // namespace vst
