// The collision response table and its built-in responses.
#include "source/volume/collisiontable.h"

namespace {

// Decides which pairs of collision ids are tested and with which kind of bounding volume, using
// one byte per unordered pair. Short lists of ids and values are written over a zeroed triangular
// array, and the rows of the seven participants are stamped from two lists they share. The result
// initialises one writable global. The lookup puts a pair into the order the triangle needs,
// rejects ids outside the range and returns a pointer into that global, so a write through the
// pointer changes what later lookups of the pair find, whichever id comes first.
struct SResponse {
    u8 i, j, value; // ids i >= j
};

// The built-in responses of ids 0 to 30; every pair not listed is 0.
constexpr SResponse kResponses[] = {
    {1, 0, 1},   {1, 1, 1},                                                                     //
    {2, 0, 2},   {2, 1, 3},   {2, 2, 2},                                                        //
    {3, 0, 1},   {3, 2, 1},                                                                     //
    {4, 0, 1},   {4, 1, 1},                                                                     //
    {5, 0, 2},   {5, 1, 3},   {5, 2, 2},   {5, 3, 1},   {5, 4, 1},   {5, 5, 2},                 //
    {6, 0, 1},   {6, 2, 1},                                                                     //
    {7, 0, 2},   {7, 1, 3},   {7, 2, 2},   {7, 4, 1},   {7, 5, 2},   {7, 6, 1},   {7, 7, 2},    //
    {8, 4, 1},   {8, 6, 1},                                                                     //
    {9, 0, 1},   {9, 2, 1},   {9, 9, 1},                                                        //
    {10, 0, 1},  {10, 1, 1},                                                                    //
    {11, 0, 1},  {11, 2, 1},                                                                    //
    {12, 3, 1},  {12, 9, 1},                                                                    //
    {13, 0, 2},  {13, 1, 3},  {13, 2, 2},  {13, 3, 1},  {13, 5, 2},  {13, 6, 1},  {13, 7, 2},   //
    {13, 9, 1},  {13, 11, 1}, {13, 13, 2},                                                      //
    {14, 1, 1},                                                                                 //
    {15, 1, 1},  {15, 9, 1},  {15, 10, 1}, {15, 11, 1},                                         //
    {16, 3, 1},  {16, 4, 1},  {16, 6, 1},  {16, 9, 1},  {16, 10, 1}, {16, 11, 1},               //
    {17, 1, 1},                                                                                 //
    {18, 0, 1},  {18, 3, 1},  {18, 4, 1},  {18, 6, 1},  {18, 9, 1},  {18, 11, 1},               //
    {19, 1, 1},  {19, 3, 1},  {19, 9, 1},                                                       //
    {20, 0, 1},                                                                                 //
    {21, 4, 1},  {21, 10, 1},                                                                   //
    {22, 4, 1},  {22, 10, 1}, {22, 11, 1},                                                      //
    {23, 1, 1},  {23, 2, 2},  {23, 3, 1},  {23, 4, 1},  {23, 5, 2},  {23, 6, 1},  {23, 7, 2},   //
    {23, 9, 1},  {23, 10, 1}, {23, 11, 1}, {23, 13, 2},                                         //
    {24, 0, 1},  {24, 1, 1},  {24, 2, 3},  {24, 3, 1},  {24, 4, 1},  {24, 5, 1},  {24, 6, 1},   //
    {24, 9, 1},  {24, 10, 1}, {24, 11, 1}, {24, 13, 3},                                         //
    {25, 0, 2},                                                                                 //
    {26, 1, 1},                                                                                 //
    {27, 4, 1},  {27, 10, 1},                                                                   //
    {28, 3, 1},                                                                                 //
    {29, 3, 1},  {29, 9, 1},                                                                    //
    {30, 0, 1},                                                                                 //
};

// The higher id is left out because it depends on the participant; `BuiltInTable` supplies it.
struct SParticipantResponse {
    u8 j, value;
};

// Each of the seven multiplayer participants k has two ids, 31 + 2k and 32 + 2k, with the same
// responses to the lower ids.
constexpr SParticipantResponse kFirstIdResponses[] = {{0, 1}, {1, 1},  {3, 2},  {4, 1},
                                                      {9, 2}, {10, 1}, {14, 1}, {22, 1}};
// Participant 1 has 34 as its second id, so {29, 1} sets the byte at 34 x 35 / 2 + 29 = 624. Both
// lists stop below 30, so a pair of two participant ids starts at 0.
constexpr SParticipantResponse kSecondIdResponses[] = {{0, 1}, {8, 1}, {22, 1}, {29, 1}};
constexpr int kParticipants = 7;

// Does not sort its arguments, so the larger id must come first: (2, 5) would give 3 + 5 = 8,
// which is the byte of the pair 3 and 2.
constexpr int IndexOf(int i, int j) {
    return CollisionTableIndex(i, j);
}

// The braces zero the array, which is what makes an unlisted pair 0. A pair listed twice would
// keep the later value.
constexpr std::array<u8, COLLISION_TABLE_SIZE> BuiltInTable() {
    std::array<u8, COLLISION_TABLE_SIZE> table{};
    for (const SResponse& r : kResponses)
        table[IndexOf(r.i, r.j)] = r.value;
    // k = 0 fills the rows of ids 31 and 32, k = 6 those of 43 and 44.
    for (int k = 0; k < kParticipants; ++k) {
        for (const SParticipantResponse& r : kFirstIdResponses)
            table[IndexOf(CLSN_PARTICIPANT_FIRST + 2 * k, r.j)] = r.value;
        for (const SParticipantResponse& r : kSecondIdResponses)
            table[IndexOf(CLSN_PARTICIPANT_FIRST + 2 * k + 1, r.j)] = r.value;
    }
    return table;
}
// 31 + 14 - 1 = 44: the rows stamped above end exactly at the last id. Changing the participant
// count or the id range alone stops the build here.
static_assert(CLSN_PARTICIPANT_FIRST + 2 * kParticipants - 1 == CLSN_LAST);

} // namespace

// The initialiser is a constant expression, so the table is already filled when constructors of
// other globals run.
std::array<u8, COLLISION_TABLE_SIZE> g_theCollisionTable = BuiltInTable();

u8* CollisionTableEntry(EClsnId a, EClsnId b) {
    // The range check must come before the index is computed: -1 is a legal id value but has no
    // row.
    if (a < 0 || b < 0 || a >= COLLISION_ID_COUNT || b >= COLLISION_ID_COUNT) return nullptr;
    // Both orders meet at one byte: (2, 5) and (5, 2) give 15 + 2 = 17. Equal ids land on the
    // diagonal, the last byte of their row.
    const int larger = a < b ? b : a;
    const int smaller = a < b ? a : b;
    return &g_theCollisionTable[IndexOf(larger, smaller)];
}
