// Pads, the mouse, button navigation and the engine's pad and mouse dispatch.

#include "source/FEEngine/feengine.h"
#include "tests/support/fe_builders.h"
#include "tests/support/fe_test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace fe_pad_test {

// A mask of several buttons counts as pressed or released when one of its bits is, but as held
// only when all are, and its hold time is the smallest among its bits.
TEST(FEJoyPadTest, PressHoldReleaseAndHoldTimes) {
    FEJoyPad pad;
    pad.Update(0x1, 20);
    EXPECT_TRUE(pad.WasPressed(0x1));
    EXPECT_FALSE(pad.WasHeld(0x1));
    EXPECT_EQ(pad.HeldFor(0x1), 0u);
    pad.Update(0x3, 20);
    EXPECT_FALSE(pad.WasPressed(0x1));
    EXPECT_TRUE(pad.WasHeld(0x1));
    EXPECT_EQ(pad.HeldFor(0x1), 20u);
    EXPECT_TRUE(pad.WasPressed(0x3)) << "one of two new is a press";
    EXPECT_FALSE(pad.WasHeld(0x3));
    EXPECT_EQ(pad.HeldFor(0x3), 0u) << "the smaller of the two";
    pad.Update(0x3, 30);
    EXPECT_EQ(pad.HeldFor(0x1), 50u);
    pad.Update(0x2, 20);
    EXPECT_TRUE(pad.WasReleased(0x1));
    EXPECT_TRUE(pad.WasReleased(0x3));
    EXPECT_EQ(pad.HeldFor(0x1), 50u) << "a released bit keeps its time";
    pad.DecrementHold(0x1, 45);
    // Bit 1 stands at 30 + 20 = 50, so taking 100 away must stop at 0 instead of wrapping around.
    pad.DecrementHold(0x2, 100);
    EXPECT_EQ(pad.holdTime[0], 5u);
    EXPECT_EQ(pad.holdTime[1], 0u) << "not below 0";
    pad.Update(0x3, 20);
    EXPECT_EQ(pad.HeldFor(0x1), 0u) << "pressed again: from 0";
    // An empty mask has no smallest time, so the result is the largest value, which passes any
    // test for a minimum time.
    EXPECT_EQ(pad.HeldFor(0), 0xFFFFFFFFu);
}

TEST(FEMouseTest, ButtonsAndMoves) {
    FEMouse mouse;
    mouse.Update(FEMouseInfo{10, 20, 0, 0x1}, 20);
    EXPECT_TRUE(mouse.moved);
    EXPECT_TRUE(mouse.WasPressed(0x1));
    mouse.Update(FEMouseInfo{10, 20, 5, 0x3}, 20);
    EXPECT_FALSE(mouse.moved);
    EXPECT_TRUE(mouse.WasHeld(0x1));
    EXPECT_EQ(mouse.HeldFor(0x1), 20u);
    EXPECT_EQ(mouse.HeldFor(0x3), 0u);
    mouse.Update(FEMouseInfo{11, 20, 5, 0x2}, 20);
    EXPECT_TRUE(mouse.moved);
    EXPECT_TRUE(mouse.WasReleased(0x1));
    EXPECT_EQ(mouse.HeldFor(0x8), 0xFFFFFFFFu);
}

