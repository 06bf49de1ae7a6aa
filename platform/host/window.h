#pragma once
// The host's window (SDL2): shows the presented picture scaled to the window keeping the picture's
// aspect ratio, feeds the pads from the keyboard (port 0) and game controllers (ports 0-3 in the
// order they were connected), rumbles each controller that has motors at its port's motor duty
// (`pad_motor_duty`, recomputed every window frame), holds the console's reset button while F12 is
// held, and ends the program when the window is closed.
//
// Everything SDL runs on the window's own thread; `window_present` is the presenter's frame sink
// and only hands the frame over. Open and close from the host's main thread (or the thread that
// ends the program); closing from the window's own thread is allowed.

#include "platform/vi/presenter.h"

#include <string>

namespace platform {

bool window_open(std::string* error); // false when no window can be had (the run goes on headless)
void window_close();
void window_present(const RgbFrame& frame, void* context);

} // namespace platform
