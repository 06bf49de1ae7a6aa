#pragma once
// The command line of `shooter` and `shooter_coop` (CLI11). Called once by the host's main before
// anything else; pure apart from checking that named files and directories exist.

#include "platform/host/host.h"

#include <string>

namespace platform {

// Parses and checks the options. Returns -1 when the program should run (`out` filled); otherwise
// the exit status: 0 after --help or --version (the text for stdout in `message`), 2 for an unusable
// option or a missing disc directory (a clear message for stderr in `message`).
int parse_options(int argc, char** argv, HostOptions* out, std::string* message);

// The name every message of the front end starts with: the program's file name (`shooter` or
// `shooter_coop`), without the directory it was started from.
std::string program_name(int argc, char** argv);

// The default disc: `disc` beside the executable.
std::string default_disc_directory();
// The default card directory: $XDG_DATA_HOME/shooter/cards (~/.local/share/shooter/cards).
std::string default_card_directory();

} // namespace platform
