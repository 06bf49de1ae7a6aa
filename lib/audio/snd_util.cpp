// Linked lists, 64-bit arithmetic on word pairs, the copy routine, integer roots and primes.
#include "lib/audio/sndutil.h"

#include <cstring>

// --- linked lists -----------------------------------------------------------------------------

void SNDLINKI_init(SNDLINKLIST* list) {
    list->head = nullptr;
    list->tail = nullptr;
    list->count = 0;
}

// The node must not be on a list already, since both its links are overwritten. On an empty list
// it becomes the tail as well as the head.
void SNDLINKI_push(SNDLINKLIST* list, SNDLINKNODE* node) {
    node->prev = nullptr;
    node->next = list->head;
    if (list->head)
        list->head->prev = node;
    else
        list->tail = node;
    list->head = node;
    list->count++;
}

void SNDLINKI_pushtail(SNDLINKLIST* list, SNDLINKNODE* node) {
    node->next = nullptr;
    node->prev = list->tail;
    if (list->tail)
        list->tail->next = node;
    else
        list->head = node;
    list->tail = node;
    list->count++;
}

SNDLINKNODE* SNDLINKI_pop(SNDLINKLIST* list) {
    SNDLINKNODE* node = list->head;
    // Going through SNDLINKI_remove keeps the tail and the count right when the last node leaves;
    // an empty list gives null.
    if (node) SNDLINKI_remove(list, node);
    return node;
}

// The node must be on this list. A node with both links null is taken for the sole member, so head
// and tail would both become null.
void SNDLINKI_remove(SNDLINKLIST* list, SNDLINKNODE* node) {
    if (node->prev)
        node->prev->next = node->next;
    else
        list->head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        list->tail = node->prev;
    node->next = nullptr;
    node->prev = nullptr;
    list->count--;
}

// --- arithmetic -------------------------------------------------------------------------------

void iSNDmulu64(SINT64* out, unsigned a, unsigned b) {
    // The cast comes before the multiplication so that the upper half survives: 0x10000 times
    // 0x10000 gives hi 1 and lo 0.
    const u64 p = static_cast<u64>(a) * b;
    out->lo = static_cast<u32>(p);
    out->hi = static_cast<u32>(p >> 32);
}

// Shift and subtract, one quotient bit per step: the remainder starts as the high word and each
// step brings in the next bit of the low word. A quotient of 2^32 or more keeps its low bits.
unsigned iSNDdivu64(SINT64 v, unsigned d) {
    u64 remainder = v.hi;
    u32 low = v.lo;
    u32 quotient = 0;
    for (int step = 0; step < 32; step++) {
        // The remainder is 64 bits wide so that this shift loses nothing. For 7 / 2 the last three
        // steps see remainders 1, 3 and 3, giving the bits 0, 1, 1 and a quotient of 3. A divisor
        // of 0 does not trap: every step sets its bit and the result is 0xffffffff.
        remainder = (remainder << 1) | (low >> 31);
        low <<= 1;
        quotient <<= 1;
        if (remainder >= d) {
            remainder -= d;
            quotient |= 1;
        }
    }
    return quotient;
}

void SNDI_memcpy(void* dst, const void* src, int n) {
    u8* d = static_cast<u8*>(dst);
    const u8* s = static_cast<const u8*>(src);
    if (n <= 0 || d == s) return;
    // The low bits of the XOR tell whether both pointers can be aligned together. Addresses ending
    // in 1 and 3 differ by 2, so one byte brings both to even addresses and two-byte units follow.
    const uintptr_t differ = reinterpret_cast<uintptr_t>(d) ^ reinterpret_cast<uintptr_t>(s);

    // Units are moved one at a time, front to back, so overlapping copies behave like the original.
    auto copyUnit = [&](int bytes) {
        // The unit is read completely before it is written, so neither memcpy sees overlapping
        // ranges.
        u8 unit[4];
        std::memcpy(unit, s, static_cast<size_t>(bytes));
        std::memcpy(d, unit, static_cast<size_t>(bytes));
        d += bytes;
        s += bytes;
        n -= bytes;
    };
    if (differ & 1) {
        while (n >= 4) {
            for (int i = 0; i < 4; i++)
                copyUnit(1);
        }
    } else if (differ & 2) {
        if ((reinterpret_cast<uintptr_t>(d) & 1) != 0) copyUnit(1);
        while (n >= 2)
            copyUnit(2);
    } else {
        while (n > 0 && (reinterpret_cast<uintptr_t>(d) & 3) != 0)
            copyUnit(1);
        while (n >= 16) {
            for (int i = 0; i < 4; i++)
                copyUnit(4);
        }
        while (n >= 4)
            copyUnit(4);
    }
    while (n > 0)
        copyUnit(1);
}

int SNDI_cheapsqrt(int n) {
    if (n < 0) return -1;
    // 64 bits are needed near the top of the int range: for n = 2147483647 the loop ends on 46341
    // * 46341, which no longer fits an int.
    s64 r = 0;
    while ((r + 1) * (r + 1) <= n)
        r++;
    return static_cast<int>(r);
}

// Returns the first prime at or above a * b / 1000, and at least 3. For 48000 and 5 the search
// starts at 240, which 2 divides, and ends at 241.
int SNDI_findprime(int a, int b) {
    s64 n = static_cast<s64>(a) * b / 1000;
    if (n < 3) n = 3;
    for (;; n++) {
        const s64 limit = SNDI_cheapsqrt(static_cast<int>(n)) + 1;
        bool prime = true;
        for (s64 d = 2; d <= limit && d < n; d++) {
            if (n % d == 0) {
                prime = false;
                break;
            }
        }
        if (prime) return static_cast<int>(n);
    }
}

// `ms / 16` drops the fraction: a rate of 48000 and 80 ms give 16 * 241 = 3856, while any ms from
// 0 to 15 gives 16 * 3 = 48.
int SNDI_findmult16(int rate, int ms) {
    return 16 * SNDI_findprime(rate, ms / 16);
}
