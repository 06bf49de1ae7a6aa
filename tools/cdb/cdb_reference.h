#pragma once
// The brute-force reference of the collision database queries: every triangle of every group of an
// accepted image is tested, with no tree, no leaf box and no plane filter, by the same triangle
// tests the queries use. Tests and the query benchmark compare the queries against it on images
// whose surfaces are all solid (the reference does not stop groups at pass-through triangles).

#include "source/volume/collision.h"
#include "source/volume/volume.h"

#include <vector>

struct CDB;

namespace tools::cdb {

// A volume (box, sphere, capsule, animated volume) against every triangle, contacts into `context`
// with `findContacts` true; answers the largest state.
EClsnState BruteForce(const CDB* image, const CVolBox& box, CCollision& context);
EClsnState BruteForce(const CDB* image, const CVolSphere& sphere, CCollision& context);
EClsnState BruteForce(const CDB* image, const CVolCapsule& capsule, CCollision& context);
EClsnState BruteForce(const CDB* image, const CAnimatedVolume& animated, CCollision& context);

// A segment against every triangle, each on its own copy of `context`: the nearest hit's fraction
// and its one contact go into `context`; answers 2 for a hit, else 1.
EClsnState BruteForce(const CDB* image, const CLine3& segment, CCollision& context);

// The user words of a record's contacts, sorted (a query and the reference may find them in
// different orders).
std::vector<u32> SortedUserWords(const CCollision& context);

} // namespace tools::cdb
