#pragma once
// Inside the audio library: its main-memory heap, the auxiliary audio-memory allocator, linked
// lists, 64-bit arithmetic on word pairs, copies, integer roots and primes, its own sine, cosine
// and root series, the random generator and the pan-to-azimuth table.
//
// Heap and audio memory run with the library lock held by the caller (the set-up and release
// functions take it themselves where they say so). The maths functions are pure, except the
// random generator, which keeps one state for the library.

#include "platform/types.h"

// --- library heap -----------------------------------------------------------------------------
// A 24-byte header at the start of the heap, block descriptors {offset, size} from the end of the
// heap downward in address order, blocks first fit by address in 16-byte units below a data limit
// that drops 8 bytes per live block (room for the next descriptor).
struct SNDMEMHEADER {
    ptr32<u8> database; // the first data byte: heap + 24, rounded up to 16
    ptr32<u8> desc0;    // descriptor 0: the last 8 bytes of the heap
    s32 size;
    s32 datalimit;  // offset from the data base up to which blocks may lie
    s32 lowestfree; // the least free space seen
    s32 count;      // 0 or -(number of blocks)
};
static_assert(sizeof(SNDMEMHEADER) == 24);

void SNDMEMI_init(void* heap, int size);
void* SNDMEMI_allocz(int size); // not cleared, despite the name; null when nothing fits
void SNDMEMI_free(void* p);     // addresses it did not hand out are ignored
int SNDMEMI_restore();          // the high water; the heap is forgotten
int SNDMEM_gethighwater();      // peak use in percent of the heap
// Clips the gap [*start, *end) at the data limit; false when nothing remains.
bool SNDMEMI_constrain(s32* start, s32* end);

// --- audio memory -----------------------------------------------------------------------------
struct SNDARAMBLOCK {
    u32 start;  // 32-byte units
    u32 length; // 32-byte units
};
struct SNDARAMSTATE {
    u16 count;
    u16 maxblocks;
    u32 poolstart; // 32-byte units
    u32 poolend;
    SNDARAMBLOCK* blocks; // in the library heap, ordered by start
};
extern SNDARAMSTATE sndaram;

void SNDARAM_init(int maxblocks); // takes the lock
void SNDARAM_setpool(unsigned start, int size);
unsigned SNDARAM_alloc(int bytes); // address, or 0
void SNDARAM_free(unsigned address);
void SNDARAM_restore();
bool SNDARAM_constrain(u32* start, u32* end);

// --- linked lists -----------------------------------------------------------------------------
struct SNDLINKNODE {
    SNDLINKNODE* next;
    SNDLINKNODE* prev;
};
struct SNDLINKLIST {
    SNDLINKNODE* head;
    SNDLINKNODE* tail;
    s32 count;
};
void SNDLINKI_init(SNDLINKLIST* list);
void SNDLINKI_push(SNDLINKLIST* list, SNDLINKNODE* node);     // at the head
void SNDLINKI_pushtail(SNDLINKLIST* list, SNDLINKNODE* node);
SNDLINKNODE* SNDLINKI_pop(SNDLINKLIST* list);                  // from the head; null when empty
void SNDLINKI_remove(SNDLINKLIST* list, SNDLINKNODE* node);   // the node must be in the list

// --- arithmetic -------------------------------------------------------------------------------
struct SINT64 {
    u32 lo;
    u32 hi;
};
void iSNDmulu64(SINT64* out, unsigned a, unsigned b);
unsigned iSNDdivu64(SINT64 v, unsigned d); // low 32 bits of v / d
// Copies front to back in bytes, 16-bit or 32-bit units as the addresses' alignment allows.
void SNDI_memcpy(void* dst, const void* src, int n);
int SNDI_cheapsqrt(int n);     // floor(sqrt(n)); -1 for negative n
int SNDI_findprime(int a, int b); // smallest prime >= max(a * b / 1000, 3)
int SNDI_findmult16(int rate, int ms);

// --- series, random, pan ----------------------------------------------------------------------
float SNDI_cos(float x); // x reduced from above by 2 pi only
float SNDI_sin(float x);
float SNDI_rootof1plusx(float x); // for small negative x

extern u32 SNDIrandseed[6];
extern const u32 SNDIrandseedorig[6];
void SNDI_randomseed(unsigned seed);
unsigned iSNDrandom();
int randrange(int range); // in [-range, range), range limited to [0, 65536]

extern u16 sndpantoazimuthtab[128];
int SNDI_pantoazimuth(int pan);

namespace Snd {
typedef void* (*CODANewFn)(unsigned size);
typedef void (*CODADeleteFn)(void* p);
extern CODANewFn CODANew;       // the codecs' allocation function
extern CODADeleteFn CODADelete; // and their free function
void CODASetNew(CODANewFn fn);
void CODASetDelete(CODADeleteFn fn);
} // namespace Snd
