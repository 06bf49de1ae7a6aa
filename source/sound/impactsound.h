#pragma once
// Bullet sounds as the game objects reach them (placeholder of the audio subsystem): a bullet's
// impact sound against the level and the whiz of a bullet passing a listener. Nothing plays yet;
// the calls are recorded (tests). Main thread.

#include "lib/system/vmath.h"

class CBullet;

// Plays impact sound `sound` of the surface a bullet struck, in the background, at the bullet.
void PlayBackgroundImpactSound(CBullet* bullet, int sound);
// Plays a bullet's whiz-by for local player `listener`.
void PlayBulletWhiz(const CVector3& position, const CVector3& direction, int listener);

struct SBulletSoundLog {
    int impacts = 0;
    int lastImpactSound = 0;
    int whizzes = 0;
    int lastListener = -1;
    CVector3 lastWhizPosition;
    CVector3 lastWhizDirection;
};
extern SBulletSoundLog g_bulletSoundLog;
