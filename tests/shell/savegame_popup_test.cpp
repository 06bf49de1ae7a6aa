// The save-game pop-ups over a small archive of their two packages: the pop-ups' shared archive and
// coin, the wrapped and cut texts, the memory-card pop-up's options, selections and reply, the coded
// card texts, and the profile-name keyboard's events and modal run.
#include "tests/shell/shell_fixture.h"

#include "source/FEEngine/feengine.h"
#include "source/FEEngine/felist.h"
#include "source/FEEngine/feobject.h"
#include "source/FEEngine/fepackage.h"
#include "source/FEEngine/feresponse.h"
#include "source/SaveGame/jptext.h"
#include "source/SaveGame/memorycardpopup.h"
#include "source/SaveGame/savegamekeyboardpopup.h"
#include "source/UserInterface/pausemenu.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/profile.h"
#include "source/screen.h"
#include "tests/support/fe_queues.h"
#include "tools/shape/shape_writer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace shell_test {
namespace {

using tools::fng::Object;
using tools::fng::Response;

// Stops at the terminator, and a null pointer gives an empty string, so the comparisons below need
// no null checks of their own.
std::u16string U(const USTR_CHAR* s) {
    std::u16string out;
    for (; s && *s; ++s)
        out.push_back(static_cast<char16_t>(*s));
    return out;
}
// Only reinterprets the pointer and copies nothing. A temporary such as `W(u"OK")` lasts until the
// end of the full expression, long enough for the call it is passed to; a pointer that is kept
// needs a named string behind it.
const USTR_CHAR* W(const std::u16string& s) {
    return reinterpret_cast<const USTR_CHAR*>(s.c_str());
}
// A null object reads as an empty text, so the result of a failed lookup can be passed straight
// in.
std::u16string Text(const FEString* s) {
    return s ? U(reinterpret_cast<const USTR_CHAR*>(s->text.GetString())) : u"";
}

// The message takes guid 1 and the labels follow from 2, so four labels use 2 to 5; without Label3
// the last guid is 4. All texts start empty, so whatever a test reads later was written by the
// pop-up.
std::vector<u8> CardPopupPackage(bool withLabel3) {
    tools::fng::Package p;
    p.name = "MemoryCardPopup";
    p.fileName = "MemoryCardPopup.fng";
    p.objects.push_back(LabelledString("Message", 1, "MSG", u""));
    for (int i = 0; i < (withLabel3 ? 4 : 3); ++i)
        p.objects.push_back(LabelledString(("Label" + std::to_string(i)).c_str(), 2 + i, "LBL", u""));
    return tools::fng::write(p);
}

// "Reset" answers with the setup, the keys of `typed` and then `last`, as the keyboard's scripts
// would once the player has pressed them.
std::vector<u8> KeyboardPackage(const std::string& typed, const char* last) {
    tools::fng::Package p;
    p.name = "ProfileNameEntry";
    p.fileName = "ProfileNameEntry.fng";
    p.objects.push_back(LabelledString("Profile Name text", 1, "NAME", u""));
    p.objects.push_back(LabelledString("X button text", 2, "X", u""));
    std::vector<Response> answer = {Response(FE_RESPONSE_MESSAGE_TO_GAME, FEHashUpper("Text Entry Setup"))};
    // Each typed character becomes a message of its own, hashed as a one-letter string: "CD" with
    // "Text Entry Done" answers with four messages, namely the setup, C, D and the end.
    for (char c : typed)
        answer.push_back(Response(FE_RESPONSE_MESSAGE_TO_GAME, FEHashUpper(std::string(1, c).c_str())));
    answer.push_back(Response(FE_RESPONSE_MESSAGE_TO_GAME, FEHashUpper(last)));
    p.responses = {{FEHashUpper("Reset"), answer}};
    return tools::fng::write(p);
}

// The base of the pop-up fixtures here. `SetUp` builds both packages from the members below, so a
// derived fixture has to change those members before it calls this `SetUp`.
class SaveGamePopupTest : public ShellTest {
protected:
    void SetUp() override {
        // Labels and disc files must be filled in before `ShellTest::SetUp`, which copies them
        // into the string table and mounts the disc. The default name holds a non-ASCII letter as
        // its eighth character, so the keyboard tests see both the narrowing and the cut at eight.
        m_extraShellLabels = {{"PLAYER1_CAPS", {}, {}, {}, {u"PLAYER \u00e91 LONGER"}},
                              {"CONFIRM", {}, {}, {}, {u"CONFIRM"}}};
        tools::big::Options options;
        options.align = 32;
        m_extraDiscFiles = {
            {"data/SaveGame/SaveGame.viv",
             tools::big::write({{"MemoryCardPopup.fng", CardPopupPackage(m_withLabel3)},
                                {"ProfileNameEntry.fng", KeyboardPackage(m_typed, m_last)}},
                               options)},
            {"data/loading/citation.gsh", tools::shape::emblem_file(16)}};
        ShellTest::SetUp();
        Start();
        CSaveGamePopup::DisableBackground();
    }
    void TearDown() override {
        // The card pop-up is still pushed when its tests end, so the list is emptied while the
        // pop-ups on it exist. Both singletons then go before the base fixture destroys and
        // rebuilds `g_Shell`.
        while (!CSaveGamePopup::Pushed().empty())
            CSaveGamePopup::Pop();
        CSaveGameKeyboardPopup::Shutdown();
        CMemoryCardPopup::ShutdownClass();
        ShellTest::TearDown();
    }

