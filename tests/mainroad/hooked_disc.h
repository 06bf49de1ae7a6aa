#pragma once
// A copy of the build's sample disc (<build>/disc) whose files and archive entries of one level pass a
// hook on their way, as `tools::level::write_sample_disc(dir, {{level, hook}})` would write it, for
// the tests that play a disc with one damaged file. Only that level is written again; the files the hook
// changed are written into the copy and every other file is a hard link into the build's disc (a
// copy where the file system refuses links), so a copy costs a fraction of a second instead of
// writing the whole disc.

#include "tools/level/level_writer.h"

#include <string>

namespace mainroad_test {

// Makes the copy at `dir` (which must not exist yet), level 1_1's files through `hook`. False, with
// `error`, when the build's disc is missing or a file cannot be written.
bool WriteHookedDisc(const std::string& dir, const tools::level::LevelFileHook& hook, std::string* error);
// The same with the files of `level` (a name of tools::level::kSampleLevels) through `hook`.
bool WriteHookedDisc(const std::string& dir, const std::string& level, const tools::level::LevelFileHook& hook,
                     std::string* error);

// A copy of the build's disc (hard links, as above) with the one file at `file` (relative to the
// disc) cut to half its length: an archive of the front end, the pause menus or the localisation.
bool WriteDiscWithFileCut(const std::string& dir, const std::string& file, std::string* error);

} // namespace mainroad_test
