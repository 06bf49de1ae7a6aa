#pragma once
// Audio RAM and its transfer queue as the sound library's driver calls them.
//
// Audio RAM is 16 MiB addressed by 32-bit byte addresses from 0; the voices (ax.h) read their
// samples there. `ARGetBaseAddress` is the first address free for the caller (the bytes below belong
// to the DSP). Nothing but the transfer queue writes it.
//
// Transfers. `ARQPostRequest` copies at once (main memory to audio RAM, type ARQ_TYPE_MRAM_TO_ARAM)
// and completes as an interrupt at the poster's next switch point: the callback runs at interrupt
// level with the request, high-priority completions before low ones, each in the order posted. The
// request record belongs to the caller and must stay valid until its completion or its removal.
// `ARQRemoveRequest` withdraws a completion not yet delivered (its callback never runs). Any
// source alignment and length is accepted. A request whose source is not mapped console memory,
// whose destination range leaves audio RAM, or whose type is not main memory to audio RAM is
// reported, not copied, and completed all the same; posting a request that is still pending is
// reported and ignored.
//
// Callers are console threads (the calls never switch).

#include "platform/types.h"

extern "C++" {

constexpr u32 ARAM_SIZE = 16u << 20;

constexpr u32 ARQ_TYPE_MRAM_TO_ARAM = 0;
constexpr u32 ARQ_PRIORITY_LOW = 0;
constexpr u32 ARQ_PRIORITY_HIGH = 1;

struct ARQRequest;
typedef void (*ARQCallback)(ARQRequest* request);

struct ARQRequest {
    u32 owner; // the poster's key, returned untouched
    u32 type;
    u32 priority;
    u32 source;      // main-memory address
    u32 destination; // audio RAM address
    u32 length;      // bytes
    ARQCallback callback;
};

u32 ARInit(u32* stackIndex, u32 entries); // returns the base address; both arguments may be 0
u32 ARGetBaseAddress();
void ARQInit();
void ARQPostRequest(ARQRequest* request, u32 owner, u32 type, u32 priority, u32 source, u32 destination,
                    u32 length, ARQCallback callback);
void ARQRemoveRequest(ARQRequest* request);

} // extern "C++"
