#pragma once
// Interface sounds the game code plays by alias name (the pause menu's button sounds): a plain
// alias event without emitter for the name's string CRC, looked up in the level's sound table.
// Every request is logged as "sound: NAME" (with --log), played or not. Main thread.

// The schedule handle (0: nothing in the table), or -12 while sound is disabled.
int PlayScriptedSoundFromCode(const char* aliasName);
