// The card library's services: prompt texts formatted from a prompt database, the options of a
// prompt, slot letters, the block calculator and the memory vectors.
#include "tests/realmc/realmc_fixture.h"

#include "lib/realmc/blockcalc.h"
#include "lib/realmc/message.h"
#include "lib/realmc/prompts.h"
#include "lib/system/locale.h"
#include "lib/system/real.h"
#include "tools/card/card_prompts.h"
#include "tools/locale/locale_writer.h"

#include <climits>
#include <cstdarg>
#include <cstdio>

namespace {

using namespace realmc_test;

// Each byte goes through unsigned char first, so one of 0x80 or above widens to 0x0080..0x00FF and
// is not sign-extended.
std::u16string widen(const char* s) {
    std::u16string out;
    for (; *s; ++s)
        out += char16_t(static_cast<unsigned char>(*s));
    return out;
}

// The text must end in a zero unit. Null becomes "<null>", so a missing text shows up as a failed
// comparison and is not read through.
std::u16string text_of(const u16* s) {
    return s ? std::u16string(reinterpret_cast<const char16_t*>(s)) : u"<null>";
}

// A locale database made and validated as the game makes it.
class PromptDatabase {
public:
    // The image is moved into the member before its bytes are handed over, so the buffer
    // LOCALE_create was given lives as long as this object.
    explicit PromptDatabase(std::vector<u8> image) : m_image(std::move(image)) {
        m_db = LOCALE_create(m_image.data(), u32(m_image.size()), 1);
    }
    const void* get() const { return m_db; }

private:
    std::vector<u8> m_image;
    void* m_db = nullptr;
};

std::vector<u8> test_texts() {
    tools::locale::Database db;
    db.byId = true;
    db.languages.resize(1);
    auto add = [&](u16 id, const std::u16string& text) {
        // The index entry is pushed before the text, while size() is still the position that text
        // will take: id 1 gets 0, id 5 gets 4. Swapping the two pushes would shift each id by one.
        db.index.push_back({id, u16(db.languages[0].size())});
        db.languages[0].push_back(text);
    };
    add(1, u"%1 and %2");
    add(2, u"say \"hi\" %1");
    // The letters alone are 3000 units, enough to overrun a text buffer before %1 is reached.
    add(3, std::u16string(3000, u'x') + u"%1");
    // Awkward markers: a number out of order, zero, a letter, a number past the arguments and a
    // lone % at the end.
    add(4, u"[%3][%0][%x][%9]%");
    add(5, u"%1|%2|%3|%4|%5|%6|%7");
    return tools::locale::write(db);
}

class PromptTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no text is looked up
        // without a database.
        ASSERT_NE(m_db.get(), nullptr);
        m_locale.SetTrcFile(m_db.get());
    }
    PromptDatabase m_db{test_texts()};
    Locale m_locale;
};

TEST_F(PromptTest, ArgumentsAreWrittenByType) {
    static const u16 ab[] = {u16('A'), u16('B'), 0};
    static const u16 c[] = {u16('C'), 0};
    EXPECT_EQ(text_of(m_locale.GetString(1, "ds", -5, ab)), u"-5 and AB");
    // INT_MIN has no positive counterpart in an int, so it checks that the sign is handled without
    // a plain negation.
    EXPECT_EQ(text_of(m_locale.GetString(1, "dd", 0, INT_MIN)), u"0 and -2147483648");
    EXPECT_EQ(text_of(m_locale.GetString(1, "cp", 'q', ab)), u" and ") << "characters and pointers write nothing";
    EXPECT_EQ(text_of(m_locale.GetString(1, nullptr)), u" and ");
    EXPECT_EQ(text_of(m_locale.GetString(1, "d", 7)), u"7 and ") << "%2 has no argument";
    // The unknown type x takes position 1 but consumes no passed argument: ab, the only one given,
    // is read by s and lands in %2.
    EXPECT_EQ(text_of(m_locale.GetString(1, "xs", ab)), u" and AB") << "other types keep their position";
    EXPECT_EQ(text_of(m_locale.GetString(2, "d", 3)), u"say hi 3") << "quotes are dropped";
    // Two arguments leave %3 empty; %0 and %9 write nothing, %x loses only its percent sign, and
    // the final % vanishes. With a third argument, the next check gets C in the first brackets.
    EXPECT_EQ(text_of(m_locale.GetString(4, "ss", c, c)), u"[][][x][]");
    EXPECT_EQ(text_of(m_locale.GetString(4, "sss", c, c, c)), u"[C][][x][]");
    EXPECT_EQ(m_locale.GetString(99, nullptr), nullptr) << "a missing text";
    EXPECT_EQ(m_locale.GetString(-1, nullptr), nullptr);

    const TextArgument args[7] = {1, reinterpret_cast<TextArgument>(ab), 3, -4, 5, 6, 7};
    // Both the type string and the count limit what is written. Seven arguments with six types
    // leave %7 empty; with a count of 3, %4 to %6 are empty too although they have types.
    EXPECT_EQ(text_of(m_locale.GetStringArgs(5, "dsdddd", args, 7)), u"1|AB|3|-4|5|6|");
    EXPECT_EQ(text_of(m_locale.GetStringArgs(5, "dsdddd", args, 3)), u"1|AB|3||||");
}