// A host whose context 1 moves things 1000 to the right, and on which a point touches an object
// within 10 of its position.
class NavigationHost final : public fe_test::RecordingHost {
public:
    // Returning 0 leaves out unwritten and stands for no transform. Element 12 is the x
    // translation, so a button at x = 100 in context 1 lands at 1100.
    s32 GetContextTransform(unsigned short context, FEMatrix4& out) override {
        if (context != 1) return 0;
        out.Identify();
        out[12] = 1000;
        return 1;
    }
    // A square test on each axis, edges included: the point (100, 195) touches a button at (100,
    // 200) but not one at (100, 100).
    s32 DoesPointTouchObject(float x, float y, FEObject* object) override {
        const FEVector3 p = object->GetPosition();
        return std::fabs(p.x - x) <= 10 && std::fabs(p.y - y) <= 10 ? 1 : 0;
    }
    void DebugMessageProcessed(unsigned long message, FEObject* target, FEObject*, FEPackage*,
                               unsigned long mask) override {
        if (target != FEMessageTarget(FE_TARGET_SOUND))
            delivered.push_back({static_cast<u32>(message), target, static_cast<u32>(mask)});
    }
    struct Delivery {
        u32 message;
        FEObject* target;
        u32 mask;
        bool operator==(const Delivery&) const = default;
    };
    std::vector<Delivery> delivered;
};

FEObject* ButtonAt(float x, float y) {
    FEObject* b = fe_test::MakeObject<FEObject>();
    b->SetData(28, FEVector3{x, y, 1});
    b->flags |= FE_OBJ_BUTTON;
    return b;
}

TEST(FEButtonMapTest, NavigationScoresAndWraps) {
    FEObject* buttons[3] = {ButtonAt(100, 0), ButtonAt(300, 0), ButtonAt(500, 0)};
    FEButtonMap map;
    map.SetCount(4); // the last slot left empty
    for (int i = 0; i < 3; ++i)
        map.buttons[i] = buttons[i];
    constexpr long kRight = 2, kLeft = 6, kUp = 0;
    EXPECT_EQ(map.GetButtonFrom(buttons[0], kRight, nullptr, FE_WRAP_NONE), buttons[1]);
    EXPECT_EQ(map.GetButtonFrom(buttons[2], kRight, nullptr, FE_WRAP_NONE), nullptr);
    EXPECT_EQ(map.GetButtonFrom(buttons[2], kRight, nullptr, FE_WRAP_HORIZONTAL), buttons[0]);
    EXPECT_EQ(map.GetButtonFrom(buttons[0], kLeft, nullptr, FE_WRAP_BOTH), buttons[2]);
    EXPECT_EQ(map.GetButtonFrom(buttons[0], kUp, nullptr, FE_WRAP_HORIZONTAL), nullptr);
    // The search restarts 480 lower, at (100, 480). Going up from there, the button at x = 300 is
    // 200 aside and the one at 500 is 400 aside, so the first is better in both distance and
    // angle.
    EXPECT_EQ(map.GetButtonFrom(buttons[0], kUp, nullptr, FE_WRAP_VERTICAL), buttons[1]) << "from 480 below";
    buttons[1]->flags |= FE_OBJ_NOT_SELECTABLE;
    EXPECT_EQ(map.GetButtonFrom(buttons[0], kRight, nullptr, FE_WRAP_NONE), buttons[2]);
    buttons[1]->flags &= ~FE_OBJ_NOT_SELECTABLE;

    // Just inside 60 degrees off the direction qualifies, 61 does not.
    const auto at_angle = [](float degrees) {
        const float r = degrees * 3.14159265f / 180.0f;
        return ButtonAt(100 * std::cos(r), 100 * std::sin(r));
    };
    FEObject* origin = ButtonAt(0, 0);
    FEObject* inside = at_angle(59.9f);
    FEObject* outside = at_angle(61.0f);
    FEButtonMap angles;
    angles.SetCount(2);
    angles.buttons[0] = outside;
    angles.buttons[1] = inside;
    EXPECT_EQ(angles.GetButtonFrom(origin, kRight, nullptr, FE_WRAP_NONE), inside);
    angles.buttons[1] = nullptr;
    EXPECT_EQ(angles.GetButtonFrom(origin, kRight, nullptr, FE_WRAP_NONE), nullptr);

    // A button in a group is placed through the game's transform of its context.
    NavigationHost host;
    buttons[0]->renderContext = 1; // at x = 1100 on screen
    FEVector2 at;
    FEButtonMap::ComputeButtonLocation(buttons[0], &host, at);
    EXPECT_EQ(at.x, 1100.0f);
    // With the plain coordinates nothing lies right of x = 500, as checked above. The host's
    // transform puts this button at 1100 and makes it the only candidate.
    EXPECT_EQ(map.GetButtonFrom(buttons[2], kRight, &host, FE_WRAP_NONE), buttons[0]);
    for (FEObject* o : {buttons[0], buttons[1], buttons[2], origin, inside, outside})
        delete o;
}

