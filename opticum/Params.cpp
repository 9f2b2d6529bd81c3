/*
 * Views the host's variable list as the shared code's type and reads switches and list positions
 * from it.
 */
#include "Params.h"

#include <cstddef>

namespace opticum {

// The cast in HostList needs both types laid out alike, so a change to one must be made in the
// other.
static_assert(sizeof(vst::TVarList) == sizeof(VstVarList));
static_assert(offsetof(vst::TVariable, value) == offsetof(VstVariable, value));

vst::TVarList& HostList(VstVarList* list) {
    return *reinterpret_cast<vst::TVarList*>(list);
}

bool SwitchOn(const vst::TVarList& vars, const QString& key) {
    return vars.GetVar(key) == QLatin1String("1");
}

int PositionOf(const vst::TVarList& vars, const QString& key) {
    bool whole = false;
    const int position = vars.GetVar(key).toInt(&whole);
    return whole ? position : 0;
}

} // namespace opticum
