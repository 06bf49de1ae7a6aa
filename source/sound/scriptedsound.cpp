// Interface sounds by alias name.
#include "source/sound/scriptedsound.h"

#include "source/sound/sound.h"
#include "source/sound/soundevent.h"
#include "source/system/crc.h"
#include "source/system/debugmsg.h"

namespace {
// Hashes the alias name and sends it through an alias event local to the call, so the returned
// handle is all that ties the caller to the sound.
constexpr int kSoundDisabled = -12;
} // namespace

int PlayScriptedSoundFromCode(const char* aliasName) {
    if (!aliasName) return 0;
    DebugMsg("sound: %s\n", aliasName);
    if (g_bDisableSound) return kSoundDisabled;
    SoundAliasEvent event;
    event.m_alias = GetStringCRC(aliasName);
    return static_cast<int>(event.SendEvent());
}