TEST_F(PromptTest, FiveBuffersInTurnEachCutToItsSize) {
    const u16* first = m_locale.GetString(1, nullptr);
    // The index is global and other tests move it, so the check below is relative to its value
    // here.
    int next = gTrcMsgBufferIndex;
    const u16* seen[4];
    for (const u16*& s : seen)
        s = m_locale.GetString(1, nullptr);
    EXPECT_EQ(m_locale.GetString(99, nullptr), nullptr);
    EXPECT_EQ(gTrcMsgBufferIndex, (next + 4) % TEXT_BUFFERS) << "a missing text takes no buffer";
    for (const u16* s : seen)
        EXPECT_NE(s, first);
    // The first call and the four in the loop used up five buffers. A returned text therefore
    // holds only until the fifth successful call after it.
    EXPECT_EQ(m_locale.GetString(1, nullptr), first) << "the sixth call reuses the first buffer";

    static u16 longArgument[3000];
    std::fill(longArgument, longArgument + 2999, u16('y'));
    for (const char* types : {"", "s"}) {
        SCOPED_TRACE(types);
        const u16* text = m_locale.GetString(3, types, longArgument);
        ASSERT_NE(text, nullptr);
        // The cut text fills the buffer up to its last unit, which is kept for the terminating
        // zero.
        EXPECT_EQ(Locale::GetWstrLength(text), TEXT_UNITS - 1);
        EXPECT_EQ(text[TEXT_UNITS - 1], 0);
    }
    // The length counts 16-bit units: neither the zero high byte of 'A' nor the 0xFF low byte ends
    // the text early.
    static const u16 wide[] = {0x3042, u16('A'), 0x00FF, 0};
    EXPECT_EQ(Locale::GetWstrLength(wide), 3);
    EXPECT_EQ(Locale::GetWstrLength(nullptr), 0);
}

