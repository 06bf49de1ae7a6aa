// Rooms with an opening in the floor or the ceiling: what falls through the opening passes the
// surface, what falls beside it lands on it, and a shaft under a floor opening catches the fall.
#include "source/volume/cdb_object.h"
#include "source/volume/collision.h"
#include "tools/compartment/sample_compartments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace compartment_test {
namespace {

namespace tc = tools::compartment;

// Where a drop from `from` straight down to z = -20 first meets the room's collision database; a
// z of 100 when it meets nothing.
float DropLandsAt(const std::vector<u8>& cdb, const CVector3& from) {
    std::vector<u8> image = cdb;
    CCDBObject object;
    if (!object.Init(reinterpret_cast<CDB*>(image.data()), static_cast<u32>(image.size()))) return -100.0f;
    CCollision hit;
    if (object.TestCollision(CLine3(from, CVector3(from.x, from.y, -20.0f)), hit, true) != CLSN_STATE_CONTACT)
        return 100.0f;
    float highest = -100.0f;
    for (const SClsnContact* c = hit.GetContacts(); c; c = c->m_pNext) highest = std::max(highest, c->m_point.z);
    return highest;
}

TEST(RoomOpening, AFallPassesTheOpeningAndTheShaftBelowCatchesIt) {
    tc::Room room; // floor at z -2, ceiling at z 3
    const float opening[4] = {-3.0f, -1.0f, 2.0f, 4.0f};
    std::copy(opening, opening + 4, room.floorOpening);
    std::copy(opening, opening + 4, room.ceilingOpening);
    tc::Room shaft;
    shaft.min[0] = -3.0f, shaft.min[1] = 2.0f, shaft.min[2] = -11.0f;
    shaft.max[0] = -1.0f, shaft.max[1] = 4.0f, shaft.max[2] = -2.0f;
    std::copy(opening, opening + 4, shaft.ceilingOpening);
    const tc::Files roomFiles = tc::RoomCompartment(room);
    const tc::Files shaftFiles = tc::RoomCompartment(shaft);

    const struct {
        const char* what;
        CVector3 from;
        float room, shaft;
    } drops[] = {
            {"from above the ceiling, through both openings", {-2.0f, 3.0f, 5.0f}, 100.0f, -11.0f},
            {"beside the opening", {0.0f, 3.0f, 1.0f}, -2.0f, 100.0f},
            {"in front of the opening", {-2.0f, 1.0f, 1.0f}, -2.0f, 100.0f},
            {"behind the opening", {-2.0f, 5.0f, 1.0f}, -2.0f, 100.0f},
            {"beside it on the left", {-3.5f, 3.0f, 1.0f}, -2.0f, 100.0f},
    };
    for (const auto& d : drops) {
        SCOPED_TRACE(d.what);
        EXPECT_FLOAT_EQ(DropLandsAt(roomFiles.cdb, d.from), d.room);
        EXPECT_FLOAT_EQ(DropLandsAt(shaftFiles.cdb, d.from), d.shaft);
    }
    // Without openings the floor and the ceiling are whole.
    const tc::Files closed = tc::RoomCompartment(tc::Room());
    EXPECT_FLOAT_EQ(DropLandsAt(closed.cdb, CVector3(-2.0f, 3.0f, 1.0f)), -2.0f);
    EXPECT_FLOAT_EQ(DropLandsAt(closed.cdb, CVector3(-2.0f, 3.0f, 5.0f)), 3.0f);
}

} // namespace
} // namespace compartment_test
