// Bullet sounds (placeholder): recorded, not played.
#include "source/sound/impactsound.h"

// Counts impact and whiz calls in one global log and keeps the arguments of the latest of each;
// the bullet pointer is ignored, so null is accepted.
SBulletSoundLog g_bulletSoundLog;

void PlayBackgroundImpactSound(CBullet*, int sound) {
    ++g_bulletSoundLog.impacts;
    g_bulletSoundLog.lastImpactSound = sound;
}

void PlayBulletWhiz(const CVector3& position, const CVector3& direction, int listener) {
    ++g_bulletSoundLog.whizzes;
    g_bulletSoundLog.lastListener = listener;
    g_bulletSoundLog.lastWhizPosition = position;
    g_bulletSoundLog.lastWhizDirection = direction;
}