    bool m_withLabel3 = true;
    // The keys and the closing message that the keyboard package plays back;
    // `CreateNameRunsUntilConfirmedAndClearsSaving` relies on these defaults to end up with the
    // name "CD".
    std::string m_typed = "CD";
    const char* m_last = "Text Entry Done";
};

// Follows the shared archive through the instance count: none, one, two, one, none, and one again.
// Only the step to zero may free it, whichever pop-up was made first.
TEST_F(SaveGamePopupTest, TheArchiveIsLoadedByTheFirstPopupAndFreedWithTheLast) {
    EXPECT_EQ(CSaveGamePopup::Assets(), nullptr);
    auto first = std::make_unique<CSaveGamePopup>("MemoryCardPopup.fng");
    ASSERT_NE(CSaveGamePopup::Assets(), nullptr);
    EXPECT_TRUE(first->HasPackage());
    auto second = std::make_unique<CSaveGamePopup>("ProfileNameEntry.fng");
    EXPECT_EQ(CSaveGamePopup::InstanceCount(), 2);
    first.reset();
    EXPECT_NE(CSaveGamePopup::Assets(), nullptr) << "one pop-up still uses it";
    second.reset();
    EXPECT_EQ(CSaveGamePopup::Assets(), nullptr);
    CSaveGamePopup again("MemoryCardPopup.fng");
    EXPECT_NE(CSaveGamePopup::Assets(), nullptr) << "loaded again for a new pop-up";
    EXPECT_TRUE(again.HasPackage());
}

TEST_F(SaveGamePopupTest, PushedPopupsAreMostRecentFirstAndPopTakesTheFront) {
    CSaveGamePopup a("MemoryCardPopup.fng");
    CSaveGamePopup b("ProfileNameEntry.fng");
    a.Push();
    b.Push();
    ASSERT_EQ(CSaveGamePopup::Pushed().size(), 2u);
    // `Push` adds at the front, so `b` hides `a` until the first `Pop` brings `a` forward again.
    EXPECT_EQ(CSaveGamePopup::Pushed().front(), &b);
    CSaveGamePopup::Pop();
    EXPECT_EQ(CSaveGamePopup::Pushed().front(), &a);
    CSaveGamePopup::Pop();
    CSaveGamePopup::Pop(); // nothing left: nothing happens
    EXPECT_TRUE(CSaveGamePopup::Pushed().empty());
}

// The two coins of one frame: centre x, half width (negative: mirrored), centre y.
struct Coin {
    float x, halfWidth, y;
};
// Recovers the coins from raw quads by texture coordinates instead of vertex order. Left and right
// mean the texture's edges, not the screen's, so a mirrored quad gives a negative half width: a
// left edge at x 116 and a right edge at 84 give centre 100 and half width -16.
std::vector<Coin> Coins(const std::vector<gfx_test::SentDraw>& draws) {
    std::vector<Coin> out;
    for (const gfx_test::SentDraw& d : draws) {
        if (d.vertices.size() != 4) continue;
        const DecodedVertex* tl = nullptr;
        const DecodedVertex* tr = nullptr;
        const DecodedVertex* bl = nullptr;
        for (const DecodedVertex& v : d.vertices) {
            // Of the lower corners only the left one is kept, as it is enough for the height; the
            // lower right one falls through to the `continue` below.
            if (v.tex[0][1] != 0.0f && v.tex[0][0] == 0.0f) bl = &v;
            if (v.tex[0][1] != 0.0f) continue;
            (v.tex[0][0] == 0.0f ? tl : tr) = &v;
        }
        // A quad without these three corners, for example one that shows only part of a texture,
        // is not counted as a coin.
        if (!tl || !tr || !bl) continue;
        out.push_back({(tl->pos[0] + tr->pos[0]) / 2, (tr->pos[0] - tl->pos[0]) / 2, (tl->pos[1] + bl->pos[1]) / 2});
    }
    return out;
}

TEST_F(SaveGamePopupTest, TheCoinTurnsEvery33FramesMirroredWhileTheCosineIsNegative) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        // Set before the pop-up is made and drawn; `ShellTest::TearDown` puts the mode back to 0
        // for later tests.
        CScreen::m_sVideoMode = mode;
        CSaveGamePopup popup("Missing.fng"); // no package: only the coins are drawn
        popup.Push();
        const float sx = CScreen::m_sWidthScale;
        // The left coin's centre in unscaled units. The right one is expected at 640 - c - 5,
        // which is 540 in mode 0 and 560 in mode 1.
        const float c = mode == 0 ? 95.0f : 75.0f;
        // The result is dropped on purpose: it discards draws sent so far, so that frame 0 holds
        // the two coins alone.
        Draws();
        std::vector<Coin> frame0;
        // Runs 34 draws, one more than a full turn, so that the last one can be compared with the
        // first.
        for (int n = 0; n <= 33; ++n) {
            popup.Draw();
            const std::vector<Coin> coins = Coins(Draws());
            ASSERT_EQ(coins.size(), 2u) << "frame " << n;
            // A step is 360 / 33, about 10.9 degrees. The cosine is negative for frames 9 to 24
            // (98 to 262 degrees), and no frame falls exactly on 90 or 270 degrees, so the sign
            // check below is never decided by rounding.
            const float angle = float(n % 33) * 2.0f * 3.14159265f / 33.0f;
            EXPECT_NEAR(coins[0].x, c * sx, 0.01f);
            EXPECT_NEAR(coins[1].x, (640.0f - c - 5.0f) * sx, 0.01f);
            EXPECT_NEAR(coins[0].y, 110.0f * CScreen::m_sHeightScale, 0.01f);
            EXPECT_NEAR(coins[0].halfWidth, 16.0f * sx * std::cos(angle), 0.01f) << "frame " << n;
            EXPECT_EQ(coins[0].halfWidth < 0, std::cos(angle) < 0) << "mirrored exactly while the cosine is negative";
            if (n == 0) frame0 = coins;
            if (n == 33) {
                EXPECT_FLOAT_EQ(coins[0].halfWidth, frame0[0].halfWidth) << "frame 33 is frame 0 again";
            }
        }
        // The list holds the address of this local pop-up, so it is taken off before the loop body
        // ends and a new one is made for the next mode.
        CSaveGamePopup::Pop();
    }
}

