#pragma once

namespace vst {

// Switching the monitoring server on and off, as the settings dialog does.
class MonitorControl {
public:
    virtual ~MonitorControl() = default;
    // Listens on every local address at the port setting; on failure warns through the
    // UI port and stays stopped. True when listening.
    virtual bool StartMonitor() = 0;
    // Stops listening and ends every connection; returns when their threads have ended.
    virtual void StopMonitor() = 0;
};

} // namespace vst
