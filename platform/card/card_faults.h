#pragma once
// Fault injection for the memory cards, so that the card code's prompts and retries can be
// exercised by tests and by hand (`--card-fault`). Every function may be called from any thread at
// any moment, also while a card call is running; the slot is 0 (A) or 1 (B).
//
// - Slot contents: pull out what is in a slot (a mounted card raises its detach callback), put the
//   slot's card back (its image, read again), or put another device in the slot.
// - A pull during the n-th following `CARDRead`, `CARDWrite` or `CARDFormat` of a slot: the call
//   transfers nothing (None), the first half of its bytes (Torn) or all of them (Whole), then the
//   card is pulled out and the call answers CARD_RESULT_NOCARD. A format is all or nothing on the
//   host (a new image renamed over the old): None and Torn leave the old card, Whole the new one.
// - The next n calls of one kind on a slot answer a given result and do nothing else (the results a
//   card gives: CARD_RESULT_IOERROR, BUSY, NOPERM, FATAL_ERROR, BROKEN; a count, never "for ever":
//   the card driver gives up on a card that answers busy 1000 times in a row).
// - Free space: at most this many free sectors and free entries (-1: no limit).
// - Fixed modification times: files created or written get this time stamp.
// - A console-time delay per sector read or written (a console thread that calls sleeps; other
//   threads run).

#include "platform/os/os.h"

#include <string>
#include <vector>

namespace platform {

void card_remove(s32 chan);
void card_insert(s32 chan); // the slot's image, read again; without one, as `card_attach` says
void card_insert_foreign(s32 chan);

enum class CardCall {
    Probe,
    Mount,
    Check,
    Unmount,
    SectorSize,
    FreeBlocks,
    Format,
    Create,
    Open,
    FastOpen,
    Close,
    Read,
    Write,
    Delete,
    FastDelete,
    Rename,
    GetStatus,
    SetStatus,
    SetAttributes,
    Count
};
enum class CardTear { None, Torn, Whole };

void card_fail_next(s32 chan, CardCall call, u32 count, s32 result); // count 0 disarms
// `call` is CardCall::Read, Write or Format; n 1 is the next such call, 0 disarms.
void card_pull_during(s32 chan, CardCall call, u32 n, CardTear tear);
void card_limit_free(s32 chan, s32 sectors, s32 entries);
void card_fix_time(s32 chan, bool fixed, u32 secondsSince2000);
void card_set_sector_delay(OSTime ticks); // both slots; 0: none
// Disarms everything above except the slots' contents.
void card_clear_faults();

// A fault from the command line: "SLOT:FAULT[@FRAME[+FRAMES]]", SLOT a or b. FAULT is one of
//   remove                      the slot is empty from retrace FRAME for FRAMES retraces (180)
//   foreign                     another device sits in the slot, likewise
//   pull:CALL:N[:none|torn|whole]  CALL read, write or format: armed at FRAME
//   fail:CALL:N:RESULT          the next N calls of CALL (probe, mount, check, unmount,
//                               sector-size, free-blocks, format, create, open, fast-open, close,
//                               read, write, delete, fast-delete, rename, get-status, set-status,
//                               set-attributes) answer RESULT (io, busy, noperm, fatal, broken)
//   free:SECTORS:ENTRIES        at most this much free space, from FRAME (for FRAMES retraces when
//                               given, else for the rest of the run)
//   time:SECONDS                fixed modification times (seconds since 2000-01-01), likewise
// Frames count this run's retraces; FRAME 0 (the default) applies before the game starts.
struct CardFaultPlan {
    enum Kind { Remove, Foreign, Pull, Fail, Free, Time } kind = Remove;
    s32 chan = 0;
    CardCall call = CardCall::Read;
    CardTear tear = CardTear::None;
    u32 count = 0;
    s32 result = 0;
    s32 sectors = -1;
    s32 entries = -1;
    u32 seconds = 0;
    u64 from = 0;
    u64 frames = 0; // 0: no end
};
bool parse_card_fault(const std::string& text, CardFaultPlan* out, std::string* error);
// Applies the faults due at retrace `frame` (0: before the game starts; then once per retrace).
void card_apply_faults(const std::vector<CardFaultPlan>& faults, u64 frame);

} // namespace platform