TEST_F(SaveGamePopupTest, WrappedTextsBreakAfter42ColumnsAtEscapesAndAreCut) {
    FEString s;
    struct Case {
        const char* what;
        std::u16string in;
        std::u16string out;
    };
    const std::u16string sixty(60, u'x');
    const std::u16string long2000(2000, u'y');
    // Two-column characters: each of the three UTF-8 bytes in its own unit, sign-extended.
    const std::u16string kana = u"\u30ab";
    // U+30AB is E3 82 AB in UTF-8. Each byte has its top bit set, so sign extension fills the
    // upper half of the unit with FF.
    std::u16string kanaUnits = {char16_t(0xFFE3), char16_t(0xFF82), char16_t(0xFFAB)};
    std::u16string twentyTwoKana;
    // The expected line holds 22 of these characters, 44 columns and 66 units: the break is
    // expected after the character that passes 42 columns, not after the 21st that reaches it.
    for (int i = 0; i < 22; ++i)
        twentyTwoKana += kanaUnits;
    std::u16string kanaLine = u"";
    for (int i = 0; i < 22; ++i)
        kanaLine += kana;
    const Case cases[] = {
        {"60 ASCII: 42 + 18", sixty, std::u16string(42, u'x') + u"\n" + std::u16string(18, u'x')},
        {"backslash n", u"AB\\nCD", u"AB\nCD"},
        {"a break restarts the count", u"A\\n" + sixty, u"A\n" + std::u16string(42, u'x') + u"\n" + std::u16string(18, u'x')},
        {"22 two-column characters: a break after the 22nd", kanaLine + u"z", twentyTwoKana + u"\n" + u"z"},
    };
    // One string object serves all the cases, so each call must also replace the whole text of the
    // case before.
    for (const Case& c : cases) {
        CSaveGamePopup::SetString(&s, W(c.in), true);
        EXPECT_EQ(Text(&s), c.out) << c.what;
        EXPECT_NE(s.flags & FE_OBJ_CHANGED, 0u);
    }
    CSaveGamePopup::SetString(&s, W(long2000), false);
    EXPECT_EQ(Text(&s).size(), 1535u) << "a plain text is cut at 1535 units";
    std::u16string manyKana;
    // 600 characters of three units make 1800 units before any break is added, so this text has to
    // be cut as well.
    for (int i = 0; i < 600; ++i)
        manyKana += kana;
    CSaveGamePopup::SetString(&s, W(manyKana), true);
    const std::u16string wrapped = Text(&s);
    EXPECT_LE(wrapped.size(), 1535u);
    // Line breaks are left out of the count because they are single units. What remains is bytes
    // of three-byte characters, so a remainder would mean that the cut fell inside one.
    const size_t bytes = std::count_if(wrapped.begin(), wrapped.end(), [](char16_t u) { return u != u'\n'; });
    EXPECT_EQ(bytes % 3, 0u) << "cut at a whole character";
    CSaveGamePopup::SetString(&s, nullptr, true);
    EXPECT_EQ(Text(&s), u"");
}

