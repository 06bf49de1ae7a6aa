// Material animations: the key position by mode, interpolation, the texture matrix and what is
// written back into the record.
#include "source/gfx/materialanim.h"
#include "tools/objects/static_mesh_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// One material animation record (in a static mesh record, as the writer lays it out) and a target.
struct AnimRecord {
    // The definition is written out as a whole static mesh record, and the layout of that same
    // mesh says where the material's record begins. Both calls must get the same mesh, or `at`
    // points into something else.
    explicit AnimRecord(const tools::objects::MaterialAnimDef& def) {
        tools::objects::StaticMeshRecordDef mesh;
        mesh.materialAnims = {def};
        bytes = tools::objects::write_static_mesh(mesh);
        at = tools::objects::static_mesh_layout(mesh).materialRecords[0];
    }
    // The animation works directly on `bytes`, so an Update shows up in Position() and the record
    // has to outlive the animation with `bytes` left at its size. The key count is read from
    // offset 36, big-endian. A null target comes first in the list, so an Update has to get past
    // it to reach the real one.
    MaterialAnim Make(bool withTarget = true) {
        MaterialAnim anim(bytes.data() + at, load_be_u32(bytes.data() + at + 36));
        if (withTarget) anim.Targets() = {nullptr, target};
        return anim;
    }
    float Position() const { return load_be_f32(bytes.data() + at + 12); }
    CMatrix Matrix() const {
        CMatrix m;
        for (int i = 0; i < 16; ++i)
            m.m[i] = load_be_f32(target + 4 * i);
        return m;
    }
    std::vector<u8> bytes;
    u32 at = 0;
    // Room for 16 big-endian floats of 4 bytes, the texture matrix that Matrix() decodes.
    u8 target[64] = {};
};

// Key k moves u by 0.1 x k: three keys give 0, 0.1 and 0.2, so the interpolated offset tells which
// keys were used.
tools::objects::MaterialAnimDef Keys(u32 count, u32 mode, float speed) {
    tools::objects::MaterialAnimDef def;
    def.mode = mode;
    def.speed = speed;
    def.keys.assign(count, MaterialAnimKey{});
    for (u32 k = 0; k < count; ++k)
        def.keys[k].uOffset = 0.1f * float(k);
    return def;
}

