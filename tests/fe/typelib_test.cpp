// The object type library, colours and the front end's matrix helpers.

#include "source/FEEngine/fetypelib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Checks the library of object types that Startup builds, then the colour and matrix helpers. Each
// type is a named list of fields, and a field's byte offset is the sum of the sizes before it, so
// the block sizes, the offset table and the defaults all have to agree. The fixture starts a new
// library for each of its tests; the remaining tests need none.
class FETypeLibTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(lib.Startup()); }
    FETypeLib lib;
};

TEST_F(FETypeLibTest, KindsInOrderWithIdsAndBlockSizes) {
    struct Kind {
        const char* name;
        s32 id;
        s32 dataSize;
        s32 fields;
    };
    // Colour 16, pivot 12, position 12, rotation 16 and size 12 make the 68 bytes of the five
    // shared fields. Image adds two corners of 8 each for 84, CBV Image four more colours for 148,
    // and Anim Image one integer for 88. The rows follow the list order, which is not the order of
    // the ids.
    const Kind kinds[] = {{"Image", 1, 84, 7},         {"CBV Image", 9, 148, 11}, {"Anim Image", 10, 88, 8},
                          {"Simple Image", 11, 68, 5}, {"String", 2, 68, 5},      {"Model", 3, 68, 5},
                          {"Movie", 7, 68, 5},         {"Effect", 8, 68, 5},      {"List", 4, 68, 5},
                          {"Group", 5, 68, 5},         {"Code List", 6, 68, 5}};
    ASSERT_EQ(lib.count, 11);
    int i = 0;
    for (const Kind& kind : kinds) {
        // The unsigned long argument selects lookup by position; a string selects lookup by name.
        // FindType goes by id instead, so the two numbers must not be mixed up.
        auto* type = static_cast<FETypeNode*>(lib.FindNode(static_cast<unsigned long>(i++)));
        SCOPED_TRACE(kind.name);
        EXPECT_STREQ(type->name, kind.name);
        EXPECT_EQ(type->id, kind.id);
        EXPECT_EQ(type->GetDataSize(), kind.dataSize);
        EXPECT_EQ(type->fields.count, kind.fields);
        EXPECT_EQ(lib.FindType(static_cast<unsigned long>(kind.id)), type);
    }
    EXPECT_STREQ(lib.FindType(8)->name, "Effect");
    // The ids in use run from 1 to 11, so both neighbours must give null.
    EXPECT_EQ(lib.FindType(0), nullptr);
    EXPECT_EQ(lib.FindType(12), nullptr);
    // Names are matched without regard to letter case.
    EXPECT_EQ(static_cast<FETypeNode*>(lib.FindNode("cbv image"))->id, 9);
}

TEST_F(FETypeLibTest, FieldOffsetsMatchTheTrackTableAndDefaults) {
    const FETypeNode* cbv = lib.FindType(FE_CBVImage);
    const char* names[] = {"Color",       "Pivot",    "Position",  "Rotation",     "Size",       "Upper Left",
                           "Lower Right", "Top Left", "Top Right", "Bottom Right", "Bottom Left"};
    for (int i = 0; i < FE_NUM_TRACK_INDICES; ++i) {
        const FEFieldNode* field = cbv->GetField(static_cast<unsigned long>(i));
        ASSERT_NE(field, nullptr);
        EXPECT_STREQ(field->name, names[i]);
        // The table counts in units of 4 bytes: Pivot, which follows the 16-byte colour, is at 4
        // there and at byte 16 here.
        EXPECT_EQ(field->offset, FETrackOffsets[i] * 4) << names[i];
        EXPECT_EQ(field->size, FEKeyTypeSize[field->paramType]);
        ASSERT_NE(field->defaultValue, nullptr);
    }
    // Field 7: "Top Left" of a CBV image and "Frame Number" of an animated image share byte 84;
    // a plain image has none.
    const FEFieldNode* frame = lib.FindType(FE_AnimImage)->GetField(7ul);
    EXPECT_STREQ(frame->name, "Frame Number");
    EXPECT_EQ(frame->offset, 84);
    EXPECT_EQ(frame->paramType, FE_PARAM_INTEGER);
    EXPECT_EQ(cbv->GetField(7ul)->offset, 84);
    EXPECT_EQ(lib.FindType(FE_Image)->GetField(7ul), nullptr);

    EXPECT_EQ(cbv->GetField("lower right"), cbv->GetField(6ul));
    EXPECT_EQ(cbv->GetField("Frame Number"), nullptr);

    FEColor white;
    // Defaults are held as raw bytes, so they are copied into a typed value before being compared.
    std::memcpy(&white, cbv->GetField("Top Left")->defaultValue, sizeof white);
    EXPECT_EQ(static_cast<u32>(white), 0xFFFFFFFFu);
    FEQuaternion rotation;
    std::memcpy(&rotation, cbv->GetField("Rotation")->defaultValue, sizeof rotation);
    EXPECT_EQ(rotation, (FEQuaternion{0, 0, 0, 1}));
    FEVector3 size;
    std::memcpy(&size, cbv->GetField("Size")->defaultValue, sizeof size);
    EXPECT_EQ(size, (FEVector3{1, 1, 1}));
    FEVector2 lowerRight;
    std::memcpy(&lowerRight, cbv->GetField("Lower Right")->defaultValue, sizeof lowerRight);
    EXPECT_EQ(lowerRight, (FEVector2{1, 1}));
}

