#pragma once
// The journal of the graphics processor: a typed record of everything the command stream did, frame
// by frame, in execution order (the test oracle). The decoder appends what it executes (register
// loads, matrix loads, draws with fully decoded vertices, display-list calls, tokens, copies); the
// processor appends break-point events; the API appends CPU-side events at their place in the stream
// (texture and palette object set-up, write-gather redirections, which display-list calls came
// through GXCallDisplayList).
//
// A journal prints as short text lines that golden files hold; addresses inside regions named with
// `name_region` print as name+offset so that goldens do not depend on where memory was mapped.
// Appending is safe from two threads at once (the processor's thread and the CPU); reading is for the
// test afterwards, once the processor is idle (platform::gx_wait_idle).

#include "platform/gx/gx_state.h"

#include <memory>
#include <string>
#include <vector>

enum GxJournalKind : u32 {
    GXJ_CP = 1u << 0,         // a = register, b = value
    GXJ_XF = 1u << 1,         // a = address, words = data; c = opcode for an indexed load (0 direct),
                              // b = element index
    GXJ_BP = 1u << 2,         // a = register, b = value
    GXJ_DRAW = 1u << 3,       // a = command byte (primitive | format), b = vertex count, vertices
    GXJ_CALL_DL = 1u << 4,    // a = address, b = size, c = 1 through GXCallDisplayList, 0 written raw
    GXJ_INVAL_VTX = 1u << 5,  //
    GXJ_TOKEN = 1u << 6,      // a = token
    GXJ_DRAW_DONE = 1u << 7,  //
    GXJ_BREAK = 1u << 8,      // a = GxBreakEvent, b = offset in the FIFO
    GXJ_COPY_DISP = 1u << 9,  // a = destination, b = clear, c = bytes
    GXJ_COPY_TEX = 1u << 10,  // a = destination, b = clear, c = bytes
    GXJ_TEX_LOAD = 1u << 11,  // a = map, b = image address, words = mode0, mode1, image registers
    GXJ_TLUT_LOAD = 1u << 12, // a = slot, b = address, c = load register (format, entries)
    GXJ_CPU = 1u << 13,       // CPU-side event; note holds its text
    GXJ_WGPIPE = 1u << 14,    // a = destination, b = bytes, words = writes of 1, 2, 4 and 8 bytes
    GXJ_UNKNOWN = 1u << 15,   // a = GxUnknownKind, b = code, c = offset; note = where
    GXJ_ERROR = 1u << 16,     // note = message
    GXJ_ABORT = 1u << 17,
    GXJ_ALL = 0xFFFFFFFFu,
    GXJ_STATE = GXJ_CP | GXJ_XF | GXJ_BP | GXJ_TEX_LOAD | GXJ_TLUT_LOAD,
};

enum GxBreakEvent : u32 { GX_BREAK_ARMED = 0, GX_BREAK_HIT = 1, GX_BREAK_DISABLED = 2 };

enum GxUnknownKind : u32 {
    GX_UNKNOWN_OPCODE = 0, // length unknown: the rest of the buffer was dropped
    GX_UNKNOWN_CP = 1,
    GX_UNKNOWN_XF = 2,
    GX_UNKNOWN_BP = 3,
    GX_UNKNOWN_PRIMITIVE = 4, // skipped by its length
};

struct GxJournalEntry {
    GxJournalEntry(GxJournalKind k = GXJ_CPU) : kind(k) {}
    GxJournalKind kind;
    u32 frame = 0;
    u32 a = 0, b = 0, c = 0;
    std::vector<u32> words;
    std::vector<DecodedVertex> vertices;
    std::shared_ptr<const GxPipelineState> state; // draws, when the journal keeps states
    std::string note;
};

class GxJournal {
public:
    // Keep the decoded vertices of draws (default on) / a state snapshot per draw (default off).
    void set_keep_vertices(bool on) { m_keepVertices = on; }
    bool keep_vertices() const { return m_keepVertices; }
    void set_keep_states(bool on) { m_keepStates = on; }
    bool keep_states() const { return m_keepStates; }

    // Addresses in [addr, addr + size) print as "name+0x..".
    void name_region(u32 addr, u32 size, const std::string& name);
    void name_region(const void* p, u32 size, const std::string& name);

    void clear(); // entries only; names and options stay
    void add(GxJournalEntry entry);
    void end_frame() { ++m_frame; }
    u32 frame() const { return m_frame; }

    const std::vector<GxJournalEntry>& entries() const { return m_entries; }
    // Entries of the given kinds (GxJournalKind bits).
    std::vector<const GxJournalEntry*> select(u32 kinds) const;
    size_t count(u32 kinds) const;

    // Text of the entries of the given kinds, one line per entry (draws add a line per vertex), with a
    // "frame N" line where the frame changes.
    std::string text(u32 kinds = GXJ_ALL) const;
    std::string format(const GxJournalEntry& e) const;
    std::string address(u32 addr) const;

private:
    struct Region {
        u32 addr, size;
        std::string name;
    };
    std::vector<GxJournalEntry> m_entries;
    std::vector<Region> m_regions;
    u32 m_frame = 0;
    bool m_keepVertices = true;
    bool m_keepStates = false;
};
