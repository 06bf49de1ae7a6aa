#pragma once
// The front end's name hash and its intrusive lists.
//
// Names. Every name the front end compares (objects, messages, scripts, labels, types, fields) is
// turned once into `FEHashUpper`, a case-insensitive 32-bit hash; lookups compare hashes first and
// the folded bytes only when the hashes agree. Only 'a'-'z' fold; bytes from 0x80 are left alone.
//
// Lists. Nodes carry their own links. A node that is in no list has both links set to
// `FE_UNLINKED` (0xABADCAFE): every node constructor writes it and every removal writes it again,
// and a removal of a node that carries it is refused. A list owns its nodes: `Purge` and the
// destructors delete them through their virtual destructors. `FERefList` can instead borrow the
// nodes of another `FERefList` (a key track sharing another track's keys): the borrowed nodes are
// reached by following the chain of references to the list that owns them, and are never freed
// by the borrower.
//
// Main thread only; nothing here locks.

#include "platform/types.h"

#include <cstdint>

// 'a'-'z' to 'A'-'Z'; every other byte unchanged.
char FEUpperCase(char c);
// Compares the folded bytes, taken as signed, up to the first difference or the end of a; the
// difference there (0 when equal). Both strings must be non-null.
int FEStricmp(const char* a, const char* b);
// h = 0xFFFFFFFF, then h = h * 33 + folded byte (0-255) per byte, wrapping. Null and "" give
// 0xFFFFFFFF.
u32 FEHashUpper(const char* s);

class FEMinNode;
// The link value of a node that is in no list.
inline FEMinNode* const FE_UNLINKED = reinterpret_cast<FEMinNode*>(uintptr_t{0xABADCAFE});

class FEMinNode {
public:
    FEMinNode() = default;
    virtual ~FEMinNode() = default;
    FEMinNode(const FEMinNode&) : FEMinNode() {} // a copy is in no list
    FEMinNode& operator=(const FEMinNode&) { return *this; }

    FEMinNode* GetNext() const { return next; }
    FEMinNode* GetPrev() const { return prev; }
    bool IsLinked() const { return next != FE_UNLINKED; }

    FEMinNode* next = FE_UNLINKED; // following node, null at the tail
    FEMinNode* prev = FE_UNLINKED; // preceding node, null at the head
};

// A node with an owned name and its hash.
class FENode : public FEMinNode {
public:
    FENode() = default;
    ~FENode() override;
    FENode(const FENode& other);
    FENode& operator=(const FENode& other);

    // Frees the old copy, keeps a copy of name (none for null) and its hash.
    void SetName(const char* name);
    const char* GetName() const { return name; }
    u32 GetNameHash() const { return nameHash; }

    char* name = nullptr;
    u32 nameHash = 0; // 0 until a name is set; 0xFFFFFFFF once a null name was set
};

class FEMinList {
public:
    constexpr FEMinList() = default;
    virtual ~FEMinList();
    FEMinList(const FEMinList&) = delete;
    FEMinList& operator=(const FEMinList&) = delete;

    // Links node behind after, or at the head when after is null; null nodes are ignored.
    void AddNode(FEMinNode* after, FEMinNode* node);
    void AddTail(FEMinNode* node) { AddNode(tail, node); }
    // Unlinks node and marks it unlinked; null (and a node marked unlinked) yields null.
    FEMinNode* RemNode(FEMinNode* node);
    FEMinNode* RemHead() { return RemNode(head); }
    // The node at a 0-based position from the head; null when the list is shorter.
    FEMinNode* FindNode(unsigned long index) const;
    // Removes and deletes every node.
    void Purge();

    FEMinNode* GetHead() const { return head; }
    FEMinNode* GetTail() const { return tail; }
    s32 GetNumElements() const { return count; }

    s32 count = 0;
    FEMinNode* head = nullptr;
    FEMinNode* tail = nullptr;
};

// A list of `FENode`s with lookups by name.
class FEList : public FEMinList {
public:
    using FEMinList::FindNode;
    // The first node from the head (or from start onward) whose hash and folded name match; a
    // node without a name matches only a null name.
    FENode* FindNode(const char* name) const;
    FENode* FindNode(const char* name, FENode* start) const;

    FENode* GetHead() const { return static_cast<FENode*>(head); }
};

// A list that owns its nodes or borrows another `FERefList`'s.
class FERefList {
public:
    constexpr FERefList() = default;
    virtual ~FERefList();
    FERefList(const FERefList&) = delete;
    FERefList& operator=(const FERefList&) = delete;

    // The effective first node: the own head, or that of the list at the end of the reference
    // chain.
    FEMinNode* GetHead() const;
    // Nodes counted from the effective head.
    long GetNumElements() const;
    // other given: deletes the own nodes (unless already a reference) and borrows other's. A
    // reference that would lead back to this list is refused. Null: forgets the borrowed list
    // without freeing anything.
    void ReferenceList(FERefList* other);
    bool IsReference() const { return isReference != 0; }
    // The list that owns the nodes this list shows: the end of the reference chain (this list when
    // it borrows nothing).
    FERefList* GetOwner();

    // As FEMinList's, on the own nodes and without a count. A list that borrows must be detached
    // with ReferenceList(null) first; until then these change nothing.
    void AddNode(FEMinNode* after, FEMinNode* node);
    FEMinNode* RemNode(FEMinNode* node);
    FEMinNode* RemHead();
    void Purge();

    FEMinNode* GetTail() const { return isReference ? nullptr : tail; }

private:
    s32 isReference = 0;
    FEMinNode* head = nullptr;      // own first node
    FERefList* reference = nullptr; // the borrowed list, while isReference is set
    FEMinNode* tail = nullptr;      // own last node
};
