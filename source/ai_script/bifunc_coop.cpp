// Multiplayer and co-op entry points. Four rows work in `shooter` (the bot's death and reload, the
// movie registration, the co-op query); the rest consume their arguments and leave the default that
// a co-op script expects, so such a script runs on. The bot code and the shell reach these rows only
// through `g_BSProgramHooks`, which they install; without a hook the row only pops.
#include "source/ai_script/bifuncs.h"

#include "source/ai_script/bsbifunc.h"
#include "source/BOT/botobject.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/animobject.h"
#include "source/scene/scenenode.h"
#include "source/weapons/weapon.h"

SBSProgramHooks g_BSProgramHooks;

#define BS_COOP_DEFINE_POP(name)                                                                             \
    void BIFunc_##name(s32** stackTop, void*) { BSBifPop(stackTop); }
#define BS_COOP_DEFINE_ZERO(name)                                                                            \
    void BIFunc_##name(s32** stackTop, void*) { BSBifResult(stackTop, 0); }
#define BS_COOP_DEFINE_MINUS_ONE(name)                                                                       \
    void BIFunc_##name(s32** stackTop, void*) { BSBifResult(stackTop, -1); }
BS_COOP_POP_ONLY(BS_COOP_DEFINE_POP)
BS_COOP_ZERO(BS_COOP_DEFINE_ZERO)
BS_COOP_MINUS_ONE(BS_COOP_DEFINE_MINUS_ONE)
#undef BS_COOP_DEFINE_POP
#undef BS_COOP_DEFINE_ZERO
#undef BS_COOP_DEFINE_MINUS_ONE

void BIFunc_GetDistanceBetweenPlayers(s32** stackTop, void*) {
    BSBifResultFloat(stackTop, 0.0f);
}

namespace bifunc_coop {
namespace {
CBotObject* calling_bot(void* gameObject) {
    auto* node = static_cast<ISceneNode*>(gameObject);
    return node ? node->AsBotObject() : nullptr;
}
} // namespace
} // namespace bifunc_coop

void BIFunc_BotDeath(s32** stackTop, void* gameObject) {
    if (CBotObject* bot = bifunc_coop::calling_bot(gameObject))
        if (g_BSProgramHooks.botDead) g_BSProgramHooks.botDead(bot);
    BSBifPop(stackTop);
}

void BIFunc_BotDoneReloading(s32** stackTop, void* gameObject) {
    CBotObject* bot = bifunc_coop::calling_bot(gameObject);
    CSoldierObject* soldier = bot;
    CWeapon* weapon = soldier ? soldier->GetCurrentWeapon() : nullptr;
    // Without the bot code the bot has no reload time to end, and with an empty hand nothing was
    // being reloaded: the row only pops.
    if (weapon && g_BSProgramHooks.botReloaded) {
        weapon->DoneReloading();
        g_BSProgramHooks.botReloaded(bot);
    }
    BSBifPop(stackTop);
}

void BIFunc_RegisterMovie(s32** stackTop, void*) {
    const int index = BSBifArgInt(stackTop, 1);
    const char* name = BSBifArgString(stackTop, 2);
    if (name && g_BSProgramHooks.setMovieName) g_BSProgramHooks.setMovieName(index, name);
    BSBifPop(stackTop);
}

void BIFunc_InCoop(s32** stackTop, void*) {
    const SCoreGameSettings* data = g_GameSettings.Data();
    BSBifResultBool(stackTop, data && (data->modeFlags & MODE_COOP) != 0);
}
