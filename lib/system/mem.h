#pragma once
// The heap library: up to 64 independent heaps ("memory classes"), each over one caller-supplied
// range below 4 GiB, plus the memory primitives and the QPack header reader.
//
// Callers: the engine allocator (source/system/pvx_alloc.h) above all, and the graphics, animation,
// audio and memory-card libraries directly. Class 0 ("RAM") covers the operating system's arena.
//
// Threads. Allocation, freeing and the statistics of a class run under that class's lock, from any
// thread: console threads, host threads (the presenter), and before the operating system is booted
// (static constructors). The lock is a small host spin lock, not an OSMutex: nothing inside a
// critical section blocks or calls the operating system, and the console, with its single CPU,
// could not switch threads there either. Creating and removing a class is for start-up and loads;
// a class must not be removed while other threads still use it.
//
// Blocks. Each block carries a 16-byte header directly in front of the memory handed out; it names
// the block's class, so `MEM_free` needs nothing else. Heap memory is not cleared (`MEM_allocz`
// included). `MEM_free` and `MEM_size` refuse, with a message on stderr, any pointer that is not a
// live block of a class (freed twice, foreign, pointing inside a block).
//
// Flags: bits 0-5 the class number (a flag word of 0 is the default class `mb_default`); 0x100
// take the block from the top of the heap; 0x200 the largest free block instead of the first that
// fits; 0x400 align to the class's alignment instead of its granule when no alignment is given.

#include "platform/types.h"

constexpr int MEM_NUMCLASSES = 64;
constexpr int MEM_CLASSMASK = 0x3F;
constexpr int mb_default = 0;

constexpr int MEM_FLAG_TOP = 0x100;
constexpr int MEM_FLAG_LARGEST = 0x200;
constexpr int MEM_FLAG_CLASSALIGN = 0x400;

constexpr int MEM_HEADERSIZE = 16;       // block header in front of every block
constexpr int MEM_CLASSRECORDSIZE = 108; // class record at the start of each class range

// --- classes ------------------------------------------------------------------------------------

// Sets up class `classid` (0-63) over [base, base + size): the class record at the start, an end
// marker near the end and one free block between. granule and align are powers of two. Returns the
// span of the initial free block; 0 (with a message) when refused: number out of range or in use,
// range not below 4 GiB, overlapping another class or too small, granule or alignment no power of two.
int MEMCLASS_create(int classid, const char* name, void* base, int size, int granule, int align, int tail,
                    bool flag2000, bool flag1000, bool withMutex);
// Drops the class (its memory stays the caller's). 1 when it existed.
int MEMCLASS_remove(int classid);
// A class number not in use: 2 when free, else the first free one from 3 to 63; -1 when none is.
int MEMCLASS_getfree();
// Class 0 "RAM" over [base, base + size): granule and alignment 32, no tail, locked.
int MEM_initadr(void* base, int size);
// Drops every class (before the program restarts itself).
void MEM_restore();

// --- blocks -------------------------------------------------------------------------------------

// A block of `size` bytes such that (address + offset) is a multiple of `align` (a power of two; 0
// takes the class default). Null when the class does not exist, size is negative, align is no
// power of two, or nothing fits (after `MEM_allocfailcallback`, if set, declined to make room).
// `id` is accepted and not kept.
void* MEM_allocalign(const char* id, int size, int align, int offset, int flags);
void* MEM_alloc(const char* id, int size, int flags);
void* MEM_allocz(const char* id, int size, int flags); // same as MEM_alloc: not cleared
// 1 when freed, also for null; 0 (with a message) when p is not a live block of any class.
int MEM_free(void* p);
// The size asked for when the block was allocated; -1 (with a message) when p is no live block.
int MEM_size(const void* p);
const char* MEM_name(const void* p); // always null: ids are not stored
int MEM_tailsize(const char* id, int flags);
// Span of the largest free block of the class (0 = default class), 0 when none or no class.
int MEM_largestunused(int classid);
// Sum over the class's free blocks of (span - 16).
int MEM_totalunused(int classid);

// Called with (null, size, class word) when no free block fits, outside the class's lock; a result
// of 1 searches again. Nothing in the game installs one.
extern int (*MEM_allocfailcallback)(const char* id, int size, int flags);

// --- diagnostics (host additions) -----------------------------------------------------------------

// Walks the class's block chain and free list and checks every invariant: magic values, links
// both ways, blocks in address order without gaps from the low to the high marker, the free list
// sorted and holding exactly the free blocks, no two free blocks side by side, every used block
// large enough for its size. Returns 1 when consistent; otherwise prints the first fault to stderr
// and returns 0 (also when the class does not exist).
int MEM_check(int classid);
// The class whose range holds p, or -1.
int MEM_classof(const void* p);
// Number of pointers refused by MEM_free and MEM_size since start (for tests).
int MEM_badfreecount();

// --- memory primitives --------------------------------------------------------------------------

// Stores the 32-bit pattern `value` over count bytes as the console laid it out: words big-endian
// from each 4-byte boundary, the low byte at an odd start, the low half-word up to the first 4-byte
// boundary and at the end. A uniform byte fill needs the byte in all four bytes of value.
void MEM_fill(void* dst, int value, int count);
void MEM_clear(void* dst, int count);
// Copies count bytes; overlapping ranges are copied correctly in either direction.
void MEM_copy(void* dst, const void* src, int count);
void MEM_move(void* dst, const void* src, int count);

// --- QPack header -------------------------------------------------------------------------------

// Reads the header of a QPack-compressed block of `length` readable bytes: flags byte (bit 0: a
// 3-byte field follows the first two bytes), format mark, then the unpacked size (3 bytes,
// big-endian) at offset 2 or 5. Returns the unpacked size; 0 for a null block. With `packedSize`,
// also walks the command stream and stores the bytes from the block's start to the end of the
// stream. Returns -1 (and stores -1) when the header or the stream runs past `length`.
int sizeqpack(const void* block, int length, int* packedSize);
