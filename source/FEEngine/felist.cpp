// The name hash, the case-insensitive helpers and the intrusive lists.
#include "source/FEEngine/felist.h"

#include "source/FEEngine/fealloc.h"
#include "source/system/debugmsg.h"

// Folds and hashes names without regard to ASCII case, and keeps doubly linked lists whose links
// live in the nodes. FENode stores a copied name with its hash, which FEList's lookup tests before
// the text. Both list kinds insert and remove through link_node and unlink_node; removal leaves
// the mark that RemNode checks. A borrowing FERefList keeps its own head and tail null and reads
// through its reference chain.
char FEUpperCase(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

int FEStricmp(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const int ca = static_cast<signed char>(FEUpperCase(*a));
        const int cb = static_cast<signed char>(FEUpperCase(*b));
        // A shorter a also stops here, because its 0 differs from b's next byte; neither pointer
        // passes a terminator.
        if (ca != cb || ca == 0) return ca - cb;
    }
}

// For "a" or "A", 0xFFFFFFFF * 33 wraps to -33, and adding 65 gives 32.
u32 FEHashUpper(const char* s) {
    u32 h = 0xFFFFFFFFu;
    if (!s) return h;
    for (; *s; ++s)
        h = h * 33u + static_cast<unsigned char>(FEUpperCase(*s));
    return h;
}

namespace {

// Links node behind after (at the head when after is null) between head and tail.
void link_node(FEMinNode*& head, FEMinNode*& tail, FEMinNode* after, FEMinNode* node) {
    // Read before any link changes. The node must be in no list, since its old links are
    // overwritten.
    FEMinNode* following = after ? after->next : head;
    node->prev = after;
    node->next = following;
    if (after)
        after->next = node;
    else
        head = node;
    if (following)
        following->prev = node;
    else
        tail = node;
}

// Unlinks a linked node and marks it unlinked.
void unlink_node(FEMinNode*& head, FEMinNode*& tail, FEMinNode* node) {
    if (node->prev)
        node->prev->next = node->next;
    else
        head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        tail = node->prev;
    node->next = FE_UNLINKED;
    node->prev = FE_UNLINKED;
}

} // namespace

// --- FENode ------------------------------------------------------------------------------------

FENode::~FENode() {
    Pvx_free(name);
}

FENode::FENode(const FENode& other) : FEMinNode(other) {
    SetName(other.name);
    // SetName(null) leaves 0xFFFFFFFF, so copying the hash preserves the 0 of a source that was
    // never named.
    nameHash = other.nameHash;
}

FENode& FENode::operator=(const FENode& other) {
    if (this != &other) {
        SetName(other.name);
        nameHash = other.nameHash;
    }
    return *this;
}

void FENode::SetName(const char* newName) {
    char* copy = FE_STRDUP(newName); // before freeing: newName may be the old copy
    Pvx_free(name);
    name = copy;
    nameHash = FEHashUpper(name);
}

// --- FEMinList ---------------------------------------------------------------------------------

FEMinList::~FEMinList() {
    Purge();
}

void FEMinList::AddNode(FEMinNode* after, FEMinNode* node) {
    if (!node) return;
    link_node(head, tail, after, node);
    ++count;
}

FEMinNode* FEMinList::RemNode(FEMinNode* node) {
    if (!node) return nullptr;
    // Only the mark is tested, not which list holds the node: the caller must pass a node of this
    // list, or head, tail and count go wrong.
    if (!node->IsLinked()) {
        DebugMsg("FEMinList::RemNode: the node is in no list\n");
        return nullptr;
    }
    unlink_node(head, tail, node);
    --count;
    return node;
}

FEMinNode* FEMinList::FindNode(unsigned long index) const {
    FEMinNode* node = head;
    for (; node && index; --index)
        node = node->next;
    return node;
}

void FEMinList::Purge() {
    // Each node is unlinked before its deletion, so head never points at a freed node.
    while (FEMinNode* node = RemHead())
        delete node;
}

// --- FEList ------------------------------------------------------------------------------------

FENode* FEList::FindNode(const char* name, FENode* start) const {
    const u32 hash = FEHashUpper(name);
    for (FEMinNode* n = start; n; n = n->next) {
        FENode* node = static_cast<FENode*>(n);
        if (!name) {
            if (!node->name) return node;
            continue;
        }
        // The name test is needed because a node given a null name has the same hash as "". The
        // text comparison settles hash collisions.
        if (node->nameHash == hash && node->name && FEStricmp(node->name, name) == 0) return node;
    }
    return nullptr;
}

FENode* FEList::FindNode(const char* name) const {
    return FindNode(name, GetHead());
}

// --- FERefList ---------------------------------------------------------------------------------

FERefList::~FERefList() {
    if (!isReference) Purge();
}

FEMinNode* FERefList::GetHead() const {
    const FERefList* list = this;
    // Terminates because ReferenceList refuses cycles; each list in the chain must outlive its
    // borrowers.
    while (list->isReference)
        list = list->reference;
    return list->head;
}

FERefList* FERefList::GetOwner() {
    FERefList* list = this;
    while (list->isReference)
        list = list->reference;
    return list;
}

long FERefList::GetNumElements() const {
    long n = 0;
    for (FEMinNode* node = GetHead(); node; node = node->next)
        ++n;
    return n;
}

void FERefList::ReferenceList(FERefList* other) {
    if (!other) {
        isReference = 0;
        reference = nullptr;
        head = nullptr;
        tail = nullptr;
        return;
    }
    // Walks the whole chain before anything is changed, so a refusal leaves the list intact. If A
    // borrows B, B.ReferenceList(A) visits A, then B, and is refused.
    for (const FERefList* list = other;; list = list->reference) {
        if (list == this) {
            DebugMsg("FERefList::ReferenceList: refused a reference that leads back to the list\n");
            return;
        }
        if (!list->isReference) break;
    }
    if (!isReference) Purge();
    isReference = 1;
    reference = other;
    head = nullptr;
    tail = nullptr;
}

void FERefList::AddNode(FEMinNode* after, FEMinNode* node) {
    if (!node) return;
    if (isReference) {
        DebugMsg("FERefList::AddNode: the list borrows another list's nodes\n");
        return;
    }
    link_node(head, tail, after, node);
}

FEMinNode* FERefList::RemNode(FEMinNode* node) {
    if (!node || isReference || !node->IsLinked()) return nullptr;
    unlink_node(head, tail, node);
    return node;
}

FEMinNode* FERefList::RemHead() {
    return isReference ? nullptr : RemNode(head);
}

void FERefList::Purge() {
    // RemHead yields null for a borrower, so the loop ends at once and the owner's nodes survive.
    while (FEMinNode* node = RemHead())
        delete node;
}
