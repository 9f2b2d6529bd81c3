/*
 * Starts the libraries once, scans for optical drives once, and boils their queued messages down
 * to one error text. An operation calls ClearMessages first and Failure after it went wrong;
 * neither takes the lock, so the caller holds it across the whole sequence. OpticalDrives locks
 * for itself, which the recursive mutex allows even under a caller's lock.
 */
#include "LibburnRuntime.h"

#include "BurnEngine.h"
#include "Libburn.h"

#include <cstring>

namespace opticum {
namespace {

// Messages are queued for Failure() and never printed: the job reports them itself.
char queueSeverity[] = "SORRY";
char printSeverity[] = "NEVER";
char printPrefix[] = "";

int severityRank(char* severity) {
    int rank = 0;
    burn_text_to_sev(severity, &rank, 0);
    return rank;
}

std::string trimmed(const char* text) {
    std::string result(text);
    // The cast keeps UTF-8 bytes above 127 from counting as negative and being cut. The end loses
    // control characters as well as spaces, the front only spaces: "  DVD \n" gives "DVD".
    while (!result.empty() && static_cast<unsigned char>(result.back()) <= ' ')
        result.pop_back();
    const auto start = result.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : result.substr(start);
}

OpticalDriveSpec describe(burn_drive_info& info) {
    char address[BURN_DRIVE_ADR_LEN] = {};
    burn_drive_d_get_adr(info.drive, address);
    return {address, trimmed(info.vendor) + " " + trimmed(info.product)};
}

} // namespace

LibburnRuntime& LibburnRuntime::Instance() {
    // If the constructor throws, the static stays uninitialised and the next call tries again.
    static LibburnRuntime runtime;
    return runtime;
}

LibburnRuntime::LibburnRuntime() {
    char message[1024] = {};
    if (!isoburn_initialize(message, 0))
        throw BurnError(std::string("The burning libraries cannot start: ") + message);
    burn_msgs_set_severities(queueSeverity, printSeverity, printPrefix);
}

LibburnRuntime::~LibburnRuntime() {
    isoburn_finish();
}

void LibburnRuntime::ClearMessages() {
    char never[] = "NEVER";
    int code = 0, osErrno = 0;
    char text[BURN_MSGS_MESSAGE_LEN];
    char severity[80];
    // Asking for severity "NEVER" matches no message but discards the whole queue.
    burn_msgs_obtain(never, &code, text, &osErrno, severity);
}

std::string LibburnRuntime::Failure(const std::string& fallback) {
    std::string worst = fallback;
    int worstRank = -1;
    int code = 0, osErrno = 0;
    char text[BURN_MSGS_MESSAGE_LEN];
    char severity[80];
    while (burn_msgs_obtain(queueSeverity, &code, text, &osErrno, severity) == 1) {
        const int rank = severityRank(severity);
        // The first of equally severe messages wins: SORRY, FAILURE, FAILURE answers the second
        // text. Starting at -1 lets a message of rank 0 replace the fallback. Reading on to the
        // end also empties the queue.
        if (rank <= worstRank)
            continue;
        worstRank = rank;
        worst = trimmed(text);
        if (osErrno)
            worst += std::string(": ") + std::strerror(osErrno);
    }
    return worst;
}

const std::vector<OpticalDriveSpec>& LibburnRuntime::OpticalDrives() {
    const auto guard = Lock();
    if (scanned_)
        return opticalDrives_;
    burn_drive_info* infos = nullptr;
    unsigned int count = 0;
    int done = 0;
    // The scan runs in the background and answers 0 until it has finished; the array is valid only
    // after a positive answer.
    while ((done = burn_drive_scan(&infos, &count)) == 0) {
    }
    if (done > 0) {
        for (unsigned int i = 0; i < count; ++i) {
            opticalDrives_.push_back(describe(infos[i]));
            burn_drive_info_forget(&infos[i], 0); // no lock on a drive nobody uses yet
        }
        burn_drive_info_free(infos);
    }
    // Set after a failed scan too, so later calls answer the empty list without scanning again.
    scanned_ = true;
    return opticalDrives_;
}

} // namespace opticum
