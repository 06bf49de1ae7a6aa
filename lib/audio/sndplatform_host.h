#pragma once
// Tests' switches of the platform driver: the maximum output channel count it reports and the
// result its start-up gives. Main thread.

namespace sndplatform_host {

// Reported by the next SNDPLATFORM_outputcaps (4 by default).
void set_max_speakers(int speakers);
// Returned by the next SNDPLATFORM_init calls (0 by default: the driver starts for real; a
// negative value refuses start-up before anything is set up).
void set_init_result(int result);
// Back to the defaults above.
void reset();

} // namespace sndplatform_host
