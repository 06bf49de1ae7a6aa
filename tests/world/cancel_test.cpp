// Cancelling a compartment load in every state, both ways.
#include "tests/world/world_fixture.h"

#include "source/compartment/compartment.h"

#include <cstring>

namespace world_test {
namespace {

class WorldCancel : public WorldTest {
protected:
    // Steps the head request one state at a time, completing an operation whenever it waits, until
    // it is in `state` (a reading state with its read in flight). False when it never gets there.
    bool RunTo(int state) {
        for (int i = 0; i < 2000; ++i) {
            CWorldObject::SRequest* head = world->GetHeadRequest();
            if (!head) return false;
            if (head->state == state) return true;
            const int before = head->state;
            world->BeginUpdate(1.0f);
            head = world->GetHeadRequest();
            if (head && head->state == before) fs->CompleteNext();
        }
        return false;
    }
};

TEST_F(WorldCancel, EveryStateBothWaysGivesEverythingBack) {
    for (int index = 0; index < 3; ++index)
        AddCompartment(index, fixture);
    for (bool immediately : {false, true}) {
        for (int state = 0; state < CWorldObject::NUM_STATES; ++state) {
            SCOPED_TRACE(std::string(immediately ? "immediately" : "queued") + " in state " + std::to_string(state));
            MakeWorld();
            CWorldObject::ms_stepLimit = 1;
            Acquire({0});
            // States 19 and 20 belong to a request cancelled already: with a read in flight, and
            // before it started.
            const int reach = state == 19 ? CWorldObject::RS_READING_CPT : state == 20 ? 0 : state;
            ASSERT_TRUE(RunTo(reach));
            CWorldObject::SRequest* head = world->GetHeadRequest();
            if (state >= 19) {
                world->CancelRequest(head);
                ASSERT_EQ(head->state, state);
            }
            const int cancelledCallbacks = fs->CancelledCallbacks();
            Captured().clear();
            if (immediately) {
                world->CancelRequestImmediately(head);
                EXPECT_EQ(world->GetQueuedRequests(), 0);
            } else {
                world->CancelRequest(head);
                EXPECT_NE(Captured().find(state >= 19 ? "already been cancelled" : ""), std::string::npos);
            }
            // Let whatever was in flight end, then use the buffer for another compartment: a late
            // callback of the cancelled load would show in its bytes or its progress.
            CWorldObject::ms_stepLimit = 0;
            ASSERT_TRUE(Stream());
            fs->CompleteAll();
            ExpectAllReturned();
            EXPECT_GE(fs->CancelledCallbacks(), cancelledCallbacks);

            Messages().clear();
            Acquire({1});
            ASSERT_TRUE(Stream());
            CCompartment* next = world->GetCompartment(1);
            ASSERT_NE(next, nullptr);
            EXPECT_TRUE(next->IsReady());
            EXPECT_FLOAT_EQ(world->GetProgress(), 3.0f);
            ASSERT_NE(next->GetCDB(), nullptr);
            EXPECT_EQ(std::memcmp(next->GetCDB(), fixture.cdb.data(), fixture.cdb.size()), 0);
            world->ReleaseAll();
            ExpectAllReturned();
            world.reset();
        }
    }
}

// A request cancelled while it holds the buffer of a compartment it is evicting destroys that
// compartment and frees the buffer.
TEST_F(WorldCancel, WhileEvicting) {
    for (int index = 0; index < 5; ++index)
        AddCompartment(index, fixture);
    MakeWorld();
    Acquire({0, 1, 2, 3});
    ASSERT_TRUE(Stream());
    CWorldObject::ms_stepLimit = 1;
    Acquire({1, 2, 3, 4});
    ASSERT_TRUE(RunTo(CWorldObject::RS_EVICT));
    CWorldObject::SRequest* head = world->GetHeadRequest();
    EXPECT_TRUE(head->evicting);
    EXPECT_FALSE(world->GetCompartment(0)->IsDrawEnabled()) << "no longer drawn once evicting";
    world->CancelRequestImmediately(head);
    EXPECT_EQ(world->GetCompartment(0), nullptr);
    EXPECT_EQ(world->GetNumLoaded(), 3);
    EXPECT_EQ(world->GetFreeBuffers(), 1);
    EXPECT_EQ(CWorldObject::GetStorageInUse(), 3);
    CWorldObject::ms_stepLimit = 0;
    world->ReleaseAll();
    ExpectAllReturned();
}

} // namespace
} // namespace world_test
