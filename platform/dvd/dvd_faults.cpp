// Scheduled drive faults from the command line.
#include "platform/dvd/dvd_faults.h"

#include <cerrno>
#include <cstdlib>

namespace platform {
namespace {

// The limit of 12 digits keeps the value at or below 999,999,999,999, so strtoull cannot overflow
// and the later sum of start and length stays far inside u64. Signs, spaces and an empty string
// are refused, and `*out` is written only on success.
bool parse_count(const std::string& text, u64* out) {
    if (text.empty() || text.size() > 12) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    *out = std::strtoull(text.c_str(), nullptr, 10);
    return true;
}

} // namespace

bool parse_disc_fault(const std::string& text, DiscFaultWindow* out, std::string* error) {
    DiscFaultWindow w;
    std::string state = text;
    std::string from, frames;
    size_t at = text.find('@');
    if (at != std::string::npos) {
        state = text.substr(0, at);
        std::string rest = text.substr(at + 1);
        size_t plus = rest.find('+');
        // With no '+', `plus` is npos and substr takes the whole rest, so "retry@600" starts at
        // 600 and keeps the default 180 frames. "retry@600+" is refused, because the empty length
        // fails parse_count.
        from = rest.substr(0, plus);
        if (plus != std::string::npos) frames = rest.substr(plus + 1);
        if (!parse_count(from, &w.from) || (plus != std::string::npos && !parse_count(frames, &w.frames))) {
            if (error)
                *error = "bad frame numbers in disc fault '" + text + "' (expected STATE[@FRAME[+FRAMES]])";
            return false;
        }
    }
    if (state == "cover-open")
        w.fault = DiscFault::CoverOpen;
    else if (state == "no-disc")
        w.fault = DiscFault::NoDisk;
    else if (state == "wrong-disc")
        w.fault = DiscFault::WrongDisk;
    else if (state == "retry")
        w.fault = DiscFault::Retry;
    else if (state == "fatal")
        w.fault = DiscFault::Fatal;
    else if (state == "motor-stopped")
        w.fault = DiscFault::MotorStopped;
    else if (state == "read-error")
        w.readErrors = true;
    else {
        if (error)
            *error = "unknown disc fault '" + state +
                     "' (cover-open, no-disc, wrong-disc, retry, fatal, motor-stopped, read-error)";
        return false;
    }
    if (w.frames == 0) {
        if (error) *error = "disc fault '" + text + "' lasts no frames";
        return false;
    }
    *out = w;
    return true;
}

void dvd_apply_fault_windows(const std::vector<DiscFaultWindow>& windows, u64 frame) {
    for (const DiscFaultWindow& w : windows) {
        // The window acts only at its two edges, by equality, so a skipped frame number would miss
        // one. "retry@600+60" is forced at 600 and cleared at 660.
        if (frame == w.from) {
            if (w.readErrors)
                dvd_fail_next_reads(0xFFFFFFFFu);
            else
                dvd_force_fault(w.fault);
        } else if (frame == w.from + w.frames) {
            if (w.readErrors) {
                // Disarm first: clearing the retry state makes the drive try the queued command
                // again, and it would fail again while failures were still armed.
                dvd_fail_next_reads(0);
                if (dvd_forced_fault() == DiscFault::Retry) dvd_force_fault(DiscFault::None);
            } else if (dvd_forced_fault() == w.fault) {
                // Cleared only while this window's own state is still in force, so a fault set
                // since then by another window survives.
                dvd_force_fault(DiscFault::None);
            }
        }
    }
}

} // namespace platform
