#pragma once
// The sounds game objects start: bullet impacts, enemy footsteps and body movement, sounds an
// animation triggers and reload sounds.
//
// Placeholder until the audio subsystem plays them: the calls keep their signatures, play nothing
// and are recorded in order (tests read and clear the record). Main thread.

#include "lib/system/vmath.h"

#include <vector>

class CAnimObject;

// A one-shot impact sound at a place (sound 1 helmet, 41 flesh; variants 1, 2, 6).
void PlayImpactSound(unsigned short sound, unsigned short variant, const CVector3& position, bool);
// The movement sound of an animation opcode.
void PlayEnemyMovement(unsigned short opcode, int argument, CAnimObject* object);
void PlayAnimTriggeredSound(int id, CAnimObject* object);
void PlayReloadSound(int id, CAnimObject* object);

struct SObjectSoundCall {
    enum EKind : int { IMPACT, ENEMY_MOVEMENT, ANIM_TRIGGERED, RELOAD };
    EKind kind;
    int first;  // the sound, opcode or id
    int second; // the variant or argument; 0 when the call has none
    CVector3 position;
    bool flag;
    CAnimObject* object;
};
const std::vector<SObjectSoundCall>& ObjectSoundCalls();
void ClearObjectSoundCalls();