// Drives whole engine updates with scripted pads and compares the messages they deliver. The host
// is declared before the engine so that it is destroyed after it, because the engine keeps a
// pointer to it.
class FEPadDispatchTest : public testing::Test {
protected:
    using Delivery = NavigationHost::Delivery;
    void SetUp() override {
        engine.gameInterface = &host;
        engine.SetDebugHooks(true);
        engine.SetNumJoyPads(2);
        package = new FEPackage;
        package->SetName("Pads");
        package->executing = 1;
        engine.activePackages.AddPackage(package);
        a = ButtonAt(100, 100);
        b = ButtonAt(100, 200);
        package->objects.AddTail(a);
        package->objects.AddTail(b);
        package->buttonMap.SetCount(2);
        package->buttonMap.buttons[0] = a;
        package->buttonMap.buttons[1] = b;
        package->currentButton = a;
    }
    // One update with these pad masks; the deliveries of the highlight messages are left out.
    std::vector<Delivery> Frame(u32 pad0, u32 pad1 = 0) {
        // Pad state carries over between calls in the engine: a bit set in two frames running
        // counts as held, and a frame of 0 is needed before it can be pressed again. The recorded
        // list is cleared, so the result holds this frame's messages alone.
        host.padMasks[0] = pad0;
        host.padMasks[1] = pad1;
        host.delivered.clear();
        engine.Update(20);
        std::vector<Delivery> out;
        for (const Delivery& d : host.delivered)
            if (d.message != FE_MSG_BUTTON_HIGHLIGHT && d.message != FE_MSG_BUTTON_UNHIGHLIGHT) out.push_back(d);
        return out;
    }
    // An answer that does nothing but make the object or package answer the message.
    static void Answer(FEMinList& responses, u32 message) {
        fe_test::AddResponses(responses, message, {{FE_RESPONSE_END_IF}});
    }
    static u32 Hash(const char* name) { return FEHashUpper(name); }

    NavigationHost host;
    FEEngine engine;
    FEPackage* package = nullptr;
    FEObject* a = nullptr;
    FEObject* b = nullptr;
    // Messages to the package itself are recorded with this marker pointer as their target, not
    // with an object of the package.
    FEObject* const own = FEMessageTarget(FE_TARGET_OWN_PACKAGE);
};

TEST_F(FEPadDispatchTest, DirectionsRepeatAfter320ThenEvery120Ticks) {
    package->currentButton = nullptr;
    const u32 up = Hash("Pad_Up");
    Answer(package->responses, up);
    std::vector<int> fired;
    // Numbers the frames from first, so the three calls share one timeline. At 20 ticks a frame,
    // 320 ticks are 16 frames and 120 are 6, which gives frames 0, 16 and 22. The next repeat
    // would be frame 28, after the release at 26.
    const auto hold = [&](int frames, u32 mask, int first) {
        for (int f = 0; f < frames; ++f)
            for (const Delivery& d : Frame(mask))
                if (d.message == up && d.target == own) fired.push_back(first + f);
    };
    hold(26, 0x1, 0);
    hold(1, 0, 26);
    // These 18 frames run from 27 to 44. The repeat at 43 shows that the new press waits the full
    // 320 ticks again, without credit for the earlier hold.
    hold(18, 0x1, 27);
    // At the press (tick 0), at 320 and 440 ticks; pressed again at once and 320 ticks later.
    EXPECT_EQ(fired, (std::vector<int>{0, 16, 22, 27, 43}));
}

