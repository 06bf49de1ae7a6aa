// Fuzz target: arbitrary bytes evaluated as a soldier's reaction chunk. Whatever the chunk does
// (syntax errors, argument errors, binary headers, endless loops, memory growth, every binding),
// the evaluation returns, the state holds at most its memory limit and gives all of it back when
// closed. The AI's aim functions are registered as the game registers them.

#include "fuzz/fuzz_support.h"
#include "source/ai_core/aibehavior.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsobject.h"
#include "source/object/animobject.h"
#include "source/system/lua.h"
#include "source/weapons/weapon.h"
#include "tests/support/ai_doubles.h"
#include "tools/lua/reaction_chunks.h"
#include "tools/script/script_host.h"

#include <cstdlib>
#include <string>

namespace fuzz_lua_chunk {

// A soldier whose script handles the death object's arrival; death objects of the class
// "ExplosionDeath" handle their start and owner.
struct Soldier {
    Soldier() {
        CSoldierObject::InitClass();
        LUAInit();
        InitAILuaInterface();
        if (!host.load_simple_recorder("ExplosionDeath", {41, 269}) || !host.load_simple_recorder("SoldierScript", {336}))
            std::abort();
        script = host.start("SoldierScript", nullptr, &gameObject);
        if (!script) std::abort();
        soldier.m_pScriptObject = script;
        weapon.m_weaponKind = 2;
        soldier.m_weapons[0] = &weapon;
        soldier.m_pAIObject = &ai; // names the soldier does not answer are the AI's
        ai.values = {{"Speed", 0.5f}};
        gameObject.SetScriptWord(BSGO_SOLDIER_WORD_POSTURE, 1);
        gameObject.SetScriptWord(BSGO_SOLDIER_WORD_LAST_BULLET_TYPE, 3);
        gameObject.SetScriptWord(BSGO_SOLDIER_WORD_LAST_HIT_LOCATION, 2);
        gameObject.SetScriptWord(BSGO_SOLDIER_WORD_LAST_HIT_INTENSITY, 40);
    }
    // Delivers what the chunk queued and destroys the death objects it made.
    void settle() {
        host.tick();
        host.deliveries.clear();
        while (g_pBSObjectListEnd && g_pBSObjectListEnd != script) DestroyBSObject(g_pBSObjectListEnd);
    }
    BSGO_Soldier gameObject;
    tools::script::ScriptHost host;
    CSoldierObject soldier;
    shooter_test::FakeAIObject ai;
    CWeapon weapon;
    BSObject* script = nullptr;
};

} // namespace fuzz_lua_chunk

SHOOTER_FUZZ_TARGET(lua_chunk, data, size) {
    static Soldier s;
    if (size > 1u << 16) return;
    // An exact-size copy, so that a read past the end is caught.
    const std::string chunk(reinterpret_cast<const char*>(data), size);
    LUAEvaluateState(&s.soldier, chunk.data(), static_cast<int>(chunk.size()), "=fuzz");
    if (LUAGetCurrentObject() != nullptr) std::abort();
    s.settle();
    if (LUAMemoryInUse() > LUA_MEMORY_LIMIT) std::abort();
    // Closing gives every block back, and a new state evaluates.
    LUAShutdown();
    if (LUAMemoryInUse() != 0) std::abort();
    LUAInit();
    InitAILuaInterface();
    static const std::string probe = "SetStateChoice(GetWeaponType() + 40)";
    if (LUAEvaluateState(&s.soldier, probe.data(), static_cast<int>(probe.size()), "=probe") != 42) std::abort();
}

SHOOTER_FUZZ_SEEDS(lua_chunk, seeds) {
    auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    for (const tools::lua::ReactionChunk& chunk : tools::lua::ReactionChunks())
        seeds.add(chunk.name, bytes(chunk.text));
    seeds.add("binary", bytes(tools::lua::PrecompiledChunkHeader() + std::string(32, '\x04')));
    seeds.add("syntax", bytes("SetStateChoice(1) if then end"));
    seeds.add("arguments", bytes("GetStateVariable({}) StartScriptDeath(1, 2) SetStateChoice('x')"));
    seeds.add("aim", bytes("AIBeginAim() AIActivateAim() AIStopAim() AIBeginAim(1)"));
    seeds.add("overwrite", bytes("SetStateChoice = nil GetWeaponType = 5"));
    seeds.add("loop", bytes("local n = 0 while n >= 0 do n = n + 1 end"));
    seeds.add("nesting", bytes(std::string(300, '(') + "1" + std::string(300, ')')));
}
