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
    // Bullets pass through the surface (flag bit 0).
    static bool IsShootThru(u16 index, bool table2);
    // Characters can climb the surface (flag bit 3).
    static bool IsClimbable(u16 index, bool table2);
    // The sound index of impacts on the surface: bullets, thrown objects, footsteps and landings.
    static u16 GetSoundIndex(u16 index, bool table2);
    // The name CRC of the decal kind a bullet leaves on the surface (0: none).
    static u32 GetDecalCRC(u16 index, bool table2);
    // The name CRC of the particle effect of a bullet impact (0: none).
    static u32 GetParticleCRC(u16 index, bool table2);
};

// The two images, either null.
extern const CDB* g_pCDB1;
extern const CDB* g_pCDB2;

