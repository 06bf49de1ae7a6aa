// The symbol pool and the pools of functions by type: growth, collisions, duplicates, null values,
// removal without hiding other entries, refused allocations, the index of present names against a
// plain model, and the library's message levels.

#include "tests/prism/prism_fixture.h"

#include "lib/prism/dynamicloader.h"
#include "lib/prism/message.h"
#include "lib/prism/symbolpool.h"
#include "lib/system/mathfun.h"

#include <map>
#include <string>
#include <vector>

namespace prism_test {
namespace {

using Prism::SymbolPool;

// Stands in for a registered address: the pool just stores and returns it, so small numbers do.
// The loops pass i + 1 because Value(0) would be null.
void* Value(uintptr_t v) {
    return reinterpret_cast<void*>(v);
}

// Names whose home slots in a table of `size` slots are all `slot`.
std::vector<std::string> NamesWithHome(unsigned slot, unsigned size, int count) {
    std::vector<std::string> names;
    // Tries n0, n1, n2 and so on until enough names match. `slot` must be below `size`, since a
    // remainder never reaches `size` and the loop would not end.
    for (int i = 0; names.size() < size_t(count); ++i) {
        std::string name = "n" + std::to_string(i);
        if (SymbolPool::Hash(name.c_str()) % size == slot) names.push_back(name);
    }
    return names;
}

class Pools : public ::testing::Test {
protected:
    // Declared before `ledger`, which is bound to its member: members are initialised in
    // declaration order. A pool local to a test body dies before the fixture, so its last frees
    // still reach the ledger.
    LedgerScope scope;
    Ledger& ledger = scope.ledger;
};

TEST_F(Pools, TheHashTakesCharactersAsSignedBytes) {
    EXPECT_EQ(SymbolPool::Hash(""), 0u);
    EXPECT_EQ(SymbolPool::Hash("a"), 97u);
    // 97 << 5 is 3104; 97 ^ 3104 is 3137, and 3137 ^ 98 gives 3107. The order of the characters
    // therefore matters.
    EXPECT_EQ(SymbolPool::Hash("ab"), (97u ^ (97u << 5)) ^ 98u);
    // As a signed byte E9 is -23, which widens to 0xFFFFFFE9; read as unsigned it would give 233.
    EXPECT_EQ(SymbolPool::Hash("\xE9"), 0xFFFFFFE9u);
}

TEST_F(Pools, TheInsertionThatFillsTheTableDoublesIt) {
    SymbolPool pool;
    EXPECT_EQ(pool.GetSize(), Prism::INIT_TABLE_SIZE);
    for (unsigned i = 0; i < 255; ++i)
        ASSERT_NE(pool.AddSymbol(("s" + std::to_string(i)).c_str(), Value(i + 1)), nullptr);
    EXPECT_EQ(pool.GetSize(), 256u);
    // The 256th entry would leave no free slot in 256, so the table ends up half full at 512
    // instead.
    pool.AddSymbol("s255", Value(256));
    EXPECT_EQ(pool.GetSize(), 512u);
    EXPECT_EQ(pool.GetCount(), 256u);
    for (unsigned i = 0; i < 256; ++i) {
        bool found = false;
        // A name's home slot depends on the table size, so finding all 256 values shows that
        // growth placed the entries anew.
        EXPECT_EQ(pool.Search(("s" + std::to_string(i)).c_str(), found), Value(i + 1)) << i;
        EXPECT_TRUE(found);
    }
    // The pool is still alive at the check below, so its memory has to be given back explicitly
    // first.
    pool.FreeMemory();
    EXPECT_TRUE(ledger.live.empty());
}

TEST_F(Pools, NamesSharingAHomeSlotAndRemovalThatHidesNothing) {
    SymbolPool pool;
    // Three names with the home slot 255: the second and third wrap round to slots 0 and 1.
    const std::vector<std::string> names = NamesWithHome(255, 256, 3);
    for (size_t i = 0; i < names.size(); ++i)
        pool.AddSymbol(names[i].c_str(), Value(i + 1));
    // Removing the head of the run is the hardest case: searches for both other names start at
    // slot 255, which is now empty, and have to go on to slots 0 and 1.
    pool.RemoveSymbol(names[0].c_str());
    bool found = false;
    EXPECT_EQ(pool.Search(names[0].c_str(), found), nullptr);
    EXPECT_FALSE(found);
    EXPECT_EQ(pool.Search(names[1].c_str(), found), Value(2));
    EXPECT_TRUE(found) << "an emptied slot does not stop the search";
    EXPECT_EQ(pool.Search(names[2].c_str(), found), Value(3));
    EXPECT_TRUE(found);
    // Removing a name that is not there changes nothing: three added less one removed leaves 2.
    pool.RemoveSymbol("absent");
    EXPECT_EQ(pool.GetCount(), 2u);
}

TEST_F(Pools, DuplicatesNullValuesAndEmptyPools) {
    SymbolPool pool;
    // Starts as true so that the check below proves Search writes the flag even when it has
    // nothing to look in.
    bool found = true;
    EXPECT_EQ(pool.Search("x", found), nullptr);
    EXPECT_FALSE(found) << "no table yet";
    pool.RemoveSymbol("x");

    pool.AddSymbol("twice", Value(1));
    pool.AddSymbol("twice", Value(2));
    // Which copy Search returns is left open; the test takes either one and remembers it for the
    // comparison after the removal.
    void* first = pool.Search("twice", found);
    EXPECT_TRUE(found);
    EXPECT_TRUE(first == Value(1) || first == Value(2));
    pool.RemoveSymbol("twice");
    // One call removes one copy, and it is the one Search had returned: if `first` was Value(1),
    // Value(2) must remain.
    void* second = pool.Search("twice", found);
    EXPECT_TRUE(found);
    EXPECT_NE(second, first) << "the other copy is left";
    pool.RemoveSymbol("twice");
    pool.Search("twice", found);
    EXPECT_FALSE(found);

    pool.AddSymbol("null", nullptr);
    // A stored null and an absent name return the same pointer, so callers can tell them apart
    // only by `found`.
    EXPECT_EQ(pool.Search("null", found), nullptr);
    EXPECT_TRUE(found);

    pool.Empty();
    EXPECT_EQ(pool.GetCount(), 0u);
    pool.Search("null", found);
    EXPECT_FALSE(found);
    EXPECT_EQ(ledger.Count("Prism::SymbolPool::mpSymbolTable"), 1) << "Empty keeps the table";
    pool.FreeMemory();
    EXPECT_TRUE(ledger.live.empty());
}

TEST_F(Pools, EntriesAndTablesAreFreedWithTheirSizes) {
    {
        SymbolPool pool;
        pool.AddSymbol("abc", nullptr);
        // The 4 extra bytes are "abc" and its terminator, which are accounted to the entry's
        // label.
        EXPECT_EQ(ledger.Bytes("Prism::SymbolEntry"), unsigned(sizeof(Prism::SymbolEntry) + 4));
        // With 8-byte pointers and 4-byte unsigned this is 256 * 12 = 3072 bytes; an array of
        // padded pairs would take 4096.
        EXPECT_EQ(ledger.Bytes("Prism::SymbolPool::mpSymbolTable"), unsigned(256 * (sizeof(void*) + sizeof(unsigned))));
    } // the destructor frees everything
    EXPECT_TRUE(ledger.live.empty());
    EXPECT_EQ(ledger.badFrees, 0);
}

TEST_F(Pools, RefusedAllocationsLeaveThePoolAsItWas) {
    SymbolPool pool;
    // Results are kept in locals and checked after Take, because a failure message printed during
    // the capture would be swallowed with the pool's own output.
    StdoutCapture out;
    ledger.refuse = "Prism::SymbolPool::mpSymbolTable";
    const char* noTable = pool.AddSymbol("first", Value(1));
    // The table may be allocated now, so this call gets past the point where the first one failed
    // and is stopped at the entry.
    ledger.refuse = "Prism::SymbolEntry";
    const char* noEntry = pool.AddSymbol("first", Value(1));
    ledger.refuse.clear();
    for (unsigned i = 0; i < 255; ++i)
        pool.AddSymbol(("s" + std::to_string(i)).c_str(), Value(i + 1));
    ledger.refuse = "Prism::SymbolPool::mpSymbolTable"; // the 256th insertion cannot grow the table
    const char* noGrowth = pool.AddSymbol("s255", Value(256));
    ledger.refuse.clear();
    const std::string reports = out.Take();

    EXPECT_EQ(noTable, nullptr);
    EXPECT_EQ(noEntry, nullptr);
    EXPECT_EQ(noGrowth, nullptr);
    // One message for each refused call: the first table, the entry and the growth.
    EXPECT_EQ(CountOf(reports, "could not allocate"), 3u) << reports;
    // Neither "first" nor the refused "s255" is counted, and the old table of 256 stays in use.
    EXPECT_EQ(pool.GetCount(), 255u);
    EXPECT_EQ(pool.GetSize(), 256u);
    bool found = true;
    pool.Search("s255", found);
    EXPECT_FALSE(found);
    for (unsigned i = 0; i < 255; ++i)
        EXPECT_EQ(pool.Search(("s" + std::to_string(i)).c_str(), found), Value(i + 1)) << i;
    EXPECT_NE(pool.AddSymbol("s255", Value(256)), nullptr) << "and it grows once it can";
    EXPECT_EQ(pool.GetSize(), 512u);
    pool.FreeMemory();
    EXPECT_TRUE(ledger.live.empty());
}

// Random additions, removals and searches against a plain model, with and without the index of
// present names (which the pool drops when it cannot allocate it).
TEST_F(Pools, SearchesAgreeWithAPlainModel) {
    for (bool withIndex : {true, false}) {
        SymbolPool pool;
        // A multimap, because the pool keeps several entries under one name.
        std::multimap<std::string, uintptr_t> model;
        // A fixed seed for each run makes a failing step repeatable.
        MathFunSRandom(withIndex ? 7 : 8);
        ledger.refuse = withIndex ? "" : "Prism::SymbolPool index";
        for (int step = 0; step < 6000; ++step) {
            // About half of the 6000 steps add, so some 3000 additions fall on 900 names:
            // duplicates are common and the table has to grow several times.
            const std::string name = "v" + std::to_string(MathFunRandomUI32Raw() % 900);
            const unsigned action = MathFunRandomUI32Raw() % 10;
            if (action < 5) {
                const uintptr_t value = step + 1;
                ASSERT_NE(pool.AddSymbol(name.c_str(), Value(value)), nullptr);
                model.emplace(name, value);
            } else if (action < 7) {
                bool found = false;
                // Searching just before the removal tells which copy the pool is about to drop, so
                // that the model can erase the same one.
                void* value = pool.Search(name.c_str(), found);
                pool.RemoveSymbol(name.c_str());
                auto range = model.equal_range(name);
                ASSERT_EQ(found, range.first != range.second) << name;
                for (auto it = range.first; it != range.second; ++it) {
                    if (Value(it->second) == value) {
                        model.erase(it);
                        // The erased iterator is no longer valid, and one removal takes one copy,
                        // so the loop must stop here.
                        break;
                    }
                }
            } else {
                bool found = false;
                void* value = pool.Search(name.c_str(), found);
                auto range = model.equal_range(name);
                ASSERT_EQ(found, range.first != range.second) << name << " at step " << step;
                // An absent name passes at once; a found one must match one of the values the
                // model holds for it.
                bool known = !found;
                for (auto it = range.first; it != range.second; ++it)
                    known |= Value(it->second) == value;
                ASSERT_TRUE(known) << name;
            }
        }
        EXPECT_EQ(pool.GetCount(), model.size());
        EXPECT_EQ(ledger.Count("Prism::SymbolPool index"), withIndex ? 1 : 0);
        // The ledger outlives this pool, so the refusal is lifted here and does not leak into
        // later allocations.
        ledger.refuse.clear();
    }
    EXPECT_TRUE(ledger.live.empty());
}

// The pools just store these functions; the test compares their addresses and never calls them.
void Construct(void*, Prism::DynamicLoader*, const char*) {}
void Destruct(void*) {}
void* RuntimeConstruct(const char*, Prism::DynamicLoader*, int&, bool&, const char*) {
    return nullptr;
}
void RuntimeDestruct(void*, int) {}

TEST_F(Pools, TypePools) {
    Prism::ConstructorPool pool;
    EXPECT_EQ(pool.FindConstructor("Model"), nullptr);
    EXPECT_TRUE(pool.AddType("Model", Construct, Destruct, 224));
    EXPECT_TRUE(pool.AddType("NoDestructor", Construct, nullptr));
    EXPECT_EQ(pool.FindConstructor("Model"), &Construct);
    EXPECT_EQ(pool.FindDestructor("Model"), &Destruct);
    EXPECT_EQ(pool.FindRecordSize("Model"), 224u);
    EXPECT_EQ(pool.FindRecordSize("NoDestructor"), 0u) << "any size";
    EXPECT_EQ(pool.FindDestructor("NoDestructor"), nullptr);
    // A null destructor looks the same as an unknown type in FindDestructor; the constructor shows
    // that the type is registered.
    EXPECT_EQ(pool.FindConstructor("NoDestructor"), &Construct);
    pool.RemoveType("Model");
    EXPECT_EQ(pool.FindConstructor("Model"), nullptr);
    EXPECT_EQ(pool.FindRecordSize("Model"), 0u);

    // A type whose second entry cannot be allocated is not added at all.
    ledger.refuseAfter = 2; // the record size and the constructor, not the destructor
    StdoutCapture out;
    const bool added = pool.AddType("Half", Construct, Destruct, 88);
    // Drops the message about the refused entry and ends the capture before the checks, whose
    // failures must stay visible.
    out.Take();
    // -1 turns the limit off; the 0 it had counted down to would refuse everything.
    ledger.refuseAfter = -1;
    EXPECT_FALSE(added);
    // Entries left over from the failed call would show here as Construct and a size of 88.
    EXPECT_EQ(pool.FindConstructor("Half"), nullptr);
    EXPECT_EQ(pool.FindRecordSize("Half"), 0u);
    pool.FreeMemory();

    Prism::RuntimeAllocConstructorPool runtime;
    EXPECT_TRUE(runtime.AddType("Prism::GeoPrimState", RuntimeConstruct, RuntimeDestruct));
    EXPECT_EQ(runtime.FindConstructor("Prism::GeoPrimState"), &RuntimeConstruct);
    EXPECT_EQ(runtime.FindDestructor("Prism::GeoPrimState"), &RuntimeDestruct);
    runtime.RemoveType("Prism::GeoPrimState");
    EXPECT_EQ(runtime.FindDestructor("Prism::GeoPrimState"), nullptr);
    runtime.FreeMemory();
    EXPECT_TRUE(ledger.live.empty());
}

TEST_F(Pools, TheLoaderRegistersVariablesInTheGlobalPool) {
    int variable = 0;
    EXPECT_TRUE(Prism::DynamicLoader::RegisterVar("PoolsTest::variable", &variable));
    bool found = false;
    EXPECT_EQ(Prism::DynamicLoader::GetRegisteredVar("PoolsTest::variable", found), &variable);
    EXPECT_TRUE(found);
    Prism::DynamicLoader::UnRegisterVar("PoolsTest::variable");
    Prism::DynamicLoader::GetRegisteredVar("PoolsTest::variable", found);
    EXPECT_FALSE(found);
    // This pool is static and outlives the test's ledger, so its blocks are given back while that
    // ledger is still installed.
    Prism::DynamicLoader::gSymbolPool.FreeMemory();
}

// Relies on a verbosity of 2: level 2 still prints and 3 does not. A test that changes
// Prism::gPrintVerboseness has to put 2 back, as CacheTextures does.
TEST(PrintMessage, LevelsUpToTheVerbosityPrint) {
    StdoutCapture out;
    Prism::PrintMessage(0, "zero %d\n", 0);
    Prism::PrintMessage(2, "two\n");
    Prism::PrintMessage(3, "three\n");
    EXPECT_EQ(out.Take(), "zero 0\ntwo\n");
}

} // namespace
} // namespace prism_test