TEST(PromptOptions, FlagsBecomeOptionsInShowingOrder) {
    PromptDatabase db(tools::card::prompt_database());
    ASSERT_NE(db.get(), nullptr);
    Locale locale;
    locale.SetTrcFile(db.get());
    // The ids are text ids in the order shown, and the task matters as well as the flags: cancel
    // gives text 3 in task 6 but 2 in task 5, and the card screen option appears in task 1 but not
    // in task 5.
    struct Case {
        int flags;
        int task;
        std::vector<int> ids;
    } cases[] = {
        {OPTION_RETRY | OPTION_CANCEL, 6, {1, 3}},
        {OPTION_RETRY | OPTION_CANCEL, 5, {1, 2}},
        {OPTION_CARD_SCREEN, 5, {}},
        {OPTION_CARD_SCREEN | OPTION_CANCEL, 1, {2, 4}},
        {OPTION_CONTINUE | OPTION_FORMAT2 | OPTION_YES | OPTION_NO, 3, {5, 9, 8, 10}},
        {OPTION_DELETE | OPTION_OVERWRITE | OPTION_FORMAT, 5, {5, 7, 6}},
        // Four at most: the record has room for four.
        {OPTION_RETRY | OPTION_FORMAT | OPTION_OVERWRITE | OPTION_CARD_SCREEN | OPTION_DELETE, 1, {1, 5, 7, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        SCOPED_TRACE(c.task);
        // A fresh message for each case, so no options carry over from the one before.
        GCMessage m;
        m.locale = &locale;
        m.textId = 11;
        m.argumentCount = 1;
        m.arguments[0] = reinterpret_cast<TextArgument>(GCMessage::LcGetSlotString(1));
        // One call does both jobs: it fills the options from flags and task, and formats textId
        // into text using the types given here.
        m.LC_SetOptions(c.flags, c.task, "s");
        // Fatal, because the loop below indexes the option arrays by the expected count.
        ASSERT_EQ(m.optionCount, int(c.ids.size()));
        for (size_t i = 0; i < c.ids.size(); ++i) {
            EXPECT_EQ(m.optionIds[i], c.ids[i]);
            EXPECT_EQ(text_of(m.optionTexts[i]), widen(tools::card::prompt_text(u16(c.ids[i]))));
        }
        EXPECT_EQ(text_of(m.text), u"There is no Memory Card in Slot B.");
    }

    // Seven arguments are formatted; five and six leave the text as it was.
    static const u16 name[] = {u16('P'), u16('1'), 0};
    GCMessage m;
    m.locale = &locale;
    m.textId = 16;
    m.argumentCount = 7;
    const TextArgument args[7] = {reinterpret_cast<TextArgument>(GCMessage::LcGetSlotString(0)),
                                  reinterpret_cast<TextArgument>(name), 1, 8, 9, 1, 2};
    std::copy(args, args + 7, m.arguments);
    m.LC_SetOptions(OPTION_RETRY, 5, "ssddddd");
    std::u16string text = text_of(m.text);
    // The arguments land in order: slot A, name P1, then 1, 8 and 9. The last two, 1 and 2, fill
    // the second sentence checked below.
    EXPECT_NE(text.find(u"Slot A. To make a new save of P1 you need at least 1 free file(s) and 8 free block(s) (9)."),
              std::u16string::npos);
    EXPECT_NE(text.find(u"at least 1 free file(s) and 2 free block(s)."), std::u16string::npos);
    for (int count : {5, 6}) {
        // Static, because m.text still points here after the loop. The check compares pointers, so
        // even an equal text formatted elsewhere would fail; the retry option is still set.
        static const u16 before[] = {u16('?'), 0};
        m.text = before;
        m.argumentCount = count;
        m.LC_SetOptions(OPTION_RETRY, 5, "ssddddd");
        EXPECT_EQ(m.text, before);
        EXPECT_EQ(m.optionCount, 1);
    }

    // Clearing keeps the text and the options.
    m.kind = 24;
    m.result = 3;
    // Before this call kind, result, the argument count (6) and arguments[1] are all nonzero, so
    // the zeros below come from Clear.
    m.Clear();
    EXPECT_EQ(m.kind, 0);
    EXPECT_EQ(m.result, 0);
    EXPECT_EQ(m.argumentCount, 0);
    EXPECT_EQ(m.arguments[1], 0);
    EXPECT_EQ(m.optionCount, 1);
    EXPECT_NE(m.text, nullptr);

    // Only channel 1 gives B; out-of-range channels such as 2 and -1 fall back to A.
    for (int channel : {0, 1, 2, -1}) {
        SCOPED_TRACE(channel);
        EXPECT_EQ(text_of(GCMessage::LcGetSlotString(channel)), channel == 1 ? u"B" : u"A");
    }
    EXPECT_EQ(text_of(locale.GetString(TEXT_SLOT, "s", GCMessage::LcGetSlotString(1))), u"Slot B");
}

TEST_F(DriverTest, BlockCalculatorAddsUpFiles) {
    BlockCalculatorImp calc;
    calc.Init(m_driver.get(), 8192);
    tools::card::ProfileDescription profile("PLAYER1");
    FileInfo small{};
    small.name = "SMALL";
    small.dataSize = 8192 - 72; // header, checksum and payload fill one sector exactly
    EXPECT_EQ(calc.SetFileInfo(kSlotA, profile.info()), 8u);
    EXPECT_EQ(calc.SetFileInfo(kSlotA, small), 1u);
    // One byte past the full sector makes 8193 bytes, which rounds up to two blocks.
    small.dataSize += 1;
    EXPECT_EQ(calc.SetFileInfo(kSlotB, small), 2u);
    // SetFileInfo returns the blocks of its own file, while GetResult is the running sum over both
    // slots: 8 + 1 + 2.
    EXPECT_EQ(calc.GetResult(), 11u);
    EXPECT_EQ(calc.FileCount(), 3u);
    EXPECT_TRUE(calc.Added());
    // Clear drops the sum but keeps the sector size from Init.
    calc.Clear();
    EXPECT_EQ(calc.GetResult(), 0u);
    EXPECT_FALSE(calc.Added());
    EXPECT_EQ(calc.SectorSize(), 8192u);
}

// --- memory vectors -------------------------------------------------------------------------------

struct Calls {
    std::string log;
    bool fail = false;
};
// Global, because the memory vectors are plain functions with no context parameter through which a
// log could be passed.
Calls g_calls;
// Handed out whatever size or alignment is asked for; the tests compare its address and never
// write to it.
u8 g_block[256];

void* plain_alloc(const char* tag, int size, int align, int, int) {
    char line[96];
    std::snprintf(line, sizeof line, "alloc %s %d %d;", tag, size, align);
    g_calls.log += line;
    return g_calls.fail ? nullptr : g_block;
}
void plain_free(void*) {
    g_calls.log += "free;";
}
void* sized_alloc(const char* tag, int size, int, int, int) {
    g_calls.log += std::string("sized ") + tag + " " + std::to_string(size) + ";";
    return g_block;
}
void sized_free(void*, int size) {
    g_calls.log += "sized free " + std::to_string(size) + ";";
}

std::string g_abort;
// Unlike a real stop this returns, so the failed allocation carries on and hands its null back to
// the test.
void capture_abort(const char* format, ...) {
    char text[256];
    va_list list;
    va_start(list, format);
    std::vsnprintf(text, sizeof text, format, list);
    va_end(list);
    g_abort = text;
}

TEST(MemoryVectors, SizedPairDefaultsToThePlainPairAndEmptyResultsStop) {
    SetMemVectors(plain_alloc, plain_free);
    SetSizeMemVectors(DefaultSizeAlloc, DefaultSizeFree);
    g_calls = Calls();
    EXPECT_EQ(AllocateMemSize("Sized", 100, 32, 0, 0), g_block);
    FreeMemSize(g_block, 100);
    EXPECT_EQ(AllocateMem("Plain", 8, 16, 0, 0), g_block);
    FreeMem(g_block);
    // The default sized pair forwards to the plain one: tag, size and alignment arrive unchanged,
    // while the size given to the free is dropped.
    EXPECT_EQ(g_calls.log, "alloc Sized 100 32;free;alloc Plain 8 16;free;");

    SetSizeMemVectors(sized_alloc, sized_free);
    g_calls = Calls();
    AllocateMemSize("Sized", 64, 32, 0, 0);
    FreeMemSize(g_block, 64);
    // Only sized entries are logged, so the installed pair replaces the plain calls and does not
    // run on top of them.
    EXPECT_EQ(g_calls.log, "sized Sized 64;sized free 64;");

    // The library has no way on without its memory: an empty result stops the program.
    REAL_ABORTFUNC previous = REAL_aborthandler;
    REAL_aborthandler = capture_abort;
    g_calls.fail = true;
    g_abort.clear();
    EXPECT_EQ(AllocateMem("GC Memcard Wrk", 40960, 32, 0, 0), nullptr); // the captured stop returns
    EXPECT_EQ(g_abort, "GC Memcard Wrk: out of memory for 40960 bytes; stopping");
    REAL_aborthandler = previous;
    SetSizeMemVectors(DefaultSizeAlloc, DefaultSizeFree);
    SetMemVectors(nullptr, nullptr);
}

} // namespace
