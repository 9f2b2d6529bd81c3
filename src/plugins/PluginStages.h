#pragma once

namespace vst {

class OptionsList;
class TTask;

// Rewrites the task's system values before a plug-in stage or a task page: the Sys_
// values that describe the task, a clean answer (Sys_cod_status "1", Sys_text_status
// empty), then a copy of every program setting.
void FillSysVars(TTask& task, const OptionsList& options);

} // namespace vst
