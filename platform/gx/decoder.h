#pragma once
// The command decoder: turns the big-endian command stream (platform/gx/gx_regs.h) into decoded
// state (GxPipelineState), calls the executor for draws and copies, and appends to the journal.
//
// The stream arrives in pieces: `feed` consumes whole units (a command header, a transform-unit
// word, a vertex) and keeps its place inside a long command (a primitive of 65535 vertices, a long
// transform-unit load) across calls, so a FIFO ring can be drained piece by piece. Display lists
// called from the stream are read from memory by address, checked readable first, and decoded to
// the end; a display list may not call another.
//
// Nothing from the stream is trusted. A command the decoder does not know is reported once (per
// code) through platform::host_error and journaled every time, and skipped by its length where the
// length is known; an unknown opcode has no length, so the rest of that buffer is dropped (the
// stream is marked lost and the owner resynchronises). Arrays, display lists, textures and palettes
// that are not readable memory are reported and left out; nothing reads outside checked memory.
//
// One thread at a time (the one executing the stream).

#include "platform/gx/executor.h"
#include "platform/gx/journal.h"

#include <string>
#include <unordered_set>
#include <vector>

// Events of the stream that the processor turns into interrupts.
class GxDecoderEvents {
public:
    virtual ~GxDecoderEvents() = default;
    virtual void token(u16 token) = 0;
    virtual void drawDone() = 0;
};

// Parse position inside one stream (the FIFO, or one display list).
struct GxStream {
    enum class Mode : u8 { Command, XfWords, Vertices, Lost };
    Mode mode = Mode::Command;
    u64 offset = 0;   // bytes consumed so far, for reports
    u32 baseAddr = 0; // console address of byte 0 of a display list (0 for the FIFO)
    bool displayList = false;
    u32 need = 1;         // after `feed` stops short: bytes the next unit needs
    u64 commandStart = 0; // offset of the command being decoded
    // XF load in progress
    u32 xfAddr = 0;
    u32 xfRemaining = 0;
    // primitive in progress
    u8 primCmd = 0;
    u32 vtxRemaining = 0;
};

class GxDecoder {
public:
    GxDecoder();

    void reset(); // power-on state; forgets reported codes
    void set_journal(GxJournal* journal) { m_journal = journal; }
    GxJournal* journal() const { return m_journal; }
    void set_executor(GxExecutor* executor) { m_executor = executor; }
    GxExecutor* executor() const { return m_executor; }
    void set_events(GxDecoderEvents* events) { m_events = events; }

    const GxPipelineState& state() const { return m_state; }

    // Consumes whole units from [p, p + n); returns the bytes consumed. When it stops short of n,
    // `stream.need` says how many bytes the next unit needs (the caller may assemble them from a
    // ring's two ends and feed them alone). A lost stream consumes nothing.
    size_t feed(GxStream& stream, const u8* p, size_t n);

    // Decodes a whole buffer as a display list: to its end, reporting a command cut short by the end.
    void decode_buffer(const u8* p, size_t n, u32 baseAddr);

    // The next display-list call in the FIFO came through GXCallDisplayList.
    void mark_api_call() { m_nextCallIsApi = true; }

    // Where the next unit of a stream starts, for reports.
    std::string where(const GxStream& stream) const;

    u64 vertices_decoded() const { return m_verticesDecoded; }

private:
    struct VtxStep {
        u8 attr;       // GXAttr (the normal step covers NBT)
        u8 mode;       // GXAttrType
        u8 type;       // GXCompType
        u8 comps;      // components per element (colours: 1)
        u8 compSize;   // bytes per component (colours: bytes per colour)
        u8 vectors;    // normals: 1, or 3 with an index per vector (NBT3)
        u8 streamSize; // bytes this step takes in the vertex
        f32 scale;     // integer components are multiplied by this
        const u8* array;
        u32 stride;
        u32 extent;   // readable bytes from the array base
        u32 elemSize; // bytes one index reads from the array
        // Reads the attribute from its bytes in the vertex into the vertex (false, nothing written, when
        // an index reaches outside the array), chosen once per vertex format for its attribute, index
        // mode, type and component count.
        bool (*read)(const VtxStep& step, const u8* src, DecodedVertex& v);
        u32 dest; // what `read` writes: a byte offset into the vertex, or a colour or matrix slot
        u32 bits; // presence bits the attribute sets in DecodedVertex::attrs
    };

    size_t command(GxStream& s, const u8* p, size_t n);
    void load_cp(u8 reg, u32 value, const GxStream& s);
    void load_bp(u8 reg, u32 value, const GxStream& s);
    void load_xf_word(u32 addr, u32 word, const GxStream& s);
    void load_xf_indexed(u8 op, u16 index, u32 count, u32 addr, const GxStream& s);
    void call_display_list(u32 addr, u32 size, const GxStream& s);
    void begin_primitive(GxStream& s, u8 cmd, u16 count);
    void finish_primitive(GxStream& s);
    size_t vertices(GxStream& s, const u8* p, size_t n);
    void prepare_loader(u32 fmt);
    void decode_vertex(const u8* p, DecodedVertex& v);
    void texture_load(u32 map, u32 addr);
    void tlut_load(u32 addr);
    void copy(u32 value);
    void unknown(GxUnknownKind kind, u32 code, const GxStream& s);
    void error(const std::string& message);
    void journal(GxJournalEntry e);
    bool journaling() const { return m_journal != nullptr; }
    void flush_xf_entry();

    GxPipelineState m_state;
    GxJournal* m_journal = nullptr;
    GxExecutor* m_executor = nullptr;
    GxDecoderEvents* m_events = nullptr;

    // Raw register values that other registers complete.
    u32 m_addrHi = 0;
    u32 m_texMode0[8] = {}, m_texMode1[8] = {}, m_texImage[8] = {};
    u32 m_tlutLoad = 0;
    u32 m_fogBits[4] = {};
    bool m_nextCallIsApi = false;
    bool m_inDisplayList = false;

    // Transform-unit load being journaled.
    GxJournalEntry m_xfEntry;
    bool m_xfEntryOpen = false;

    // Vertex loader of the primitive in progress.
    std::vector<VtxStep> m_steps;
    u32 m_vtxSize = 0;
    bool m_arrayFault = false;
    std::vector<DecodedVertex> m_vertices;
    u64 m_verticesDecoded = 0;

    std::unordered_set<u64> m_reported; // unknown codes already reported (kind << 32 | code)
};