// The three characters take 1 + 2 + 3 = 6 bytes. The returned count leaves out the terminator, and
// with the last argument true it is worked out without an output buffer.
TEST_F(SaveGamePopupTest, Utf16To8CountsAndEncodesOneTwoAndThreeBytes) {
    const std::u16string in = u"A\u00e9\u30ab";
    char out[16];
    EXPECT_EQ(CSaveGamePopup::UTF16to8(nullptr, W(in), 3, true), 6);
    EXPECT_EQ(CSaveGamePopup::UTF16to8(out, W(in), 3, false), 6);
    EXPECT_EQ(std::string(out), "A\xC3\xA9\xE3\x82\xAB");
    // The limit counts source units, not bytes. The buffer still holds the six bytes of the call
    // before, so reading back just "A" also shows that a terminator was written.
    EXPECT_EQ(CSaveGamePopup::UTF16to8(out, W(in), 1, false), 1);
    EXPECT_EQ(std::string(out), "A");
}

// Starts each test with the card pop-up pushed and nothing displayed yet. The queue is drained
// before the push, so messages from creating the pop-up do not show up in a test's first `Drain`.
class MemoryCardPopupTest : public SaveGamePopupTest {
protected:
    void SetUp() override {
        SaveGamePopupTest::SetUp();
        CMemoryCardPopup::InitClass();
        popup = CMemoryCardPopup::Instance();
        ASSERT_TRUE(popup && popup->HasPackage());
        Drain();
        popup->Push();
    }
    // The messages queued since the last call, by name.
    std::vector<std::string> Drain() {
        static const char* const names[] = {"Enable Option 0", "Enable Option 1", "Enable Option 2", "Enable Option 3",
                                            "Enable_All_Inputs", "Disable_All_Inputs", "Label0"};
        std::vector<std::string> out;
        for (u32 h : fe_test::QueuedMessageHashes(*popup->Engine())) {
            // A hash that matches none of the names stays "?", so an unexpected message breaks the
            // comparison in the test instead of being dropped.
            std::string name = "?";
            for (const char* n : names)
                if (FEHashUpper(n) == h) name = n;
            out.push_back(name);
        }
        // Processing empties the queue after the hashes are read, which is what limits the next
        // call to newer messages.
        popup->Engine()->ProcessMessageQueue();
        return out;
    }
    CMemoryCardPopup* popup = nullptr;
};

