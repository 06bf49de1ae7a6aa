#pragma once
// The sample disc that `shooter` runs on by default, built by tools/mkdisc into <build>/disc and by
// the loader's tests into a temporary directory: data/game.cfg, the localisation archives for every
// language, the pause and shell archives, the front end (mission 1, level 16) and the first mission
// level (mission 1, level 1), and the banner "opening.bnr". Formats without a writer of their own are placeholders (see
// level_writer.h). Throws std::runtime_error when a file cannot be written.

#include <filesystem>

namespace tools::level {

void write_sample_disc(const std::filesystem::path& root);

} // namespace tools::level
