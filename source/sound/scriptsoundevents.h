#pragma once
// A script's sound: plays an alias for a script object, raises the object's completion event when
// the sound has finished (none for -1; the event's low 16 bits are sent) and shows the alias's
// subtitle when it starts (not in multiplayer). The object is kept as its 32-bit script word, so
// an object destroyed before the sound ends is simply not told. Main thread.

#include "source/sound/soundevent.h"
#include "source/tl/pvx_list.h"

class BSObject;

class ScriptSoundAliasEvent : public SoundAliasEvent {
public:
    ScriptSoundAliasEvent();
    unsigned int SendEvent() override;
    // Drops the vocal line of the handle and removes its sounds.
    int EndEvent(unsigned int handle) override;
    // Raises the script event of the handle's first scheduled entry (nothing when none is left).
    static void DoScriptCallback(unsigned int handle);
    // The script notify callback: subtitle on start, script event on finish.
    static void NotifyCallback(SoundEntry* entry, int code);

    BSObject* m_pScriptObject = nullptr;
    int m_doneEvent = -1;

    static pvx::list<SoundEntry*> s_entries;

protected:
    // Fills the user words (script word, event, subtitle index) and plays the alias.
    unsigned int Play(int subtitle);
};
