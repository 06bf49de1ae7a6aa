// The collision response table (placeholder: the bytes, no responses yet).
#include "source/volume/collisiontable.h"

namespace {
unsigned char s_table[COLLISION_ID_COUNT * (COLLISION_ID_COUNT + 1) / 2];
}

unsigned char* CollisionTableEntry(EClsnId a, EClsnId b) {
    if (a < 0 || b < 0 || a >= COLLISION_ID_COUNT || b >= COLLISION_ID_COUNT) return nullptr;
    const int smaller = a < b ? a : b;
    const int larger = a < b ? b : a;
    return &s_table[smaller + larger * (larger + 1) / 2];
}
