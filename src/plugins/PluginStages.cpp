// FillSysVars and TPluginsList::RunPlugins: what the host hands a job and takes back.
#include "PluginStages.h"

#include "Options.h"
#include "PluginContract.h"
#include "PluginHost.h"
#include "PluginLibrary.h"
#include "PluginWorker.h"
#include "PluginsList.h"
#include "Task.h"
#include "VarList.h"

#include <QStringList>

#include <chrono>
#include <cstddef>
#include <thread>

namespace vst {
namespace {

// The list crosses the library boundary by a plain cast in shared(), not by conversion, so both
// sides must agree on its layout. A field added or moved on one side only stops the build here
// instead of letting a plug-in read the wrong bytes.
static_assert(sizeof(TVarList) == sizeof(VstVarList));
static_assert(sizeof(TVariable) == sizeof(VstVariable));
static_assert(offsetof(TVariable, name) == offsetof(VstVariable, name));
static_assert(offsetof(TVariable, value) == offsetof(VstVariable, value));
static_assert(offsetof(TVariable, isSystem) == offsetof(VstVariable, isSystem));

const QString kCodStatus = QStringLiteral("Sys_cod_status");
const QString kTextStatus = QStringLiteral("Sys_text_status");

// A job that reports progress only through PluginStatus is polled at this pace rather
// than in a busy loop that would keep a processor busy for the whole job.
constexpr std::chrono::milliseconds statusPollPause{20};

// Every line gets its own break, the last one too: "a" and "b" give "a\r\nb\r\n", and an empty
// list gives an empty text.
QString linesWithBreaks(const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

void setSystemValue(TVarList& vars, const QString& name, const QString& value) {
    vars.AddVar(name, value, true, true);
}

// All jobs of a stage share one variable list. Without this reset a plug-in that sets no answer
// would be logged with the code and text of the one before it.
void resetAnswer(TVarList& vars) {
    setSystemValue(vars, kCodStatus, QStringLiteral(VST_PLUGIN_STATUS_SUCCESS));
    setSystemValue(vars, kTextStatus, QString());
}

// Nothing is copied: the plug-in reads and writes the host's own list, so the list must outlive
// the job.
VstVarList* shared(TVarList& vars) {
    return reinterpret_cast<VstVarList*>(&vars);
}

// Any of these may be null when the library lacks the export. Both callers test the ones they use
// before the first call; only a job run for a worker needs status.
struct JobExports {
    VstPluginInitFn init;
    VstPluginExecFn exec;
    VstPluginUnLoadFn unload;
    VstPluginStatusFn status;

    explicit JobExports(const PluginLibrary& library)
        : init(library.Find<VstPluginInitFn>("PluginInit")),
          exec(library.Find<VstPluginExecFn>("PluginExec")),
          unload(library.Find<VstPluginUnLoadFn>("PluginUnLoad")),
          status(library.Find<VstPluginStatusFn>("PluginStatus")) {}
};

// Hands the job handle back to PluginUnLoad however the step ends, before the library
// that runs the job is released.
class StartedJob {
public:
    // Constructing the object starts the job, so exec and unload must already have been tested and
    // the system values must be in place.
    StartedJob(const JobExports& exports, TVarList& vars)
        : unload_(exports.unload), handle_(exports.exec(shared(vars), PluginHost().MainWindow)) {}
    ~StartedJob() { unload_(handle_); }
    // A copy would hand the same handle to PluginUnLoad twice.
    StartedJob(const StartedJob&) = delete;
    StartedJob& operator=(const StartedJob&) = delete;

    void* handle() const { return handle_; }

private:
    VstPluginUnLoadFn unload_;
    void* handle_;
};

// Blocks the calling thread. The status is asked before the first pause, so a job that finished
// inside exec costs no wait.
void waitUntilFinished(VstPluginStatusFn status, void* job) {
    while (!status(job))
        std::this_thread::sleep_for(statusPollPause);
}

// The job's answer as a status code; a missing or unreadable answer is an error.
long long answerCode(const TVarList& vars) {
    const QString answer = vars.GetVar(kCodStatus);
    bool ok = false;
    const long long code = answer.toLongLong(&ok);
    // "2" passes through as 2, while an empty text or "done" fails the conversion and becomes 3,
    // the code that counts as an error.
    return ok ? code : 3;
}

// Answer 2 is logged at level 1 and answer 3 at level 2. Everything else, including success and a
// number such as 7, gets level 0.
int logLevelOf(long long code) {
    switch (code) {
    case 2:
        return 1;
    case 3:
        return 2;
    default:
        return 0;
    }
}

QString jobLogLine(const QString& caption, const TVarList& vars) {
    return QStringLiteral("        Plugin: \"") + caption + QStringLiteral("\". Task: \"") +
           vars.GetVarDef(QStringLiteral("Sys_task_name"), QStringLiteral("NONAME")) +
           QStringLiteral("\". ") + vars.GetVarDef(kTextStatus, QStringLiteral("Unknown!"));
}

void runWorkerJob(const TPluginInfo& plugin, const QString& path, TVarList& vars,
                  PluginWorker& worker) {
    // Declared before the job so that it is destroyed after it: PluginUnLoad still needs the
    // library's code in memory.
    const PluginLibrary library(path);
    if (!library)
        return;
    const JobExports exports(library);
    if (!exports.init || !exports.exec || !exports.unload || !exports.status)
        return;

    exports.init(PluginHost().Application);
    worker.ShowStep(plugin.Caption);
    // Set just before exec so that each job sees the errors of the jobs before it: 2 failed files
    // and 1 plug-in error give "3".
    setSystemValue(vars, QStringLiteral("Sys_error_count"),
                   QString::number(worker.FailedFileCount() + worker.PluginErrorCount));
    const StartedJob job(exports, vars);
    waitUntilFinished(exports.status, job.handle());

    // The answer is read only after the job reports its end, because the job may write to the
    // shared list until then.
    const long long code = answerCode(vars);
    if (code == 3)
        ++worker.PluginErrorCount;
    worker.WriteLogLine(jobLogLine(plugin.Caption, vars), logLevelOf(code));
    worker.ShowStep(plugin.Caption);
    // Has to come after the log line, which takes its text from the same variables.
    resetAnswer(vars);
}

// The handle goes from exec straight to unload, with no polling. The answer is neither read nor
// reset, so whatever the plug-in wrote stays in the variables for the next one and for the caller.
void runQuickJob(const QString& path, TVarList& vars) {
    const PluginLibrary library(path);
    if (!library)
        return;
    const JobExports exports(library);
    if (!exports.init || !exports.exec || !exports.unload)
        return;
    const PluginHostContext host = PluginHost();
    exports.init(host.Application);
    exports.unload(exports.exec(shared(vars), host.MainWindow));
}

} // namespace

// The values go into the task's own Vars, the kind of list RunPlugins then passes to the plug-ins.
// The answer is cleared here for the first job of a stage; runWorkerJob clears it again after each
// one.
void FillSysVars(TTask& task, const OptionsList& options) {
    TVarList& vars = task.Vars;
    setSystemValue(vars, QStringLiteral("Sys_task_name"), task.TaskName);
    setSystemValue(vars, QStringLiteral("Sys_include_list"), linesWithBreaks(task.Include));
    setSystemValue(vars, QStringLiteral("Sys_exclude_list"), linesWithBreaks(task.Exclude));
    setSystemValue(vars, QStringLiteral("Sys_target_path"), task.TargetPath);
    setSystemValue(vars, QStringLiteral("Sys_temp_path"), task.TemporaryPath);
    setSystemValue(vars, QStringLiteral("Sys_is_warning"),
                   task.IsWarning ? QStringLiteral("1") : QStringLiteral("0"));
    setSystemValue(vars, QStringLiteral("Sys_text_warning"), linesWithBreaks(task.TextWarning));
    setSystemValue(vars, QStringLiteral("Sys_time_warning"), QString::number(task.MinWarning));
    setSystemValue(vars, kTextStatus, QString());
    setSystemValue(vars, kCodStatus, QStringLiteral(VST_PLUGIN_STATUS_SUCCESS));
    options.CopyInto(vars);
}

// A library that no longer loads, or lacks a needed export, is passed over without a message and
// the stage goes on with the next. Values written by one plug-in are visible to those after it, so
// the list order matters.
void TPluginsList::RunPlugins(TVarList& vars, int stageClass, PluginWorker* worker) const {
    for (const TPluginInfo& plugin : items_) {
        if (plugin.ClassId != stageClass)
            continue;
        if (worker)
            runWorkerJob(plugin, PathOf(plugin.FileName), vars, *worker);
        else
            runQuickJob(PathOf(plugin.FileName), vars);
    }
}

} // namespace vst
