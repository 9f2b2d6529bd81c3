#pragma once

#include <QDateTime>

#include <cstdint>

namespace vst {

// Where the program reads the time. Tests install a source they can move.
class ClockSource {
public:
    virtual ~ClockSource() = default;
    virtual QDateTime Now() const = 0;           // local date and time
    virtual std::uint32_t TickCount() const = 0; // milliseconds, wraps at 2^32
};

QDateTime CurrentDateTime();
std::uint32_t TickCount();

// Installs a source; nullptr goes back to the system clock. The caller keeps ownership.
void SetClockSource(const ClockSource* source);

} // namespace vst
