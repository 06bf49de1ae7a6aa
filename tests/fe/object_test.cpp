// Front-end objects: identity, scripts, position changes, move-to preparation and copies.

#include "source/FEEngine/feengine.h"
#include "tests/support/fe_builders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using namespace fe_test;

// A new object has name hash 0, while one whose name was set to null has 0xFFFFFFFF, so the two
// unnamed states can be told apart by the hash.
TEST(FEObjectTest, NewObjectsTakeConsecutiveGuidsAndNames) {
    // Declarators in one declaration are initialised left to right, so a takes its GUID before b.
    // The check for a + 1 depends on that order and on no other object being made in between.
    std::unique_ptr<FEObject> a(new FEObject), b(new FEObject);
    EXPECT_EQ(b->guid, a->guid + 1);
    EXPECT_EQ(a->nameHash, 0u);
    EXPECT_EQ(a->resourceIndex, FE_NO_RESOURCE);
    a->SetName("Title");
    // The name was given as "Title" and is compared with the hash of "TITLE": the case of the
    // letters must not change an object's hash.
    EXPECT_EQ(a->nameHash, FEHashUpper("TITLE"));
    a->SetName(nullptr);
    EXPECT_EQ(a->name, nullptr);
    EXPECT_EQ(a->nameHash, 0xFFFFFFFFu);
}

TEST(FEObjectTest, SetScriptRestartsOnlyWhenAsked) {
    std::unique_ptr<FEObject> o(MakeObject());
    FEScript* init = AddScript(o.get(), "Init", 100);
    FEScript* show = AddScript(o.get(), "Show", 100);
    o->SetScript(init, true);
    // A value other than 0 is needed here, or a restart could not be told from a clock left alone.
    init->currentTime = 40;
    o->SetScript(init, false);
    EXPECT_EQ(init->currentTime, 40);
    // This form takes the script's name hash instead of a pointer. Init is already current, so
    // only the true argument explains the clock going from 40 back to 0.
    o->SetScript(FE_SCRIPT_INIT_HASH, true);
    EXPECT_EQ(init->currentTime, 0);
    show->currentTime = 70;
    o->SetCurrentScript(show); // the clock is left as it is
    EXPECT_EQ(show->currentTime, 70);

    // A script the object does not have changes nothing.
    DebugCapture debug;
    // Show is current with its clock at 70. Even with a restart asked for, a hash that matches no
    // script must neither replace it nor reset that clock; it only leaves a debug message.
    o->SetScript(FEHashUpper("Missing"), true);
    EXPECT_EQ(o->currentScript, show);
    EXPECT_EQ(show->currentTime, 70);
    EXPECT_NE(DebugCapture::Text().find("no script"), std::string::npos);
}