TEST(MaterialAnimation, PositionsByMode) {
    struct Case {
        const char* what;
        u32 keys, mode;
        float speed;
        std::vector<float> positions;
    };
    // One tick moves the position by half the speed. The loop at speed 2 goes 1, 2, 3, and 4
    // becomes 0. The ping-pong at speed 3 moves 1.5: 1.5, then 3 is held at key 2 and turns, 0.5,
    // then -1 is held at 0 and turns, 1.5.
    const Case cases[] = {
        {"a loop restarts at 0, dropping the excess", 4, MaterialAnim::MODE_LOOP, 2.0f, {1, 2, 3, 0, 1}},
        {"ping-pong turns at both ends", 3, MaterialAnim::MODE_PINGPONG, 3.0f, {1.5f, 2, 0.5f, 0, 1.5f}},
        {"one key stays on key 0", 1, MaterialAnim::MODE_LOOP, 2.0f, {0, 0}},
        {"another mode shows key 0", 3, 7, 2.0f, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnimRecord record(Keys(c.keys, c.mode, c.speed));
        MaterialAnim anim = record.Make();
        for (float expected : c.positions) {
            anim.Update(1.0f);
            EXPECT_FLOAT_EQ(record.Position(), expected);
        }
    }
}

// Each case changes one field of a default key. The scale keeps 0.5 in place: 0.75 lies 0.25 from
// the centre, doubled to 0.5, which gives 1.0.
TEST(MaterialAnimation, TheMatrixOffsetsThenScalesAboutTheCentre) {
    struct Case {
        const char* what;
        MaterialAnimKey key;
        CVector3 in, out;
    };
    MaterialAnimKey offset, scale, turn;
    offset.uOffset = 0.25f;
    scale.uScale = 2.0f;
    turn.c = 3.14159265f;
    const Case cases[] = {
        {"u offset 0.25", offset, CVector3(0.5f, 0.5f, 1.0f), CVector3(0.75f, 0.5f, 1.0f)},
        {"u scale 2 about the centre", scale, CVector3(0.75f, 0.5f, 1.0f), CVector3(1.0f, 0.5f, 1.0f)},
        {"half a turn about the centre", turn, CVector3(0.25f, 0.5f, 1.0f), CVector3(0.75f, 0.5f, 1.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tools::objects::MaterialAnimDef def;
        def.keys = {c.key};
        AnimRecord record(def);
        MaterialAnim anim = record.Make();
        anim.Update(1.0f);
        const CVector3 out = record.Matrix().TransformPoint(c.in);
        EXPECT_NEAR(out.x, c.out.x, 1e-4f);
        EXPECT_NEAR(out.y, c.out.y, 1e-4f);
        EXPECT_NEAR(out.z, c.out.z, 1e-4f);
    }
}

TEST(MaterialAnimation, KeysBetweenAreInterpolatedAndTheStateWrittenBack) {
    // Two keys a quarter apart in u, half-way between them.
    tools::objects::MaterialAnimDef def = Keys(2, MaterialAnim::MODE_PINGPONG, 1.0f);
    def.keys[1].uOffset = 0.25f;
    AnimRecord record(def);
    MaterialAnim anim = record.Make();
    anim.Update(1.0f);
    // Half-way between offsets 0 and 0.25 is 0.125, so a u of 0.5 lands on 0.625.
    EXPECT_FLOAT_EQ(record.Position(), 0.5f);
    EXPECT_NEAR(record.Matrix().TransformPoint(CVector3(0.5f, 0.5f, 1.0f)).x, 0.625f, 1e-5f);
    anim.Update(2.0f); // past the last key: turns
    EXPECT_EQ(load_be_u32(record.bytes.data() + record.at + 8), 1u) << "backwards, big-endian";
    anim.Update(1.0f); // backwards from 1 to 0.5: key 1 towards key 0 by a half
    EXPECT_NEAR(record.Matrix().TransformPoint(CVector3(0.5f, 0.5f, 1.0f)).x, 0.625f, 1e-5f);

    // Without targets the position still moves; without keys nothing happens.
    AnimRecord untargeted(Keys(3, MaterialAnim::MODE_LOOP, 2.0f));
    MaterialAnim bare = untargeted.Make(false);
    bare.Update(1.0f);
    EXPECT_EQ(untargeted.Position(), 1.0f);
    AnimRecord none(Keys(1, MaterialAnim::MODE_LOOP, 2.0f));
    // The record holds one key, but the animation is told it has none. That count must stop the
    // update before it reads a key or writes a target.
    MaterialAnim empty(none.bytes.data() + none.at, 0);
    empty.Targets() = {none.target};
    // The pattern shows a write: a matrix stored here would replace the first byte.
    std::fill(std::begin(none.target), std::end(none.target), u8(0x5A));
    empty.Update(1.0f);
    EXPECT_EQ(none.Position(), 0.0f);
    EXPECT_EQ(none.target[0], 0x5A) << "no key, no matrix";
}

TEST(MaterialAnimation, PositionsAndSpeedsFromDiscStayOnTheKeys) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        u32 mode;
        float speed, position;
    };
    const Case cases[] = {
        {"a position that is not a number", MaterialAnim::MODE_LOOP, 1.0f, nan},
        {"a speed that is not a number", MaterialAnim::MODE_PINGPONG, nan, 1.0f},
        {"a loop running backwards", MaterialAnim::MODE_LOOP, -5.0f, 1.0f},
        {"a ping-pong far past its keys", MaterialAnim::MODE_PINGPONG, 1.0f, 1.0e30f},
        {"an infinite speed", MaterialAnim::MODE_LOOP, std::numeric_limits<float>::infinity(), 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Key offsets run from 0 to 0.2, so u = 0.5 must come out between 0.5 and 0.7. A matrix
        // that is not a number fails as well, because both comparisons are false for it.
        tools::objects::MaterialAnimDef def = Keys(3, c.mode, c.speed);
        def.position = c.position;
        AnimRecord record(def);
        MaterialAnim anim = record.Make();
        // Several updates, because a bad position written back into the record would be the next
        // update's starting point.
        for (int i = 0; i < 4; ++i) {
            anim.Update(1.0f);
            const float u = record.Matrix().TransformPoint(CVector3(0.5f, 0.5f, 1.0f)).x;
            EXPECT_GE(u, 0.5f - 1e-5f);
            EXPECT_LE(u, 0.7f + 1e-5f) << "between the first and the last key";
        }
    }
}

} // namespace
