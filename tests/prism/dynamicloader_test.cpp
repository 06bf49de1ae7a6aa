// The dynamic loader: typed names and lookups, every relocation type at aligned and unaligned words,
// resolution order, the unresolved-name report, life cycle, objects split over two buffers, hostile
// objects refused whole, and what happens when the library's memory runs out.

#include "tests/prism/prism_fixture.h"

#include "lib/prism/dynamicloader.h"
#include "lib/prism/message.h"
#include "tools/modelobject/object_writer.h"

#include <cstring>
#include <string>
#include <vector>

namespace prism_test {
namespace {

using Prism::DynamicLoader;
using tools::modelobject::Layout;
using tools::modelobject::ObjectWriter;

// Bytes placed 32-byte aligned in console memory.
class Placed {
public:
    // Over-allocates by 64 bytes and slides the start up to the next 32-byte boundary. A store
    // that begins 8 bytes past a boundary is shifted by 24; one already aligned gives 32 - 0 = 32,
    // which the outer remainder turns into no shift. The shift is at most 31, so the copy fits.
    explicit Placed(const std::vector<u8>& bytes) : m_store(bytes.size() + 64) {
        m_data = m_store.data() + ((32 - reinterpret_cast<uintptr_t>(m_store.data()) % 32) % 32);
        std::memcpy(m_data, bytes.data(), bytes.size());
        m_size = unsigned(bytes.size());
    }
    u8* data() const { return m_data; }
    unsigned size() const { return m_size; }
    std::vector<u8> bytes() const { return std::vector<u8>(m_data, m_data + m_size); }
    // The 32-bit console address of a byte, which is the form a linked word holds. Expected
    // relocation results are built from this and not from the host pointer.
    u32 address(size_t offset) const { return ptr32<u8>(m_data + offset).word(); }

private:
    std::vector<u8> m_store;
    // Points into m_store, so it holds for as long as that vector keeps its buffer.
    u8* m_data;
    unsigned m_size;
};

// Shared by the construct and destroy callbacks below. The tests compare the whole list, so both
// the order of calls and any extra call count.
std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

// Leaves the name in the record itself, because the matching destructor receives nothing but an
// address. Four bytes are written: "two" gets a zero after it, while "three" becomes "thre"
// without a terminator.
void ThingConstructor(void* address, DynamicLoader*, const char* name) {
    Log().push_back(std::string("make ") + name);
    std::strncpy(static_cast<char*>(address), name, 4); // the destructor tells them apart by it
}
// Reads at most four bytes, since a name of four or more characters was stored without a
// terminator. The object called "three" is therefore logged as "drop thre".
void ThingDestructor(void* address) {
    Log().push_back("drop " + std::string(static_cast<const char*>(address), strnlen(static_cast<const char*>(address), 4)));
}

// Starts at -1 so that a constructor call that received 0 can be told from no call at all.
int g_runtimeCountSeen = -1;
// The text picks the outcome. "none" returns null and leaves count and owned as they came in,
// "kept" returns an object that is not owned, and other texts return an owned one. A successful
// call sets count to 7, which the destructor should be given back.
void* RuntimeConstructor(const char* text, DynamicLoader*, int& count, bool& owned, const char*) {
    static u32 objects[8];
    g_runtimeCountSeen = count;
    Log().push_back(std::string("runtime ") + text);
    if (std::strcmp(text, "none") == 0) return nullptr;
    owned = std::strcmp(text, "kept") != 0;
    count = 7;
    // The low three bits of the first letter choose the slot, so "owned" (0x6F) takes slot 7 and
    // "kept" (0x6B) slot 3. The array is static, so the address outlives the call.
    return &objects[text[0] & 7];
}
void RuntimeDestructor(void*, int count) {
    Log().push_back("runtime drop " + std::to_string(count));
}

class Loader : public ::testing::Test {
protected:
    // The log is static and would otherwise carry entries from one test to the next. The print
    // level is set too, because many tests read the loader's printed reports.
    void SetUp() override {
        Log().clear();
        Prism::gPrintVerboseness = 2;
    }
    // The pools are static and outlive each loader, so they are emptied here before the ledger is
    // checked. Whatever is still live after that was left behind by a loader or a pool. Loaders
    // local to a test body are already destroyed by now.
    void TearDown() override {
        DynamicLoader::gConsPool.RemoveType("Thing");
        DynamicLoader::gRuntimeAllocConsPool.RemoveType("Thing");
        DynamicLoader::gConsPool.FreeMemory();
        DynamicLoader::gRuntimeAllocConsPool.FreeMemory();
        DynamicLoader::gSymbolPool.FreeMemory();
        EXPECT_TRUE(ledger.live.empty()) << ledger.live.size() << " blocks left";
    }
    // An ASSERT in a helper returns from the helper alone, so the test body goes on after a failed
    // registration.
    void RegisterThing(unsigned recordSize) {
        ASSERT_TRUE(DynamicLoader::gConsPool.AddType("Thing", ThingConstructor, ThingDestructor, recordSize));
    }

