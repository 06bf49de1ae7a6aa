#pragma once
// The sound layer's helpers that turn gameplay facts into sound events: where a point is as a
// player hears it, how fast a moving prop goes (vehicle sounds), bullet impacts near and in the
// background, bullet whiz-bys, the sounds animation op-codes ask for (enemy footsteps and movement,
// reloads, alias sounds on animated objects), and a named alias played from code. Each builds an
// event on its own stack and sends it; all do nothing while sound is disabled unless said.
// The listener is player 0, or in multiplayer and co-op the player closest to the sound.
// Main thread.

#include "lib/system/vmath.h"

class CAnimObject;
class CBullet;
class CPlayerObject;
class CStaticObject;

// The distance (16 bits, truncated) and azimuth (65536 to a turn, 0 along the player's +y axis,
// 16384 along +x; 0 for a point straight above or below) of `position` from `player`. Either output
// may be null; without a player both are 0.
void GetAzimuthAndDistance(const CVector3& position, const CPlayerObject* player, unsigned short* azimuth,
                           unsigned short* distance);
// The azimuth alone (0 when disabled or without a player).
int GetAzimuth(const CVector3& position, const CPlayerObject* player);
// A prop's speed: its path speed while it follows a path, else the length of its velocity.
float GetStaticObjSpeed(CStaticObject* object);
// |the prop's velocity - player 0's| (0 for no prop, reported). Works while sound is disabled.
float GetStaticObjSpeedRelativeToPlayer(CStaticObject* object);

// A projectile impact of `projectile` type on `surface` at `position` (azimuth and distance 0 when
// `nonPositional`).
void PlayImpactSound(unsigned short surface, unsigned short projectile, const CVector3& position,
                     bool nonPositional);
// A bullet striking the level: nothing below a speed of 0.1 units per tick; a thrown bullet sounds
// only its first three such impacts.
void PlayBackgroundImpactSound(CBullet* bullet, int surface);
// A bullet from `origin` flying along `direction` past `player`: the whiz sweeps from the origin's
// azimuth to that of the point as far past the closest approach as the origin lies before it. The
// event's handle; 0 when nothing plays, -12 when disabled.
int PlayBulletWhiz(const CVector3& origin, const CVector3& direction, CPlayerObject* player);
// The movement sound of op-code `opcode` + `offset` (kind = the sum - 0xCA00: 0-99 as they are, 100
// becomes 23, 101 becomes 27, anything else sends nothing) at the object, on its ground. In
// multiplayer a running player's basic movement op-code also makes a noise the AI hears.
void PlayEnemyMovement(unsigned short opcode, int offset, CAnimObject* object);
// An alias an animation asks for, following the object (objects with a script only): dialogue for a
// soldier, a plain alias for anything else.
void PlayAnimTriggeredSound(int aliasCRC, CAnimObject* object);
// A reload step's sound, at the object when it has a script, else without a place.
void PlayReloadSound(int reloadId, CAnimObject* object);
// A named alias without a place (interface sounds): the schedule's handle (0 none), -12 when
// disabled.
int PlayScriptedSoundFromCode(const char* aliasName);