TEST_F(MemoryCardPopupTest, AfterPushTheCardPopupStaysHiddenUntilItsFirstDisplay) {
    EXPECT_FALSE(popup->IsVisible());
    popup->Display(W(u"Checking"));
    EXPECT_TRUE(popup->IsVisible());
    EXPECT_EQ(Text(popup->MessageObject()), u"Checking");
}

TEST_F(MemoryCardPopupTest, OptionsGivenAbsentAndEmpty) {
    // Fills all four options first, so that the second call shows which of them it overwrites,
    // empties or leaves alone.
    popup->Display(W(u"First"), W(u"YES"), W(u"NO"), W(u"MAYBE"), W(u"LATER"));
    popup->Display(W(u"Second"), W(u"OK"), nullptr, W(u""), W(u"\u00e9"));
    EXPECT_EQ(Text(popup->OptionObject(0)), u"OK");
    EXPECT_EQ(Text(popup->OptionObject(1)), u"") << "absent: emptied";
    EXPECT_EQ(Text(popup->OptionObject(2)), u"MAYBE") << "given but empty: left as it was";
    EXPECT_EQ(Text(popup->OptionObject(3)), (std::u16string{0xC3, 0xA9})) << "UTF-8 bytes widened one per unit";
    // Presence follows the pointer and not the text: option 2 was given as an empty string and
    // counts as present, while option 1 was null and does not.
    const bool present[] = {true, false, true, true};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(popup->IsOptionPresent(i), present[i]) << i;
    // One message for each of the two `Display` calls.
    EXPECT_EQ(Drain(), (std::vector<std::string>{"Disable_All_Inputs", "Disable_All_Inputs"}))
        << "no reply asked: the selections are hidden";
}

TEST_F(MemoryCardPopupTest, RequestingAReplyEnablesThePresentOptionsAndAPadButtonAnswers) {
    popup->Display(W(u"Only one"), W(u"OK"));
    // Throws away the "Disable_All_Inputs" that `Display` queues while no reply is asked for.
    Drain();
    popup->RequestReply();
    EXPECT_EQ(Drain(), (std::vector<std::string>{"Enable Option 0", "Enable_All_Inputs", "Label0"}))
        << "a lone option 0 is also highlighted";

    popup->Display(W(u"Three"), W(u"A"), nullptr, W(u"C"), W(u"D"));
    EXPECT_EQ(Drain(), std::vector<std::string>{}) << "a reply is asked: selections stay";
    popup->ShowSelections();
    // Absent option 1 is skipped, and "Label0" is missing this time because option 0 is not the
    // only one.
    EXPECT_EQ(Drain(), (std::vector<std::string>{"Enable Option 0", "Enable Option 2", "Enable Option 3",
                                                 "Enable_All_Inputs"}));

    EXPECT_FALSE(popup->IsReplyReady());
    // Stands in for the package script that reports the button. The reply is the number of the
    // option, and `GetReply` consumes it: afterwards no reply is ready or requested, so a new
    // question needs another `RequestReply`.
    popup->Engine()->SendMessageToGame(FEHashUpper("Pad_Button2"), nullptr, popup->Package(), 1);
    EXPECT_TRUE(popup->IsReplyReady());
    EXPECT_EQ(popup->GetReply(), 2);
    EXPECT_FALSE(popup->IsReplyReady());
    EXPECT_FALSE(popup->IsReplyRequested());
}

