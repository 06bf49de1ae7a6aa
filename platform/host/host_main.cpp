// The program's host entry point: boots the platform layer and runs the game's main on the
// console's main thread.
#include "platform/os/host.h"

int GameMain(int argc, char** argv);

int main(int argc, char** argv) {
    platform::OsConfig config;
    platform::os_boot(config);
    return platform::run_console_main(GameMain, argc, argv);
}