TEST(FEObjectTest, SetPositionMarksChangedOnlyForARealMove) {
    // The start value "at" goes into both the object and track a. The expected result is then
    // checked in both places, so object and track cannot drift apart unnoticed.
    struct Case {
        const char* what;
        FEVector3 at;
        FEVector3 position;
        bool relative;
        bool changed;
        FEVector3 result;
    };
    // In the first case z differs by about 5e-7, below the 1e-6 limit, so the object is not marked
    // changed although the position is still expected to read {1, 2, 3}. In the last case the
    // argument is added: {5, 5, 0} + {10, 0, 0} = {15, 5, 0}.
    const Case cases[] = {
        {"absolute, within 1e-6", {1, 2, 3.0000005f}, {1, 2, 3}, false, false, {1, 2, 3}},
        {"absolute, a move", {1, 2, 3.5f}, {1, 2, 3}, false, true, {1, 2, 3}},
        {"relative nil", {4, 5, 6}, {0, 0, 0}, true, false, {4, 5, 6}},
        {"relative move", {5, 5, 0}, {10, 0, 0}, true, true, {15, 5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<FEObject> o(MakeObject());
        // Byte 28 of the data block is where GetPosition reads, so this places the object without
        // going through SetPosition and without its effect on the flags.
        o->SetData(28, c.at);
        // Every script's position track moves its base key the same way.
        FEKeyTrack* a = AddTrack(AddScript(o.get(), "A", 10), FE_TRACK_POSITION);
        FEKeyTrack* b = AddTrack(AddScript(o.get(), "B", 10), FE_TRACK_POSITION);
        SetBase(a, c.at);
        // Marked done beforehand to show that SetPosition clears the mark. It must do so in the
        // unchanged cases as well, since the check below is the same for all four rows.
        a->SetDone();
        o->SetPosition(c.position, c.relative);
        EXPECT_EQ((o->flags & FE_OBJ_CHANGED) != 0, c.changed);
        EXPECT_EQ(o->GetPosition(), c.result);
        EXPECT_EQ(a->baseKey.Get<FEVector3>(), c.result);
        EXPECT_FALSE(a->IsDone());
        EXPECT_EQ(b->baseKey.Get<FEVector3>(), c.position); // from a base of 0 either way
    }
    // Objects of type 256 and above are the game's own: left alone.
    std::unique_ptr<FEObject> game(MakeObject());
    game->type = 256;
    game->SetPosition({9, 9, 9}, false);
    EXPECT_EQ(game->GetPosition(), (FEVector3{}));
    EXPECT_EQ(game->flags & FE_OBJ_CHANGED, 0u);
}

// Preparing a move-to track replaces its first delta key with the step from the base key to the
// object's present value. Colours and positions use present minus base; rotations need a
// quaternion that turns the base into the present one.
TEST(FEObjectTest, MoveToTracksStartFromThePresentValue) {
    std::unique_ptr<FEObject> o(MakeObject());
    // A quarter turn about the y axis: sin 45° in y and cos 45° in w, both the square root of one
    // half.
    const FEQuaternion present{0, std::sqrt(0.5f), 0, std::sqrt(0.5f)};
    o->SetData(40, present);
    o->SetData(28, FEVector3{10, 20, 30});
    o->SetData(0, FEColor(100, 100, 100, 255));
    FEScript* s = AddScript(o.get(), "Move", 100);
    AddTrack(s, FE_TRACK_COLOR, FE_INTERP_MOVE_TO_UNUSED); // prepared, never evaluated
    AddTrack(s, FE_TRACK_POSITION, FE_INTERP_MOVE_TO);
    AddTrack(s, FE_TRACK_ROTATION, FE_INTERP_MOVE_TO);
    AddTrack(s, FE_TRACK_SIZE, FE_INTERP_LINEAR);
    // The tracks are looked up once all four have been added, so none of these pointers can go
    // stale if adding a track moves the earlier ones.
    FEKeyTrack* colour = s->FindTrack(FE_TRACK_COLOR);
    FEKeyTrack* pos = s->FindTrack(FE_TRACK_POSITION);
    FEKeyTrack* rot = s->FindTrack(FE_TRACK_ROTATION);
    FEKeyTrack* plain = s->FindTrack(FE_TRACK_SIZE);
    SetBase(colour, FEColor(0, 50, 200, 255));
    SetBase(pos, FEVector3{1, 1, 1});
    SetBase(rot, FEQuaternion{}); // identity: the delta is the present rotation itself
    for (FEKeyTrack* t : {colour, pos, rot, plain}) {
        // The sevens are a marker. Preparation must overwrite them in the three move-to tracks and
        // leave them alone in the linear one.
        AddKey(t, 0, FEQuaternion{7, 7, 7, 7});
        t->SetDone();
    }
    // Switching scripts runs the preparation. Colour gives 100-0, 100-50, 100-200 and 255-255, so
    // a delta can be negative; position gives 10-1, 20-1 and 30-1. The done marks are cleared on
    // the linear track too.
    o->SetScript(s, true);
    EXPECT_EQ(colour->GetFirstDeltaKey()->Get<FEColor>(), FEColor(100, 50, -100, 0));
    EXPECT_EQ(pos->GetFirstDeltaKey()->Get<FEVector3>(), (FEVector3{9, 19, 29}));
    EXPECT_EQ(rot->GetFirstDeltaKey()->Get<FEQuaternion>(), present);
    EXPECT_EQ(plain->GetFirstDeltaKey()->Get<FEQuaternion>(), (FEQuaternion{7, 7, 7, 7}));
    for (FEKeyTrack* t : {colour, pos, rot, plain})
        EXPECT_FALSE(t->IsDone());

    // A non-identity base: the delta applied to the base gives the present rotation back.
    const FEQuaternion base{std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)};
    SetBase(rot, base);
    // Changing the base key does not update the delta by itself, so the preparation has to run
    // again before the new base counts.
    o->SetupMoveToTracks();
    // Quaternion products depend on order: the delta stands on the left and the base on the right.
    const FEQuaternion back = FEQuatMultiply(rot->GetFirstDeltaKey()->Get<FEQuaternion>(), base);
    EXPECT_NEAR(back.y, present.y, 1e-6f);
    EXPECT_NEAR(back.w, present.w, 1e-6f);
}

TEST(FEObjectTest, MoveToPreparationWritesIntoABorrowedKeyList) {
    std::unique_ptr<FEObject> library(MakeObject());
    FEScript* s = AddScript(library.get(), "Init", 100);
    FEKeyTrack* pos = AddTrack(s, FE_TRACK_POSITION, FE_INTERP_MOVE_TO);
    AddKey(pos, 0, FEVector3{});
    AddKey(pos, 100, FEVector3{});
    // The clone takes its current script from this one, and the lookup through
    // instance->currentScript below needs it.
    library->SetCurrentScript(s);

    // Sharing makes the clone refer to the library's key lists instead of copying them. The
    // library is declared first and therefore destroyed last, so the borrowed keys outlive the
    // instance.
    std::unique_ptr<FEObject> instance(library->Clone(true));
    FEKeyTrack* borrowed = instance->currentScript->FindTrack(FE_TRACK_POSITION);
    ASSERT_TRUE(borrowed->deltaKeys.IsReference());
    instance->SetData(28, FEVector3{4, 0, 0});
    instance->SetupMoveToTracks();
    // The step 4 - 0 was prepared through the instance but is read from the library's track, since
    // both use the same keys. Other clones sharing that list would see it too.
    EXPECT_EQ(pos->GetFirstDeltaKey()->Get<FEVector3>(), (FEVector3{4, 0, 0}));
}

TEST(FEObjectTest, ClonesGetZeroBlocksAndRelinkedScripts) {
    FEEngine engine;
    std::unique_ptr<FEString> o(MakeObject<FEString>(0, "Label"));
    o->flags = 0x10000000;
    o->resourceIndex = 3;
    o->resourceHandle = 44;
    o->resourceUserData = 55;
    o->SetData(28, FEVector3{1, 2, 3});
    o->SetLabel("TITLE_TEXT");
    o->text = "Hello";
    // Raises the capacity to 40 while the text stays five characters long, so the copy can be
    // checked for each separately.
    o->text.SetLength(40);
    o->justification = 2;
    o->sw = 9;
    FEScript* init = AddScript(o.get(), "Init", 100);
    FEScript* loop = AddScript(o.get(), "Loop", 50, FE_SCRIPT_LOOP);
    init->nextScript = loop;
    AddKey(AddTrack(loop, FE_TRACK_POSITION), 10, FEVector3{1, 0, 0});
    o->SetCurrentScript(loop);
    loop->currentTime = 25;

    for (bool share : {false, true}) {
        SCOPED_TRACE(share);
        std::unique_ptr<FEObject> c(o->Clone(share));
        auto* copy = static_cast<FEString*>(c.get());
        // SysGUID is the number the next object will take, so the newest object holds one less. No
        // object may be made between the clone and this check.
        EXPECT_EQ(copy->guid, FEEngine::SysGUID - 1);
        EXPECT_EQ(copy->type, u32{FE_String});
        EXPECT_EQ(copy->flags & 0x10000000, 0x10000000u);
        EXPECT_EQ(copy->resourceIndex, 3);
        EXPECT_EQ(copy->resourceHandle, 44u);
        EXPECT_EQ(copy->resourceUserData, 0u);
        EXPECT_EQ(copy->nameHash, o->nameHash);
        ASSERT_EQ(copy->dataSize, o->dataSize);
        // The block has the same size but none of the contents: the position {1, 2, 3} set above
        // is not carried over.
        EXPECT_TRUE(std::all_of(copy->data, copy->data + copy->dataSize, [](u8 b) { return b == 0; }));
        EXPECT_EQ(copy->labelHash, FEHashUpper("TITLE_TEXT"));
        EXPECT_STREQ(copy->label, "TITLE_TEXT");
        EXPECT_EQ(GetStringLength(copy->text.GetString()), 5u);
        EXPECT_EQ(copy->text.GetCapacity(), 40u);
        EXPECT_EQ(copy->justification, 2u);
        EXPECT_EQ(copy->sw, 9u);

        auto* cInit = static_cast<FEScript*>(copy->scripts.head);
        auto* cLoop = static_cast<FEScript*>(cInit->next);
        EXPECT_EQ(copy->currentScript, cLoop);
        // The link must lead to the clone's own Loop script. A pointer copied as it stands would
        // lead into the original object.
        EXPECT_EQ(cInit->nextScript, cLoop);
        EXPECT_EQ(cLoop->currentTime, 25);
        FEKeyTrack* t = cLoop->FindTrack(FE_TRACK_POSITION);
        EXPECT_EQ(t->deltaKeys.IsReference(), share);
        // Both pointers are equal exactly when the keys are shared; an unshared clone has to own
        // separate key nodes.
        EXPECT_EQ(t->GetFirstDeltaKey() == loop->FindTrack(FE_TRACK_POSITION)->GetFirstDeltaKey(), share);
    }
}

TEST(FEObjectTest, KindsCloneTheirOwnFields) {
    std::unique_ptr<FEImage> image(MakeObject<FEImage>());
    image->imageFlags = 0x55;
    std::unique_ptr<FEObject> imageCopy(image->Clone(false));
    EXPECT_EQ(static_cast<FEImage*>(imageCopy.get())->imageFlags, 0x55u);
    EXPECT_EQ(imageCopy->dataSize, u32{FE_IMAGE_DATA_SIZE});

    std::unique_ptr<FEMovie> movie(MakeObject<FEMovie>());
    movie->movieClock = 321;
    std::unique_ptr<FEObject> movieCopy(movie->Clone(false));
    EXPECT_EQ(static_cast<FEMovie*>(movieCopy.get())->movieClock, 321);

    std::unique_ptr<FEColoredImage> cbv(MakeObject<FEColoredImage>());
    // The clone is made through the base interface, yet it must keep the kind's type and data
    // size.
    std::unique_ptr<FEObject> cbvCopy(cbv->Clone(true));
    EXPECT_EQ(cbvCopy->type, u32{FE_CBVImage});
    EXPECT_EQ(cbvCopy->dataSize, u32{FE_CBV_IMAGE_DATA_SIZE});

    // A block the pool cannot give leaves none.
    std::unique_ptr<FEObject> o(new FEObject);
    o->SetDataSize(0x10000);
    EXPECT_EQ(o->data, nullptr);
    EXPECT_EQ(o->dataSize, 0u);
    o->SetPosition({1, 1, 1}, false); // reads and writes nothing
}

} // namespace
