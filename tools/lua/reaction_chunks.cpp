// Sample reaction chunks.
#include "tools/lua/reaction_chunks.h"

namespace tools::lua {

// Holds a fixed list of named Lua scripts, each of which passes its answer to SetStateChoice, and
// builds the four-byte header of a precompiled chunk separately. The two functions share no state.
const std::vector<ReactionChunk>& ReactionChunks() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const std::vector<ReactionChunk> chunks = {
        {"death", R"(-- a death by weapon, bullet, posture and where the hit landed
local weapon = GetWeaponType()
local location = GetHitLocation()
if GetBulletType() == 2 then
    StartScriptDeath("ExplosionDeath")
    SetStateChoice(9)
elseif weapon == 2 and location == 1 then
    SetStateChoice(3)
elseif GetPosture() == 0 then
    SetStateChoice(5 + mod(GetHitIntensity(), 2))
else
    SetStateChoice(1)
end
)"},
        {"hit", R"(-- a hit: a hard one throws the soldier
if GetHitIntensity() > 50 then
    BeginHurtling()
    SetStateChoice(2)
else
    SetStateChoice(1 + floor(random() * 2))
end
)"},
        {"choreography", R"(local speed = GetStateVariable("Speed")
local turn = GetStateVariable("TurnDir")
if speed > 0.5 then SetStateChoice(10 + turn) else SetStateChoice(20) end
)"},
        {"mathematics", R"(local total = abs(-1) + ceil(0.2) + floor(1.8) + sqrt(4) + min(3, 1, 2) + max(1, 5, 2)
total = total + mod(7, 4) + deg(PI) / 180 + rad(180) / PI + exp(0) + log(1) + log10(100)
total = total + sin(90) + cos(0) + tan(45) + asin(1) / 90 + acos(0) / 90 + atan(1) / 45 + atan2(1, 0) / 90
local m, e = frexp(8)
total = total + m * 2 + e + ldexp(1, 2) + random(1, 1) + random(1)
SetStateChoice(total)
)"},
    };
    // Every call returns the same list, in the order written above: death, hit, choreography,
    // mathematics.
    return chunks;
}

std::string PrecompiledChunkHeader() {
    // The hex escape stops at L, which is no hex digit, so the literal is exactly four bytes:
    // 0x1b, L, u, a.
    return std::string("\x1bLua", 4);
}

} // namespace tools::lua