TEST_F(MemoryCardPopupTest, CodedTextsAreShownInTheirBuiltInForm) {
    // The message is coded as text 11 with one argument, "A"; the options name built-in texts with
    // no argument list.
    popup->Display(W(u"$#!11,1,A"), W(u"$#!1"), W(u"$#!9"));
    std::u16string expected = U(JPSaveGameText(11));
    expected.replace(expected.find(u"%1"), 2, u"A");
    FEString plain;
    // The message is wrapped and stored one UTF-8 byte per unit, so the expected text goes through
    // the same `SetString` instead of being compared as plain UTF-16.
    CSaveGamePopup::SetString(&plain, W(expected), true);
    EXPECT_EQ(Text(popup->MessageObject()), Text(&plain));
    char utf8[64];
    CSaveGamePopup::UTF16to8(utf8, JPSaveGameText(1), 64, false);
    std::u16string widened;
    // Options are widened without sign extension, unlike the wrapped message: byte C3 becomes 00C3
    // here and FFC3 there.
    for (const char* p = utf8; *p; ++p)
        widened.push_back(static_cast<u8>(*p));
    EXPECT_EQ(Text(popup->OptionObject(0)), widened);
}

TEST(CardTextTest, Substitution) {
    struct Case {
        const char* what;
        std::u16string in;
        std::u16string out; // "#N" stands for built-in text N unchanged
        // The expected return value: the text's number after a completed substitution and 0
        // otherwise, even where the built-in text was written out.
        int id;
    };
    std::u16string t11 = U(JPSaveGameText(11));
    std::u16string t15 = U(JPSaveGameText(15));
    // Builds the expected text independently: argument i replaces every "%" followed by i + 1, and
    // marks beyond the arguments stay. The search restarts at the beginning after each
    // replacement, so an argument must not contain its own mark.
    auto with = [](std::u16string t, std::vector<std::u16string> args) {
        for (size_t i = 0; i < args.size(); ++i) {
            const std::u16string key = u"%" + std::u16string(1, char16_t(u'1' + i));
            for (size_t at; (at = t.find(key)) != std::u16string::npos;)
                t.replace(at, 2, args[i]);
        }
        return t;
    };
    // There are three outcomes. A valid list is substituted and returns the number; a known number
    // with a missing or wrong list writes the built-in text and returns 0; without a usable number
    // the input is copied and 0 returned.
    const Case cases[] = {
        {"one argument", u"$#!11,1,A", with(t11, {u"A"}), 11},
        {"four arguments", u"$#!15,4,B,GAME,1,3", with(t15, {u"B", u"GAME", u"1", u"3"}), 15},
        {"%3 and %4 outside the count are copied", u"$#!15,2,B,GAME", with(t15, {u"B", u"GAME"}), 15},
        {"no list: the built-in text as it is", u"$#!11", t11, 0},
        {"a number above 35 leaves the text", u"$#!36,1,A", u"$#!36,1,A", 0},
        {"no number leaves the text", u"$#!,1,A", u"$#!,1,A", 0},
        {"count 8 is refused", u"$#!11,8,A,B,C,D,E,F,G,H", t11, 0},
        {"missing arguments", u"$#!11,3,A", t11, 0},
        {"more arguments than counted", u"$#!11,1,A,B", t11, 0},
        {"plain text", u"Hello", u"Hello", 0},
        {"a huge number", u"$#!99999999999999999999", u"$#!99999999999999999999", 0},
    };
    USTR_CHAR out[CSaveGamePopup::TEXT_UNITS];
    for (const Case& c : cases) {
        EXPECT_EQ(JPSaveGameSubstitute(W(c.in), out, CSaveGamePopup::TEXT_UNITS), c.id) << c.what;
        EXPECT_EQ(U(out), c.out) << c.what;
    }
    // These two helpers look at less than the substitution does: the prefix "$#!" alone already
    // marks a coded message, and the number is -1 when that prefix is incomplete.
    EXPECT_EQ(JPSaveGameGetID(W(u"$#!23")), 23);
    EXPECT_EQ(JPSaveGameGetID(W(u"$#23")), -1);
    EXPECT_TRUE(isJPSaveGameMessage(W(u"$#!")));
    EXPECT_FALSE(isJPSaveGameMessage(W(u"$#")));

    // The output is bounded: an argument of 2000 units does not overrun a small buffer.
    const std::u16string big = u"$#!31,1," + std::u16string(2000, u'z');
    // Sixteen units hold 15 characters and the terminator.
    USTR_CHAR small[16];
    JPSaveGameSubstitute(W(big), small, 16);
    EXPECT_EQ(U(small).size(), 15u);
    // The message procedure: options substituted, an absent one emptied.
    // The coded texts are kept alive for the whole call: `W` points into its argument.
    USTR_CHAR o0[64], o1[64], text[64];
    const std::u16string option0 = u"$#!8", message = u"$#!31,1,B";
    const USTR_CHAR* options[2] = {W(option0), nullptr};
    USTR_CHAR* outs[2] = {o0, o1};
    // The return value is the number of the message's own text. The 2 is the count of options and
    // the 64 the size in units of the output buffers.
    EXPECT_EQ(JPSaveGameMessageProc(W(message), text, options, outs, 2, 64), 31);
    EXPECT_EQ(U(o0), U(JPSaveGameText(8)));
    EXPECT_EQ(U(o1), u"");
}

