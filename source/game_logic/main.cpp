// The game's entry, run by the host on the console's main thread.
int GameMain(int, char**) { return 0; }