TEST_F(FEPadDispatchTest, DiagonalsComeFirstAndUseBothBits) {
    package->currentButton = nullptr;
    // Answers for Up and Left are there so that either message would show up if it were sent along
    // with the diagonal.
    for (const char* m : {"Pad_Up", "Pad_Left", "Pad_UpLeft"})
        Answer(package->responses, Hash(m));
    EXPECT_EQ(Frame(0x5), (std::vector<Delivery>{{Hash("Pad_UpLeft"), own, 1}}));
    for (int f = 1; f < 16; ++f)
        EXPECT_TRUE(Frame(0x5).empty()) << f;
    EXPECT_EQ(Frame(0x5), (std::vector<Delivery>{{Hash("Pad_UpLeft"), own, 1}}));
    // Both bits had reached 320 ticks in frame 16. The repeat takes time from both of them, so
    // neither single direction is left with an old hold time.
    EXPECT_EQ(engine.joyPads[0].holdTime[0], 0u);
    EXPECT_EQ(engine.joyPads[0].holdTime[2], 0u);
}

TEST_F(FEPadDispatchTest, DirectionsMoveTheCurrentButtonUnlessKept) {
    const u32 down = Hash("Pad_Down");
    // No answer, no flag: the selection moves, the package hears of it.
    EXPECT_EQ(Frame(0x2), (std::vector<Delivery>{{down, own, 1}}));
    EXPECT_EQ(package->currentButton, b);
    // Lets go of the direction; otherwise the next 0x2 would be a hold and not a fresh press.
    Frame(0);
    // An answer with a keep-selection entry: the button hears it and stays.
    package->currentButton = a;
    fe_test::AddResponses(a->responses, down, {{FE_RESPONSE_KEEP_SELECTION}});
    EXPECT_EQ(Frame(0x2), (std::vector<Delivery>{{down, a, 1}}));
    EXPECT_EQ(package->currentButton, a);
    Frame(0);
    // No automatic navigation on the button.
    a->responses.Purge();
    a->flags |= FE_OBJ_NO_AUTO_NAVIGATION;
    Frame(0x2);
    EXPECT_EQ(package->currentButton, a);
}

TEST_F(FEPadDispatchTest, AcceptPressMoveAndRelease) {
    const u32 acceptReleased = Hash("Pad_Accept_Released");
    for (FEObject* o : {a, b}) {
        Answer(o->responses, FE_MSG_BUTTON_PRESSED);
        Answer(o->responses, FE_MSG_BUTTON_RELEASED);
    }
    Answer(package->responses, acceptReleased);
    Answer(package->responses, FE_MSG_BUTTON_RELEASED);
    EXPECT_EQ(Frame(0x10), (std::vector<Delivery>{{FE_MSG_BUTTON_PRESSED, a, 1}}));
    // The engine remembers which object took the press. A later release is judged against this
    // object, not just against the current button.
    EXPECT_EQ(engine.pressedObject[FE_PAD_ACCEPT], a);
    // Moving away releases the button that was pressed.
    EXPECT_EQ(Frame(0x12), (std::vector<Delivery>{{Hash("Pad_Down"), own, 1}, {FE_MSG_BUTTON_RELEASED, a, 0}}));
    // Mask 0x12 kept Accept (0x10) down while adding Down (0x2). The release that A received comes
    // from the move, with Accept still held, and carries mask 0 instead of pad 0's 1.
    EXPECT_EQ(package->currentButton, b);
    // B is current but did not take the press, so the package gets Pad_Accept_Released in place of
    // a Button_Released.
    EXPECT_EQ(Frame(0), (std::vector<Delivery>{{acceptReleased, own, 1}})) << "B hears nothing";

    // Pressed and released on the same button: Button_Released to it and to the package.
    EXPECT_EQ(Frame(0x10), (std::vector<Delivery>{{FE_MSG_BUTTON_PRESSED, b, 1}}));
    EXPECT_EQ(Frame(0), (std::vector<Delivery>{{FE_MSG_BUTTON_RELEASED, b, 1}, {FE_MSG_BUTTON_RELEASED, own, 1}}));
}

