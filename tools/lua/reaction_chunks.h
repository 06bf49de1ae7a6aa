#pragma once
// Sample reaction chunks, as soldiers' character data carries them: Lua text that asks the game
// about the soldier and the hit and answers a state with SetStateChoice. Used by the Lua tests and
// the chunk fuzzer's seeds.

#include <string>
#include <vector>

namespace tools::lua {

struct ReactionChunk {
    std::string name;
    std::string text;
};

// A death chooser, a hit chooser, one that reads choreography values, and one for every older
// mathematics name.
const std::vector<ReactionChunk>& ReactionChunks();

// The bytes of a precompiled chunk's header (the escape byte and "Lua"), which the game refuses.
std::string PrecompiledChunkHeader();

} // namespace tools::lua