class KeyboardTest : public SaveGamePopupTest {
protected:
    void SetUp() override {
        SaveGamePopupTest::SetUp();
        keyboard = CSaveGameKeyboardPopup::Instance();
        ASSERT_TRUE(keyboard->HasPackage());
    }
    // Calls the handler directly, so these tests do not depend on the messages that the package's
    // "Reset" answer plays.
    void Send(const char* event) { keyboard->OnUIEvent(FEHashUpper(event), nullptr); }
    std::u16string Shown() const {
        FEObject* o = keyboard->Package()->FindObjectByName("Profile Name text");
        return Text(o ? o->AsString() : nullptr);
    }
    CSaveGameKeyboardPopup* keyboard = nullptr;
};

TEST_F(KeyboardTest, Editing) {
    struct Case {
        const char* what;
        std::vector<const char*> events;
        const char* name;
    };
    const Case cases[] = {
        {"setup: the default name narrowed and cut at 8", {"Text Entry Setup"}, "PLAYER ?"},
        {"the first key replaces the default name", {"Text Entry Setup", "A"}, "A"},
        {"backspace shortens it; the next key still replaces it",
         {"Text Entry Setup", "Backspace", "Backspace"},
         "PLAYER"},
        {"... then a letter", {"Text Entry Setup", "Backspace", "Q"}, "Q"},
        {"ten keys keep eight",
         {"Text Entry Setup", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J"},
         "ABCDEFGH"},
        {"digits and signs", {"Text Entry Setup", "1", "0", ".", "@", "Underscore"}, "10.@_"},
        {"clear", {"Text Entry Setup", "A", "Clear Profile Name"}, ""},
        {"backspace on an empty name", {"Text Entry Setup", "Clear Profile Name", "Backspace"}, ""},
    };
    for (const Case& c : cases) {
        for (const char* e : c.events)
            Send(e);
        EXPECT_STREQ(keyboard->Name(), c.name) << c.what;
        // The names are plain ASCII, so widening them character by character gives the units that
        // the package's string must show.
        EXPECT_EQ(Shown(), std::u16string(c.name, c.name + std::strlen(c.name))) << c.what;
    }
    // The package creates this string with an empty text, so "CONFIRM" can only have come from the
    // label added in the fixture's `SetUp`.
    FEObject* confirm = keyboard->Package()->FindObjectByName("X button text");
    EXPECT_EQ(Text(confirm ? confirm->AsString() : nullptr), u"CONFIRM") << "labels from the shell's localizer";
}

TEST_F(KeyboardTest, ConfirmNamesSlotZeroAbortAndEmptyChangeNothing) {
    SPlayerProfile* profile = g_GameSettings.GetProfile(0);
    // A copy, since the profile's own buffer is what a wrong write would change.
    const std::string before = profile->name;
    // Zero means that the keyboard is still open. Both an abort and a confirmed name set it to 1,
    // so the tests tell the two apart by the profile's name and its option.
    CSaveGameKeyboardPopup::s_eResponse = 0;
    Send("Text Entry Setup");
    Send("Clear Profile Name");
    Send("Text Entry Done");
    EXPECT_EQ(CSaveGameKeyboardPopup::s_eResponse, 0) << "an empty name keeps the keyboard open";
    Send("Z");
    Send("Game Name Aborted");
    EXPECT_EQ(CSaveGameKeyboardPopup::s_eResponse, 1);
    EXPECT_EQ(profile->name, before);
    EXPECT_FALSE(profile->HasOption(OPTION_PROFILE_NAMED));

    CSaveGameKeyboardPopup::s_eResponse = 0;
    Send("Text Entry Setup");
    Send("C");
    Send("D");
    Send("Text Entry Done");
    EXPECT_EQ(CSaveGameKeyboardPopup::s_eResponse, 1);
    EXPECT_STREQ(g_GameSettings.GetNameFromSettings(0), "CD");
    EXPECT_TRUE(g_GameSettings.GetProfile(0)->HasOption(OPTION_PROFILE_NAMED));

    // Cleared first so that the count below covers this one event.
    Reports().clear();
    Send("Not A Key");
    EXPECT_EQ(ReportLines("Unknown text event"), 1);
}

// The test sends no events itself. The package's answer to "Reset" supplies the setup, C, D and
// "Text Entry Done", and that last message ends the modal run; the keyboard must also have taken
// itself off the pushed list.
TEST_F(KeyboardTest, CreateNameRunsUntilConfirmedAndClearsSaving) {
    g_PauseScreen.m_bSaving = 0;
    keyboard->CreateName();
    EXPECT_STREQ(g_GameSettings.GetNameFromSettings(0), "CD");
    EXPECT_TRUE(g_GameSettings.GetProfile(0)->HasOption(OPTION_PROFILE_NAMED));
    EXPECT_EQ(g_PauseScreen.m_bSaving, 0);
    EXPECT_TRUE(CSaveGamePopup::Pushed().empty());
}

class KeyboardAbortTest : public SaveGamePopupTest {
protected:
    void SetUp() override {
        // Assigned before the base `SetUp`, which bakes them into the package. "XY" differs from
        // the name the other fixture types, and the run now ends with the abort event.
        m_typed = "XY";
        m_last = "Game Name Aborted";
        SaveGamePopupTest::SetUp();
    }
};

TEST_F(KeyboardAbortTest, AnAbortedRunChangesNothing) {
    // Copied into a string, because the pointer returned may lead to the very buffer that the run
    // could change.
    const std::string before = g_GameSettings.GetNameFromSettings(0);
    CSaveGameKeyboardPopup::Instance()->CreateName();
    EXPECT_EQ(before, g_GameSettings.GetNameFromSettings(0));
    EXPECT_FALSE(g_GameSettings.GetProfile(0)->HasOption(OPTION_PROFILE_NAMED));
    EXPECT_EQ(g_PauseScreen.m_bSaving, 0);
}

} // namespace
} // namespace shell_test