TEST_F(FEPadDispatchTest, StartAsAcceptTriggersAndPads) {
    Answer(a->responses, FE_MSG_BUTTON_PRESSED);
    Answer(package->responses, Hash("Pad_Start"));
    package->startActsAsAccept = 1;
    // One press of Start gives two messages: first the press on the current button, then Pad_Start
    // for the package.
    EXPECT_EQ(Frame(0x40), (std::vector<Delivery>{{FE_MSG_BUTTON_PRESSED, a, 1}, {Hash("Pad_Start"), own, 1}}));
    Frame(0);

    const u32 trigger = Hash("Pad_LTrigger"), held = Hash("Pad_LTrigger_Held");
    Answer(package->responses, trigger);
    Answer(package->responses, held);
    EXPECT_EQ(Frame(0x80), (std::vector<Delivery>{{trigger, own, 1}}));
    EXPECT_EQ(Frame(0x80), (std::vector<Delivery>{{held, own, 1}}));
    EXPECT_EQ(Frame(0x80), (std::vector<Delivery>{{held, own, 1}}));
    Frame(0);

    // Only the users' pads count, each with its own bit.
    package->currentButton = nullptr;
    Answer(package->responses, FE_MSG_PAD_ACCEPT);
    package->controlMask = 2;
    EXPECT_TRUE(Frame(0x10).empty()) << "pad 0 is not a user";
    Frame(0);
    package->controlMask = 255;
    // Pad n reports as mask 1 << n, so pad 1 appears as 2.
    EXPECT_EQ(Frame(0, 0x10), (std::vector<Delivery>{{FE_MSG_PAD_ACCEPT, own, 2}}));
    EXPECT_EQ(engine.indexPadLastPressedAccept, 1);
}

TEST_F(FEPadDispatchTest, InputsTurnedOffStopTheRestOfTheDispatch) {
    package->currentButton = nullptr;
    fe_test::AddResponses(package->responses, FE_MSG_PAD_ACCEPT, {{FE_RESPONSE_ENABLE_INPUTS, 0}});
    Answer(package->responses, Hash("Pad_Back"));
    // 0x30 presses Accept and Back together. Accept is handled first and its answer switches the
    // inputs off, so Pad_Back is not delivered although the package answers it.
    EXPECT_EQ(Frame(0x30), (std::vector<Delivery>{{FE_MSG_PAD_ACCEPT, own, 1}}));
    EXPECT_EQ(engine.inputsEnabled, 0);
}

TEST_F(FEPadDispatchTest, TheMousePressesAndPointsAtButtons) {
    engine.SetMouseEnabled(true);
    Answer(a->responses, FE_MSG_BUTTON_PRESSED);
    Answer(a->responses, FE_MSG_BUTTON_RELEASED);
    host.mouse = FEMouseInfo{100, 100, 0, 0x1};
    EXPECT_EQ(Frame(0), (std::vector<Delivery>{{FE_MSG_BUTTON_PRESSED, a, 1}}));
    host.mouse.buttons = 0;
    EXPECT_EQ(Frame(0), (std::vector<Delivery>{{FE_MSG_BUTTON_RELEASED, a, 1}}));
    host.mouse = FEMouseInfo{100, 195, 0, 0};
    Frame(0);
    EXPECT_EQ(package->currentButton, b) << "the pointer moved onto B";
    b->flags |= FE_OBJ_NOT_SELECTABLE;
    package->currentButton = a;
    // Moving from y 195 to 198 makes this a new mouse move that still touches B, so the flag alone
    // keeps the selection on A.
    host.mouse = FEMouseInfo{100, 198, 0, 0};
    Frame(0);
    EXPECT_EQ(package->currentButton, a) << "a disabled button is skipped";
}

} // namespace fe_pad_test
