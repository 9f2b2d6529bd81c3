/*
 * Asks many monitoring servers at the same time, with one thread for each target. AskFleet gives
 * every thread its own slot in the answer list; askOne connects, requests and parses there. A
 * MonitorError becomes an answer, so one unreachable machine does not spoil the results of the
 * others.
 */
#include "FleetQuery.h"

#include "MonitorClient.h"
#include "MonitorProtocol.h"

#include <QString>

#include <thread>

namespace vst {
namespace {

using Clock = std::chrono::steady_clock;

// A status report is a line per task; a machine announcing more is not believed, so that
// a broken or hostile one cannot fill this program's memory.
constexpr std::int32_t MaxStatusReportLength = 16 << 20;

std::string noAnswerWithin(std::chrono::milliseconds timeout) {
    // Divided as a floating-point number, so 2500 ms reads "2.5 s".
    return "no answer within " + QString::number(timeout.count() / 1000.0).toStdString() + " s";
}

FleetAnswer askOne(const FleetTarget& target, std::string_view password,
                   std::chrono::milliseconds timeout) {
    // One point in time for connecting and the request together, rather than a fresh timeout for
    // each step.
    const Clock::time_point deadline = Clock::now() + timeout;
    try {
        MonitorClient client(target.Host, target.Port, deadline);
        const auto report =
            client.Request(monitor::StatusReport, password, {}, MaxStatusReportLength);
        if (!report)
            return {FleetAnswer::Status::Refused,
                    "refused the password (a wrong one, or none is set there)",
                    {}};
        auto tasks = ParseStatusReport(*report);
        if (!tasks)
            return {FleetAnswer::Status::Unreachable, "the answer is not a status report", {}};
        return {FleetAnswer::Status::Ok, {}, std::move(*tasks)};
    } catch (const MonitorError& error) {
        // Whatever broke last, the deadline is the reason.
        if (Clock::now() >= deadline)
            return {FleetAnswer::Status::Unreachable, noAnswerWithin(timeout), {}};
        return {FleetAnswer::Status::Unreachable, error.what(), {}};
    }
}

} // namespace

std::vector<FleetAnswer> AskFleet(const std::vector<FleetTarget>& targets,
                                  std::string_view password, std::chrono::milliseconds timeout) {
    // Sized before the threads start and not resized while they run; each writes a different
    // element, so no lock is needed.
    std::vector<FleetAnswer> answers(targets.size());
    std::vector<std::thread> askers;
    askers.reserve(targets.size());
    // The index is captured by value because the loop variable moves on.
    for (std::size_t i = 0; i < targets.size(); ++i)
        askers.emplace_back([&, i] { answers[i] = askOne(targets[i], password, timeout); });
    for (std::thread& asker : askers)
        asker.join();
    return answers;
}

} // namespace vst
