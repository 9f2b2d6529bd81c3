#include "TaskPasswordStore.h"

#include "Task.h"
#include "UiPort.h"

#include <stdexcept>

namespace vst {

bool StoreTaskPassword(TTask& task, const QString& password, bool writeFile) {
    const TTask::PasswordState previous = task.CurrentPassword();
    task.SetPassword(password);
    if (!writeFile)
        return true;
    try {
        task.SaveToFile();
        return true;
    } catch (const std::exception& error) {
        // Memory and file keep the same password: the old one.
        task.RestorePassword(previous);
        Ui().ShowMessage(QString::fromLocal8Bit(error.what()), UiPort::Icon::Error);
        return false;
    }
}

} // namespace vst
