#pragma once
// Surface types: what the material of a collision surface lets through. Every database triangle
// names its surface by an index into one of two surface tables, the material tables of the level's
// shared collision database (table 1) and of the database embedded in the shared compartment
// (table 2); a triangle's flags bit 15 picks table 1 when set and table 2 when clear.
//
// The shared compartment's loader hands both images to `InitClass`; either may be null. They must be
// images a `CCDBObject` accepted (so the material table lies inside them) and stay loaded while
// surfaces are asked about. A query with no image, an image without materials or an index at or
// beyond the material count answers false. Main thread.
//
// The impact-sound word is also the surface's sound index for footsteps and landings.

#include "platform/types.h"

struct CDB;

class CSurfaceType {
public:
    // Remembers the images of table 1 and table 2.
    static void InitClass(const CDB* table1, const CDB* table2);

    // Objects pass through the surface (flag bit 1). `table2` selects table 2.
    static bool IsPassThru(u16 index, bool table2);
    // Sight passes through the surface (flag bit 2).
    static bool IsSeeThru(u16 index, bool table2);
    // What a bullet that strikes the surface does: it passes through (flag bit 0); the impact sound,
    // decal and particle system the material names (0: none).
    static bool IsShootThru(u16 index, bool table2);
    // Characters can climb the surface (flag bit 3).
    static bool IsClimbable(u16 index, bool table2);
    static u16 GetImpactSound(u16 index, bool table2);
    // The sound index of something landing on the surface (footsteps, debris). Until the material
    // tables carry their own landing sounds it is the impact-sound word.
    static u16 GetSoundIndex(u16 index, bool table2) { return GetImpactSound(index, table2); }
    static u32 GetDecal(u16 index, bool table2);
    static u32 GetParticle(u16 index, bool table2);
};

// The two images, either null.
extern const CDB* g_pCDB1;
extern const CDB* g_pCDB2;