TEST(FETypeNodeTest, AddFieldAppendsAndRecomputesOffsets) {
    // This type stands outside any library and has id 0, so the test deletes it itself.
    FETypeNode* type = FETypeLib::CreateBaseObjectType("Custom");
    EXPECT_EQ(type->id, 0);
    FEFieldNode* speed = type->AddField("Speed", FE_PARAM_FLOAT);
    EXPECT_EQ(speed->offset, 68);
    EXPECT_EQ(speed->defaultValue, nullptr);
    // A param type outside the known range adds nothing: the count below is the five shared fields
    // plus Speed.
    EXPECT_EQ(type->AddField("Bad", 7), nullptr);
    EXPECT_EQ(type->AddField("Bad", -1), nullptr);
    EXPECT_EQ(type->fields.count, 6);

    // Offsets follow the list order, whatever was there before.
    auto* color = static_cast<FEFieldNode*>(type->fields.RemHead());
    // Removing a node does not move the others; the offsets are only right again after this call.
    // With the 16-byte colour gone, Speed goes from 68 to 52.
    type->UpdateOffsets();
    EXPECT_EQ(type->GetField("Pivot")->offset, 0);
    EXPECT_EQ(speed->offset, 52);
    // RemHead took the node out of the type's list, so deleting the type no longer frees it.
    delete color;

    // An integer is given to a float field on purpose: its bits must arrive unchanged, not
    // converted to 5.0.
    s32 value = 5;
    speed->SetDefault(&value);
    float stored;
    std::memcpy(&stored, speed->defaultValue, 4);
    EXPECT_EQ(std::memcmp(&stored, &value, 4), 0);
    delete type;
}

TEST(FEColorTest, PackingClampsAndDifferencesDoNot) {
    const FEColor c(0x80FF0000u);
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 0);
    EXPECT_EQ(c.b, 0);
    EXPECT_EQ(c.a, 128);
    EXPECT_EQ(static_cast<u32>(c), 0x80FF0000u);
    // Clamping happens on packing: -20 becomes 0 and 300 becomes 255, while 128 is 0x80.
    EXPECT_EQ(static_cast<u32>(FEColor(-20, 300, 128, 255)), 0xFF80FF00u); // b, g, r, a
    // The difference keeps -10 and -270, since clamping here would lose the sign and size of a
    // change.
    const FEColor d = FEColor(10, 20, 30, 40) - FEColor(20, 0, 300, 40);
    EXPECT_EQ(d, FEColor(-10, 20, -270, 0));
}

// Compares only as many elements as are listed, so a full check needs all sixteen.
void expect_matrix(const FEMatrix4& m, std::initializer_list<float> expected) {
    int i = 0;
    for (float e : expected) {
        EXPECT_FLOAT_EQ(m[i], e) << "element " << i;
        ++i;
    }
}

TEST(FEMathTest, QuaternionMatrices) {
    FEMatrix4 m;
    FEQuaternion{0, 0, 0, 1}.GetMatrix(&m);
    expect_matrix(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    FEQuaternion{0, 0, 1, 0}.GetMatrix(&m); // half a turn about z
    expect_matrix(m, {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    FEQuaternion{0, 0, 2, 0}.GetMatrix(&m); // not normalised first
    // The element is 1 - 2(y² + z²), here 1 - 2 * 4 = -7; normalising first would have given -1.
    EXPECT_FLOAT_EQ(m[0], -7);
}

TEST(FEMathTest, ProductsApplyTheSecondMatrixFirstAndMayAlias) {
    FEMatrix4 translate;
    translate.Identify();
    translate[12] = 10;
    FEMatrix4 rotate;
    FEQuaternion{0, 0, 0.70710678f, 0.70710678f}.GetMatrix(&rotate); // a quarter turn about z

    FEMatrix4 separate;
    // The point (1, 0, 0) turns to (0, 1, 0) and then moves to (10, 1, 0). The other order would
    // end at (0, 11, 0).
    FEMultMatrix(&separate, &translate, &rotate); // rotate, then translate
    FEVector3 p{1, 0, 0};
    FEMultMatrix(&p, &separate, &p);
    EXPECT_NEAR(p.x, 10, 1e-5);
    EXPECT_NEAR(p.y, 1, 1e-5);
    EXPECT_NEAR(p.z, 0, 1e-5);

    FEMatrix4 aliasA = translate;
    // The result overwrites the first operand here and the second one below, so the product must
    // not store an element while its old value is still needed.
    FEMultMatrix(&aliasA, &aliasA, &rotate);
    FEMatrix4 aliasB = rotate;
    FEMultMatrix(&aliasB, &translate, &aliasB);
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(aliasA[i], separate[i]);
        EXPECT_FLOAT_EQ(aliasB[i], separate[i]);
    }
}

} // namespace
