#pragma once

#include "PluginContract.h"
#include "VarList.h"

#include <QString>
#include <QStringList>

// The task parameters of the burning plug-in, as the page and the job read them from
// the host's variable list.
namespace opticum {

inline const QString KeyEnable = QStringLiteral("Opticum_Enable");
inline const QString KeyDrive = QStringLiteral("Opticum_Drive");
inline const QString KeySpeed = QStringLiteral("Opticum_Speed");
inline const QString KeyCheckAfterWriting = QStringLiteral("Opticum_CheckAfterWriting");
inline const QString KeyEraseCDBeforeWrite = QStringLiteral("Opticum_EraseCDBeforeWrite");
inline const QString KeyImageFileName = QStringLiteral("Opticum_ImageFileName");

// The page's parameters, in the order the host registers them.
inline const QStringList PageParams = {KeyEnable, KeyDrive, KeySpeed, KeyCheckAfterWriting,
                                       KeyEraseCDBeforeWrite};

// The host's list: the plug-in works on it in place through the shared code.
vst::TVarList& HostList(VstVarList* list);

// On only when the value is exactly "1".
bool SwitchOn(const vst::TVarList& vars, const QString& key);
// A list position; a value that is not a whole number counts as 0.
int PositionOf(const vst::TVarList& vars, const QString& key);

} // namespace opticum
