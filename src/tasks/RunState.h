#pragma once

namespace vst {

class TTask;

// Which tasks a backup run holds at the moment. Run state is kept apart from the task
// record: the program's run registry answers, on the main thread.
class RunState {
public:
    virtual ~RunState() = default;
    virtual bool IsBusy(const TTask& task) const = 0;
};

} // namespace vst