    // Declared before the reference below, because members are initialised in order of declaration
    // and the reference binds into this object.
    LedgerScope scope;
    Ledger& ledger = scope.ledger;
};

TEST_F(Loader, TypedNamesAndLookupsByNameAndType) {
    ObjectWriter w;
    const int data = w.AddSection(".data", std::vector<u8>(32));
    w.Define("Prism::TAR", "kvt_tar3", data, 0, 8);
    // Two colons do not end a type: this name stays whole as "__Model::x" with an empty type, and
    // the lookup of type "Model" further down has to miss. The separator is three colons, as in
    // "__:::e".
    w.RawSymbol("__Model::x", 1, 4, 4, 0x11, 0);
    w.Define("SHAPE", "m", data, 8, 4);
    w.Define("", "m", data, 12, 4);
    w.Define("", "", data, 16, 4); // an empty type and name ("__:::")
    w.RawSymbol("__:::e", 1, 20, 4, 0x11, 0);
    Placed p(w.Write());
    DynamicLoader loader(p.data(), p.size(), nullptr, false, nullptr);
    // Six symbols were added; the seventh is the null symbol that an ELF symbol table begins with,
    // at index 0. The first defined symbol therefore has index 1.
    ASSERT_EQ(loader.GetCount(), 7);

    DynamicLoader::Symbol s = loader.GetSymbol(1);
    EXPECT_STREQ(s.name, "kvt_tar3");
    EXPECT_STREQ(s.type, "Prism::TAR");
    EXPECT_EQ(s.address, p.data() + 32 * 2); // .data is the first section after the 52-byte header
    EXPECT_EQ(s.belongs, 1u);
    s = loader.GetSymbol(2);
    EXPECT_STREQ(s.name, "__Model::x");
    EXPECT_STREQ(s.type, "");
    EXPECT_STREQ(loader.GetSymbol(6).name, "e");
    EXPECT_STREQ(loader.GetSymbol(6).type, "");
    // With seven symbols, 7 is one past the end and -1 is before the start. Both answer an empty
    // symbol.
    EXPECT_EQ(loader.GetSymbol(7).name, nullptr);
    EXPECT_EQ(loader.GetSymbol(-1).address, nullptr);

    // Starts non-null so that the check after the failed lookup shows a miss writes null.
    void* out = p.data();
    EXPECT_FALSE(loader.GetAddr("Model", "m", out));
    EXPECT_EQ(out, nullptr);
    ASSERT_TRUE(loader.GetAddr("SHAPE", "m", out));
    EXPECT_EQ(out, p.data() + 64 + 8);
    ASSERT_TRUE(loader.GetAddr("", "m", out));
    EXPECT_EQ(out, p.data() + 64 + 12);
    ASSERT_TRUE(loader.GetAddr("Prism::TAR", "kvt_tar3", out));
    EXPECT_EQ(Prism::dlsym(loader.GetHandle(), "kvt_tar3"), out); // by name alone

    // The index is a cursor that GetNextSymbol moves on, so it must start at 0 and be kept between
    // calls. The walk ends when no further symbol has the type.
    int i = 0;
    std::vector<std::string> untyped;
    while (loader.GetNextSymbol("", i, s))
        untyped.push_back(s.name);
    // The first empty name is the null symbol at index 0, the second is the symbol with empty type
    // and name at index 5. The typed symbols 1 and 3 are passed over.
    EXPECT_EQ(untyped, (std::vector<std::string>{"", "__Model::x", "m", "", "e"}));
    i = 0;
    EXPECT_TRUE(loader.GetNextAddr("SHAPE", i, out));
    // The match is index 3, and the cursor is left one past it, so the next call cannot find the
    // same symbol again.
    EXPECT_EQ(i, 4);
    EXPECT_FALSE(loader.GetNextAddr("SHAPE", i, out));
}

// Every relocation type, at an aligned and an unaligned word, against a symbol at 0x10 of another
// section; the expected words come from the relocation rules written out independently.
TEST_F(Loader, RelocationTypesZeroToThirteen) {
    const u32 stored = 0x12345678;
    for (u32 type = 0; type <= 13; ++type) {
        // 8 is a multiple of four and 13 is not. Both leave bytes of the section before and after
        // the word, which the neighbour checks need.
        for (u32 offset : {8u, 13u}) {
            SCOPED_TRACE("type " + std::to_string(type) + " at " + std::to_string(offset));
            ObjectWriter w;
            const int target = w.AddSection(".data", std::vector<u8>(32, 0xEE));
            const int other = w.AddSection(".other", std::vector<u8>(64));
            const int sym = w.Define("", "s", other, 0x10, 4);
            w.Pointer(target, offset, sym, stored, type);
            Layout layout;
            Placed p(w.Write(&layout));
            // Must begin before the loader is made: with the deferral argument false, linking and
            // its messages happen inside the constructor.
            StdoutCapture capture;
            DynamicLoader loader(p.data(), p.size(), nullptr, false, nullptr);
            const std::string out = capture.Take();

            // S is the symbol's address and P the address of the relocated word. Section 0 of the
            // layout is the ELF null section, so .data is 1 and .other is 2.
            const u32 S = p.address(layout.sectionOffsets[2]) + 0x10;
            const u32 P = p.address(layout.sectionOffsets[1] + offset);
            u32 expect = stored;
            // Type 4 keeps the top six bits and treats the low 26 as a word address: 0x12345678
            // holds 0x02345678, or 0x08D159E0 in bytes, to which S is added. Types 5 and 6 both
            // change the upper half of the word without a carry: for S = 0x80001010 they give
            // 0x92345678 and 0x22445678. Other types leave the stored value.
            switch (type) {
            case 2: expect = stored + S; break;
            case 4: expect = (stored & 0xFC000000u) | (((S + ((stored << 2) & 0x0FFFFFFCu)) >> 2) & 0x03FFFFFFu); break;
            case 5: expect = ((((stored >> 16) + (S >> 16)) & 0xFFFF) << 16) | (stored & 0xFFFF); break;
            case 6: expect = ((((stored >> 16) + (S & 0xFFFF)) & 0xFFFF) << 16) | (stored & 0xFFFF); break;
            default: break;
            }
            const u8* word = p.data() + layout.sectionOffsets[1] + offset;
            EXPECT_EQ(load_be_u32(word), expect);
            EXPECT_EQ(word[-1], 0xEE); // neighbours untouched
            EXPECT_EQ(word[4], 0xEE);
            if (type == 7 || type == 12) { EXPECT_NE(out.find("GP relative"), std::string::npos); }
            if (type == 8) { EXPECT_NE(out.find("MIPS_LITERAL"), std::string::npos); }
            if (type == 9) { EXPECT_NE(out.find("MIPS_GOT16"), std::string::npos); }
            if (type == 10 || type == 11 || type == 13) {
                EXPECT_NE(out.find("relocation type " + std::to_string(type) + " yet"), std::string::npos);
            }
            // A jump can change only the low 26 bits of the word address in this rule, so target
            // and P + 4 are compared by their top six bits. With S = 0x80300010 the target is
            // 0x890159F0, whose top bits differ from those of a word near S, and a report is due.
            // The word is still written, as the check above holds in both cases.
            const bool jumpOut = type == 4 && ((P + 4) & 0xFC000000u) != ((S + ((stored << 2) & 0x0FFFFFFCu)) & 0xFC000000u);
            EXPECT_EQ(out.find("outside of range") != std::string::npos, jumpOut);
            if (type <= 6 && !jumpOut) { EXPECT_EQ(out, ""); }
        }
    }
}

TEST_F(Loader, ResolutionOrderObjectsNewestFirstThenCallbackThenPool) {
    // Static so that the lambda below can name its variable without a capture.
    static u32 fromCallback, fromPool;
    ObjectWriter def;
    const int d = def.AddSection(".data", std::vector<u8>(16));
    def.Define("", "x", d, 4, 4);
    const std::vector<u8> defining = def.Write();
    // The same object twice at different addresses, so the address found in a linked word tells
    // which copy supplied x.
    Placed first(defining), second(defining);

    ObjectWriter use;
    const int u = use.AddSection(".data", std::vector<u8>(16));
    use.Pointer(u, 0, use.Undefined("", "x"));
    // A second undefined symbol with the same name, not a second use of the first, so both entries
    // must resolve alike.
    use.Pointer(u, 4, use.Undefined("", "x"));
    const std::vector<u8> using_ = use.Write();
    ASSERT_TRUE(DynamicLoader::RegisterVar("x", &fromPool));
    auto callback = [](const char* name, bool& found) -> void* {
        found = std::strcmp(name, "x") == 0;
        return found ? &fromCallback : nullptr;
    };
    // The first section starts at file offset 64, so this reads the first relocated word; the
    // second is at 68.
    auto wordOf = [](const Placed& p) { return load_be_u32(p.data() + 64); };

    {
        // All three sources know x in this block, so the result shows their order. b is linked
        // after a and must win, at offset 4 of its data. Both are gone at the end of the block,
        // which leaves the callback and the pool for the next one.
        DynamicLoader a(first.data(), first.size(), nullptr, false, nullptr);
        DynamicLoader b(second.data(), second.size(), nullptr, false, nullptr);
        Placed p(using_);
        DynamicLoader c(p.data(), p.size(), nullptr, false, callback);
        EXPECT_EQ(wordOf(p), second.address(64 + 4)); // the object linked last
        EXPECT_EQ(load_be_u32(p.data() + 68), second.address(64 + 4));
        // Resolved from elsewhere, so the symbol does not count as belonging to c.
        EXPECT_EQ(c.GetSymbol(1).belongs, 0u);
        void* out = nullptr;
        EXPECT_FALSE(c.GetAddr("", "y", out)); // the callback does not know y
    }
    {
        Placed p(using_);
        DynamicLoader c(p.data(), p.size(), nullptr, false, callback);
        EXPECT_EQ(wordOf(p), ptr32<u32>(&fromCallback).word());
    }
    {
        Placed p(using_);
        // No callback and no defining object remain, so the variable registered in the pool
        // answers.
        DynamicLoader c(p.data(), p.size(), nullptr, false, nullptr);
        EXPECT_EQ(wordOf(p), ptr32<u32>(&fromPool).word());
        // Resolved symbols are not definitions: a later object still finds the pool's.
        Placed q(using_);
        DynamicLoader d2(q.data(), q.size(), nullptr, false, nullptr);
        EXPECT_EQ(wordOf(q), ptr32<u32>(&fromPool).word());
    }
}

TEST_F(Loader, UnresolvedNamesAreListedOnceAtMostThirtyTwoAndRelocateAsTheirStoredValue) {
    ObjectWriter w;
    // Words fill offsets 0 to 183: five for missing_once at 0 to 19, forty for the gone names at
    // 20 to 179, and one for claims at 180.
    const int s = w.AddSection(".data", std::vector<u8>(4));
    const int once = w.Undefined("", "missing_once");
    for (u32 i = 0; i < 5; ++i)
        w.Pointer(s, 4 * i, once, 0x100);
    for (int i = 0; i < 40; ++i)
        w.Pointer(s, 20 + 4 * u32(i), w.Undefined("", "gone" + std::to_string(i)), 0);
    // A miss keeps the value an undefined symbol stores.
    w.Pointer(s, 180, w.RawSymbol("claims", 0, 0x80001234, 0, 0x11, 0), 8);
    Layout layout;
    Placed p(w.Write(&layout));
    StdoutCapture capture;
    DynamicLoader loader(p.data(), p.size(), nullptr, false, nullptr);
    const std::string out = capture.Take();
    EXPECT_EQ(CountOf(out, "ERROR: DynamicLoader::Resolve - Failed to resolve"), 1);
    EXPECT_EQ(CountOf(out, "   missing_once\n"), 1);
    // missing_once takes the first of the 32 places in the report, which leaves 31 for gone0 to
    // gone30. gone31 would be the 33rd name.
    EXPECT_EQ(CountOf(out, "   gone"), 31);
    EXPECT_EQ(CountOf(out, "   gone30\n"), 1);
    EXPECT_EQ(CountOf(out, "   gone31\n"), 0);
    EXPECT_EQ(CountOf(out, "Possible causes:"), 1);
    const u8* data = p.data() + layout.sectionOffsets[1];
    EXPECT_EQ(load_be_u32(data), 0x100u);
    // The undefined symbol stores 0x80001234 and the word holds 8, so the sum is 0x8000123C. The
    // names above store 0, which leaves their words as they were.
    EXPECT_EQ(load_be_u32(data + 180), 0x8000123Cu);
}

TEST_F(Loader, LifeCycleDeferredResolveReleaseAndDestructorsInReverse) {
    // The record size of 8 decides which symbols are constructed. The three at 0, 8 and 16 fit;
    // offset 26 is refused although 26 + 8 = 34 is within the 64 bytes, and offset 60 because 68
    // is past the end.
    RegisterThing(8);
    ObjectWriter w;
    const int s = w.AddSection(".data", std::vector<u8>(64));
    w.Define("Thing", "one", s, 0, 8);
    w.Define("Thing", "two", s, 8, 8);
    w.Define("Thing", "three", s, 16, 8);
    w.Define("Thing", "unaligned", s, 26, 8);
    w.Define("Thing", "short", s, 60, 4);
    Placed p(w.Write());
    {
        // The true argument defers resolving, so nothing may be constructed yet. The loader is on
        // the heap so that the test decides when its destructor runs.
        auto* loader = new DynamicLoader(p.data(), p.size(), nullptr, true, nullptr);
        ASSERT_NE(loader, nullptr);
        EXPECT_TRUE(Log().empty());
        StdoutCapture capture;
        loader->Resolve();
        const std::string out = capture.Take();
        EXPECT_EQ(Log(), (std::vector<std::string>{"make one", "make two", "make three"}));
        EXPECT_EQ(CountOf(out, "does not hold a 8-byte record"), 2);
        loader->Resolve(); // once only
        EXPECT_EQ(Log().size(), 3u);

        // Release gives up the symbols but does not run the Thing destructors. Those wait for the
        // delete below, so the destructor list must not depend on the symbol arrays.
        loader->Release();
        EXPECT_EQ(loader->GetCount(), 0);
        int i = 0;
        DynamicLoader::Symbol symbol;
        EXPECT_FALSE(loader->GetNextSymbol("Thing", i, symbol));
        EXPECT_EQ(Prism::hashhead, nullptr);
        // Compares the terminator as well: the constructor padded "two" to four bytes.
        EXPECT_EQ(std::memcmp(p.data() + 64 + 8, "two", 4), 0); // constructed data stays
        // The object's sections are still known: what is drawn from it stays checked.
        const void* start = nullptr;
        unsigned size = 0;
        // An address in the middle of a section answers the whole section, its start and its full
        // size.
        ASSERT_TRUE(loader->GetSection(p.data() + 64 + 20, start, size));
        EXPECT_EQ(start, p.data() + 64);
        EXPECT_EQ(size, 64u);
        // Drops the "make" entries so that the last check sees just what the delete logs.
        Log().clear();
        delete loader;
    }
    EXPECT_EQ(Log(), (std::vector<std::string>{"drop thre", "drop two", "drop one"}));
}

TEST_F(Loader, RuntimeAllocationBuildsObjectsAndDestroysOwnedOnes) {
    // This type goes in the run-time pool, whose constructors return an object of their own
    // instead of filling a record in the object's data.
    ASSERT_TRUE(DynamicLoader::gRuntimeAllocConsPool.AddType("Thing", RuntimeConstructor, RuntimeDestructor));
    ObjectWriter w;
    const int s = w.AddSection(".data", std::vector<u8>(16));
    w.Pointer(s, 0, w.RuntimeAlloc("Thing", "owned"));
    w.Pointer(s, 4, w.RuntimeAlloc("Thing", "kept"));
    w.Pointer(s, 8, w.RuntimeAlloc("Thing", "none"));
    w.Pointer(s, 12, w.RuntimeAlloc("Other", "x"));
    Placed p(w.Write());
    {
        StdoutCapture capture;
        DynamicLoader loader(p.data(), p.size(), nullptr, false, nullptr);
        const std::string out = capture.Take();
        // Holds the count passed to the last call. It is 0 although a successful call sets 7, so
        // one call's count does not reach the next.
        EXPECT_EQ(g_runtimeCountSeen, 0);
        EXPECT_NE(load_be_u32(p.data() + 64), 0u);
        EXPECT_EQ(load_be_u32(p.data() + 72), 0u); // null resolves to 0
        // "Other" has no registered constructor, so its symbol is reported like any other
        // unresolved name.
        EXPECT_EQ(CountOf(out, "   RUNTIME_ALLOC::x\n"), 1);
        EXPECT_EQ(loader.GetSymbol(3).belongs, 0u);
        Log().clear();
    }
    // Of the three objects asked for, the owned one is destroyed, with the count its constructor
    // set. "kept" was returned as not owned and "none" was never built.
    EXPECT_EQ(Log(), (std::vector<std::string>{"runtime drop 7"}));
}

// An absolute symbol answers its value wherever it points; nothing is constructed through one that
// points outside the object's data.
TEST_F(Loader, AbsoluteSymbolsAnswerTheirValueWhereverItPoints) {
    RegisterThing(8);
    ObjectWriter w;
    w.AddSection(".data", std::vector<u8>(16));
    // 0xFFF1 is the ELF section index for absolute symbols: the value is the address itself, with
    // no section base added.
    const int outside = w.RawSymbol("outside", 0xFFF1, 0x80000000, 4, 0x11, 1);
    const int inside = w.RawSymbol("inside", 0xFFF1, 0, 4, 0x11, 1);
    w.RawSymbol("__Thing:::far", 0xFFF1, 0x00400000, 8, 0x11, 1);
    Layout layout;
    std::vector<u8> bytes = w.Write(&layout);
    // Placed before the value is patched, because the value wanted is an address inside this copy.
    // A symbol entry has 16 bytes with its value at byte 4, so symbol 2 is patched at 36 from the
    // table's start, little-endian like the rest of the file.
    Placed p(bytes);
    // Point "inside" at the data, as its absolute address.
    store_le_u32(p.data() + layout.sectionOffsets[size_t(layout.symtab)] + 16 * inside + 4,
                 p.address(layout.sectionOffsets[1] + 4));
    StdoutCapture capture;
    DynamicLoader loader(p.data(), p.size(), nullptr, false, nullptr);
    const std::string out = capture.Take();
    void* address = nullptr;
    ASSERT_TRUE(loader.GetAddr("", "outside", address));
    EXPECT_EQ(ptr32<void>(address).word(), 0x80000000u);
    EXPECT_EQ(ptr32<void>(loader.GetSymbol(outside).address).word(), 0x80000000u);
    EXPECT_EQ(loader.GetSymbol(outside).belongs, 1u);
    ASSERT_TRUE(loader.GetAddr("", "inside", address));
    EXPECT_EQ(address, p.data() + layout.sectionOffsets[1] + 4);
    // The lookup succeeds although construction was refused: an address outside the object's data
    // is still a valid answer.
    ASSERT_TRUE(loader.GetAddr("Thing", "far", address));
    EXPECT_EQ(ptr32<void>(address).word(), 0x00400000u);
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(CountOf(out, "symbol far of type Thing does not hold a 8-byte record; not constructed"), 1) << out;
}

// Relocation tables without a symbol table: the object links with nothing relocated.
TEST_F(Loader, RelocationsWithoutASymbolTableRelocateNothing) {
    ObjectWriter w;
    const int s = w.AddSection(".data", std::vector<u8>(16, 0x11));
    w.Pointer(s, 4, w.Define("", "here", s, 0, 4), 0x20);
    // Renames the symbol table's section, so the relocation stays in the file while the loader
    // finds no table for it.
    w.NameSymbolTable(".symbols");
    Layout layout;
    const std::vector<u8> bytes = w.Write(&layout);
    Placed p(bytes);
    StdoutCapture capture;
    DynamicLoader loader(p.data(), p.size(), nullptr, false, nullptr);
    const std::string out = capture.Take();
    ASSERT_NE(loader.GetHandle(), nullptr) << out;
    EXPECT_EQ(loader.GetCount(), 0);
    EXPECT_EQ(CountOf(out, "dlopen: Failed to find a symbol table. Aborting\n"), 1) << out;
    EXPECT_EQ(CountOf(out, "malformed"), 0) << out;
    // Read little-endian, as the file stores it. Linked words are read big-endian elsewhere, so
    // this also shows that the word was not byte-swapped.
    EXPECT_EQ(load_le_u32(p.data() + layout.sectionOffsets[size_t(s)] + 4), 0x20u); // as written
    EXPECT_EQ(p.bytes(), bytes);
}

// A section without data that declares a size links with its report and gets zero-filled bytes of
// that size as its data: its symbols are defined like any other (that data + their value) for
// relocations, lookups in the object, and other objects through dlsym. The bytes that follow the
// section's offset in the file belong to other sections and are never named by its symbols.
TEST_F(Loader, SymbolsOfASectionWithoutDataNameZeroFilledBytesOfTheirOwn) {
    ObjectWriter w;
    const int s = w.AddSection(".data", std::vector<u8>(16));
    // Type 8 is the ELF code for a section that occupies no bytes in the file (SHT_NOBITS).
    const int bss = w.AddSection(".bss", std::vector<u8>(64), 8);
    const int after = w.AddSection(".after", std::vector<u8>(64, 0xAB));
    w.Pointer(s, 0, w.Define("", "counter", bss, 8, 4), 2);
    Layout layout;
    Placed p(w.Write(&layout));
    // Both sections share an offset, so a symbol based on the file offset would name the 0xAB
    // bytes of .after. The zero check further down would then fail.
    ASSERT_EQ(layout.sectionOffsets[size_t(bss)], layout.sectionOffsets[size_t(after)])
        << "the file has no bytes for it";
    StdoutCapture capture;
    DynamicLoader loader(p.data(), p.size(), nullptr, false, nullptr);
    std::string out = capture.Take();
    ASSERT_NE(loader.GetHandle(), nullptr) << out;
    EXPECT_EQ(CountOf(out, "dlopen: SHT_NOBITS section with data seen. Not supported.\n"), 1) << out;
    void* address = nullptr;
    ASSERT_TRUE(loader.GetAddr("", "counter", address));
    const u32 counter = ptr32<void>(address).word();
    EXPECT_EQ(load_be_u32(p.data() + layout.sectionOffsets[size_t(s)]), counter + 2)
        << "relocated against it";
    const void* start = nullptr;
    unsigned size = 0;
    ASSERT_TRUE(loader.GetSection(address, start, size));
    EXPECT_EQ(size, 64u);
    EXPECT_EQ(static_cast<const u8*>(address), static_cast<const u8*>(start) + 8);
    EXPECT_EQ(std::vector<u8>(static_cast<const u8*>(start), static_cast<const u8*>(start) + 64),
              std::vector<u8>(64, 0));
    // Two ranges overlap when each starts before the other ends; this must not hold for the 64
    // bytes and the file's buffer.
    EXPECT_FALSE(static_cast<const u8*>(start) < p.data() + p.size() &&
                 p.data() < static_cast<const u8*>(start) + 64)
        << "not the file's bytes";

    // The first loader stays alive through this part, since its object has to supply counter to
    // the second.
    ObjectWriter user;
    const int us = user.AddSection(".data", std::vector<u8>(4));
    user.Pointer(us, 0, user.Undefined("", "counter"), 2);
    Layout userLayout;
    Placed q(user.Write(&userLayout));
    StdoutCapture second;
    DynamicLoader other(q.data(), q.size(), nullptr, false, nullptr);
    out = second.Take();
    EXPECT_EQ(CountOf(out, "   counter\n"), 0) << out;
    EXPECT_EQ(Prism::dlsym(loader.GetHandle(), "counter"), address);
    EXPECT_EQ(load_be_u32(q.data() + userLayout.sectionOffsets[size_t(us)]), counter + 2)
        << "found through dlsym";
}

TEST_F(Loader, SplitObjectsLinkToTheSameBytes) {
    Layout layout;
    const std::vector<u8> file = tools::modelobject::SampleObject(&layout);
    // Linked words hold addresses: both links use the same memory, the split one through two buffers.
    Placed p(file);
    // The linked bytes from one buffer, kept as the reference. The loader goes at the end of the
    // block so that the next links start without it.
    std::vector<u8> expected;
    {
        StdoutCapture quiet;
        DynamicLoader loader(p.data(), p.size(), nullptr, false, nullptr);
        quiet.Take();
        ASSERT_NE(loader.GetHandle(), nullptr);
        expected = p.bytes();
    }
    // The cuts fall after the header area, before the second section, before the symbol table,
    // before the section headers, and at the very end, where the second buffer has size 0. None of
    // them cuts through a section.
    for (u32 at : {64u, layout.sectionOffsets[2], layout.sectionOffsets[size_t(layout.symtab)], layout.shoff,
                   p.size()}) {
        SCOPED_TRACE(at);
        // Linking changes the bytes in place, so each round starts again from the unlinked file.
        std::memcpy(p.data(), file.data(), file.size());
        StdoutCapture quiet;
        DynamicLoader loader(p.data(), at, p.data() + at, false, nullptr, p.size() - at);
        quiet.Take();
        ASSERT_NE(loader.GetHandle(), nullptr);
        EXPECT_EQ(p.bytes(), expected);
    }
    // A split inside the symbol table is refused.
    const auto split = tools::modelobject::SplitAt(file, layout.sectionOffsets[size_t(layout.symtab)] + 8);
    // The cut is 8 bytes into the table, in the middle of its first 16-byte entry, so neither
    // buffer holds the whole section.
    Placed a(split.first), b(split.second);
    StdoutCapture capture;
    DynamicLoader loader(a.data(), a.size(), b.data(), false, nullptr, b.size());
    const std::string out = capture.Take();
    EXPECT_EQ(loader.GetHandle(), nullptr);
    EXPECT_NE(out.find("section data outside the buffers"), std::string::npos);
}

TEST_F(Loader, HostileObjectsAreRefusedWholeAndLeftUntouched) {
    Layout layout;
    const std::vector<u8> good = tools::modelobject::SampleObject(&layout);
    const auto variants = tools::modelobject::HostileVariants(good, layout);
    // A short or empty list would let the loop below pass without testing much.
    ASSERT_GE(variants.size(), 18u);
    for (const auto& v : variants) {
        SCOPED_TRACE(v.what);
        Placed p(v.bytes);
        StdoutCapture capture;
        DynamicLoader loader(p.data(), p.size(), nullptr, false, nullptr);
        const std::string out = capture.Take();
        EXPECT_EQ(loader.GetHandle(), nullptr);
        EXPECT_EQ(loader.GetCount(), 0);
        // Refusal has to come before the first write, so not even a byte-swapped header may
        // remain.
        EXPECT_EQ(p.bytes(), v.bytes);
        EXPECT_EQ(CountOf(out, "dlopen: malformed object refused: "), 1) << out;
        EXPECT_NE(out.find(v.fault), std::string::npos) << out;
        // Resolving a refused object must do nothing, in case a caller does not check the handle.
        loader.Resolve();
        EXPECT_EQ(p.bytes(), v.bytes);
    }
    EXPECT_EQ(Prism::hashhead, nullptr);
}

TEST_F(Loader, MemoryRefusals) {
    RegisterThing(0);
    ASSERT_TRUE(DynamicLoader::gRuntimeAllocConsPool.AddType("Thing", RuntimeConstructor, RuntimeDestructor));
    ObjectWriter w;
    const int s = w.AddSection(".data", std::vector<u8>(16));
    // One symbol for each pool: "t" is built in the object's data, "owned" by the run-time
    // constructor. The refusals below hit the two at different points.
    w.Define("Thing", "t", s, 0, 4);
    w.Pointer(s, 8, w.RuntimeAlloc("Thing", "owned"));
    const std::vector<u8> file = w.Write();
    for (const char* label : {"Prism::dynamic symbols", "Prism::dynamic symbols 2", "Prism::dynamic sections"}) {
        SCOPED_TRACE(label);
        Placed p(file);
        // The ledger refuses the allocation that carries this label. Without any one of these
        // three the object cannot be linked, so the handle is null and the bytes stay as they
        // were.
        ledger.refuse = label;
        StdoutCapture capture;
        DynamicLoader loader(p.data(), p.size(), nullptr, false, nullptr);
        capture.Take();
        EXPECT_EQ(loader.GetHandle(), nullptr);
        EXPECT_EQ(p.bytes(), file);
    }
    {
        Placed p(file);
        ledger.refuse = "Prism::dynamic destructor list";
        Log().clear();
        StdoutCapture capture;
        DynamicLoader loader(p.data(), p.size(), nullptr, false, nullptr);
        EXPECT_NE(capture.Take().find("no memory for the destructor list"), std::string::npos);
        // There is no "make t": a Thing whose destructor cannot be recorded is not constructed.
        // The run-time object does not need that list and is still built, then destroyed with the
        // loader.
        EXPECT_EQ(Log(), (std::vector<std::string>{"runtime owned"}));
        Log().clear();
    }
    EXPECT_EQ(Log(), (std::vector<std::string>{"runtime drop 7"}));
    {
        // The run-time node (no label) is the fourth allocation: record, sections, two arrays.
        Placed p(file);
        // Clears the label left by the block above, so that the count alone decides what is
        // refused.
        ledger.refuse.clear();
        ledger.refuseAfter = 4;
        Log().clear();
        StdoutCapture capture;
        DynamicLoader loader(p.data(), p.size(), nullptr, false, nullptr);
        const std::string out = capture.Take();
        ledger.refuseAfter = -1;
        // Without a node to remember it, the new object could not be destroyed later, so it is
        // destroyed at once. Its name is then reported as unresolved and its word becomes 0.
        EXPECT_EQ(Log(), (std::vector<std::string>{"runtime owned", "runtime drop 7"}));
        EXPECT_NE(out.find("   RUNTIME_ALLOC::owned\n"), std::string::npos);
        EXPECT_EQ(load_be_u32(p.data() + 64 + 8), 0u);
        Log().clear();
    }
    // The loader has been destroyed by now, so an entry here would mean a second drop of the same
    // object.
    EXPECT_TRUE(Log().empty());
    // Refuses every label, so linking fails at its first allocation, the object record.
    ledger.refuse = "*";
    Placed p(file);
    StdoutCapture capture;
    DynamicLoader loader(p.data(), p.size(), nullptr, false, nullptr);
    EXPECT_NE(capture.Take().find("no memory for the object record"), std::string::npos);
    ledger.refuse.clear();
}

} // namespace
} // namespace prism_test
