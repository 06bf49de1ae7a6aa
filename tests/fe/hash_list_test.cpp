// The front end's name hash, case-insensitive helpers and intrusive lists.

#include "source/FEEngine/felist.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(FEHash, KnownValuesFoldingAndHighBytes) {
    EXPECT_EQ(FEHashUpper("Init"), 0x001744B3u);
    EXPECT_EQ(FEHashUpper("Pad_Up"), 0x72619778u);
    EXPECT_EQ(FEHashUpper("abc"), 0x000090E5u);
    EXPECT_EQ(FEHashUpper("ABC"), 0x000090E5u);
    EXPECT_EQ(FEHashUpper(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(FEHashUpper(""), 0xFFFFFFFFu);
    // Bytes from 0x80 enter unchanged, as 128-255 (not sign-extended, not folded).
    EXPECT_EQ(FEHashUpper("\xE9"), 0xFFFFFFFFu * 33u + 0xE9u);
    EXPECT_NE(FEHashUpper("\xE9"), FEHashUpper("\xC9"));
}

TEST(FEHash, UpperCaseAndStricmp) {
    EXPECT_EQ(FEUpperCase('a'), 'A');
    EXPECT_EQ(FEUpperCase('z'), 'Z');
    EXPECT_EQ(FEUpperCase('{'), '{');
    EXPECT_EQ(FEUpperCase('\xE9'), '\xE9');
    EXPECT_EQ(FEStricmp("Pad_Up", "PAD_UP"), 0);
    EXPECT_EQ(FEStricmp("abc", "abd"), 'C' - 'D');
    EXPECT_LT(FEStricmp("ab", "abc"), 0);
    EXPECT_GT(FEStricmp("abc", "ab"), 0);
    // Bytes compare signed: 0xE9 is below 'A'.
    EXPECT_LT(FEStricmp("\xE9", "A"), 0);
}

struct Named : FENode {
    explicit Named(const char* n) { SetName(n); }
};

TEST(FEMinListTest, AddRemoveAndTheUnlinkedMarker) {
    FEMinList list;
    FEMinNode* a = new FEMinNode;
    EXPECT_EQ(a->next, FE_UNLINKED);
    EXPECT_EQ(a->prev, FE_UNLINKED);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(FE_UNLINKED), 0xABADCAFEu);

    list.AddNode(nullptr, a); // empty list, no "after": head and tail
    EXPECT_EQ(list.head, a);
    EXPECT_EQ(list.tail, a);
    EXPECT_EQ(a->next, nullptr);
    EXPECT_EQ(a->prev, nullptr);

    FEMinNode* b = new FEMinNode;
    list.AddNode(a, b); // behind the tail: new tail
    EXPECT_EQ(list.tail, b);
    FEMinNode* c = new FEMinNode;
    list.AddNode(nullptr, c); // at the head
    EXPECT_EQ(list.head, c);
    list.AddNode(a, nullptr); // ignored
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(list.FindNode(0ul), c);
    EXPECT_EQ(list.FindNode(2ul), b);
    EXPECT_EQ(list.FindNode(3ul), nullptr); // index == count

    EXPECT_EQ(list.RemNode(a), a);
    EXPECT_EQ(a->next, FE_UNLINKED);
    EXPECT_EQ(a->prev, FE_UNLINKED);
    EXPECT_EQ(c->next, b);
    EXPECT_EQ(b->prev, c);
    EXPECT_EQ(list.RemNode(a), nullptr); // not in a list any more: refused
    EXPECT_EQ(list.RemNode(nullptr), nullptr);
    EXPECT_EQ(list.count, 2);
    delete a;

    EXPECT_EQ(list.RemHead(), c);
    EXPECT_EQ(list.RemHead(), b); // the only node
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.RemHead(), nullptr);
    delete b;
    delete c;
}

struct Counted : FEMinNode {
    static inline int alive = 0;
    Counted() { ++alive; }
    ~Counted() override { --alive; }
};

TEST(FEMinListTest, PurgeAndDestructorDeleteTheNodes) {
    {
        FEMinList list;
        for (int i = 0; i < 3; ++i)
            list.AddTail(new Counted);
        EXPECT_EQ(Counted::alive, 3);
        list.Purge();
        EXPECT_EQ(Counted::alive, 0);
        EXPECT_EQ(list.count, 0);
        list.AddTail(new Counted);
    }
    EXPECT_EQ(Counted::alive, 0);
}

TEST(FEListTest, LookupsByHashThenName) {
    FEList list;
    auto* title = new Named("Title");
    auto* unnamed = new Named(nullptr);
    auto* title2 = new Named("TITLE");
    auto* never = new FENode; // never named: hash 0
    list.AddTail(title);
    list.AddTail(unnamed);
    list.AddTail(title2);
    list.AddTail(never);
    EXPECT_EQ(unnamed->nameHash, 0xFFFFFFFFu);
    EXPECT_EQ(never->nameHash, 0u);

    EXPECT_EQ(list.FindNode("title"), title);
    EXPECT_EQ(list.FindNode("title", static_cast<FENode*>(title->next)), title2);
    EXPECT_EQ(list.FindNode("Titles"), nullptr);
    EXPECT_EQ(list.FindNode(nullptr), unnamed); // only a null name finds a node without one
    EXPECT_EQ(list.FindNode(""), nullptr);

    // SetName copies: the caller's buffer may change afterwards.
    char buffer[] = "Start";
    title->SetName(buffer);
    buffer[0] = 'X';
    EXPECT_STREQ(title->name, "Start");
    title->SetName(title->name); // its own copy
    EXPECT_STREQ(title->name, "Start");
    EXPECT_EQ(title->nameHash, FEHashUpper("START"));
}

TEST(FERefListTest, ReferenceChainsAndDetaching) {
    FERefList owner;
    for (int i = 0; i < 3; ++i)
        owner.AddNode(owner.GetTail(), new Counted);
    FERefList middle;
    middle.AddNode(nullptr, new Counted); // its own node goes when it starts borrowing
    EXPECT_EQ(Counted::alive, 4);
    middle.ReferenceList(&owner);
    EXPECT_EQ(Counted::alive, 3);
    FERefList outer;
    outer.ReferenceList(&middle); // a reference to a reference
    EXPECT_EQ(outer.GetHead(), owner.GetHead());
    EXPECT_EQ(outer.GetNumElements(), 3);

    // Nothing changes a borrowed list through the borrower.
    outer.AddNode(nullptr, nullptr);
    EXPECT_EQ(outer.RemHead(), nullptr);
    EXPECT_EQ(owner.GetNumElements(), 3);

    // A reference that would lead back is refused (it would make GetHead loop).
    owner.ReferenceList(&outer);
    EXPECT_FALSE(owner.IsReference());
    EXPECT_EQ(owner.GetNumElements(), 3);

    outer.ReferenceList(nullptr); // detaching frees nothing
    EXPECT_EQ(outer.GetHead(), nullptr);
    EXPECT_EQ(outer.GetNumElements(), 0);
    EXPECT_EQ(Counted::alive, 3);
    {
        FERefList borrower;
        borrower.ReferenceList(&owner);
    } // a borrower's destructor frees nothing
    EXPECT_EQ(Counted::alive, 3);
    owner.Purge();
    EXPECT_EQ(Counted::alive, 0);
}

} // namespace
