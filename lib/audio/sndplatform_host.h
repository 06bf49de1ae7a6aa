#pragma once
// Tests' view of the platform placeholder: the calls it recorded, and two switches (the maximum
// output channel count it reports, the result of its start-up). Main thread.

#include <string>
#include <vector>

namespace sndplatform_host {

struct Call {
    std::string op; // "setvol", "setpitch", "set3dpos", "stop", "filteradd", "init", "restore", ...
    int slot;       // -1 when the call has none
    int value;      // the call's second argument where it has one
};

const std::vector<Call>& calls();
void record(const char* op, int slot = -1, int value = 0); // the placeholders' journal (4096 calls at most)
int count(const char* op, int slot = -2); // calls of op (for that slot unless -2)
void clear();
// Reported by the next SNDPLATFORM_outputcaps (4 by default).
void set_max_speakers(int speakers);
// Returned by the next SNDPLATFORM_init calls (0 by default).
void set_init_result(int result);
// SNDPLATFORM_playtimbre and SNDPLATFORM_packetplay refuse slots of this render mode (0: none).
void set_refused_render_mode(int mode);
// What SNDPLATFORM_getcurframe reports (0 by default).
void set_cur_frame(int frame);
// SNDPLATFORM_packetplaycreate refuses (-9) when set.
void set_refuse_packet_channels(bool refuse);
// Back to the defaults above, with no calls recorded.
void reset();

} // namespace sndplatform_host
