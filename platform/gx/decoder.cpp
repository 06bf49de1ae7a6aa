// Command stream decoding: commands, register loads and display-list calls. Vertex decoding is in
// decoder_vertex.cpp.

#include "platform/gx/decoder.h"

#include "platform/gx/gx_internal.h"
#include "platform/gx/gx_memory.h"
#include "platform/gx/gx_regs.h"
#include "platform/os/host.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

using namespace gxreg;
using gx::bits_f32;

// No display list of the game comes near this; a larger size is a corrupt call.
constexpr u32 kMaxDisplayList = 16u << 20;

GxDecoder::GxDecoder() {
    reset();
}

// Clears the decoded state together with the latches that commands build up across several
// registers. The journal, executor and event pointers are left alone, and so are the GxStream
// objects, which belong to the callers. Emptying m_reported means an unknown code is reported to
// the host log again after a reset.
void GxDecoder::reset() {
    gx_state_reset(m_state);
    m_addrHi = 0;
    std::fill(std::begin(m_texMode0), std::end(m_texMode0), 0u);
    std::fill(std::begin(m_texMode1), std::end(m_texMode1), 0u);
    std::fill(std::begin(m_texImage), std::end(m_texImage), 0u);
    m_tlutLoad = 0;
    std::fill(std::begin(m_fogBits), std::end(m_fogBits), 0u);
    m_nextCallIsApi = false;
    m_inDisplayList = false;
    // An entry still being collected is discarded here, not journaled.
    m_xfEntryOpen = false;
    m_xfEntry = GxJournalEntry{};
    m_steps.clear();
    m_vertices.clear();
    m_reported.clear();
}

// Names a stream position for messages. feed() advances s.offset only after a command or word has
// been handled, so the position is the start of the item being decoded.
std::string GxDecoder::where(const GxStream& s) const {
    char buf[64];
    if (s.displayList)
        std::snprintf(buf, sizeof buf, "display list 0x%08x+0x%" PRIx64, s.baseAddr, s.offset);
    else
        std::snprintf(buf, sizeof buf, "fifo+0x%" PRIx64, s.offset);
    return buf;
}

// Takes the entry by value so callers can move it in, and drops it when no journal is attached.
// Callers that have to fill in many fields or words test m_journal themselves first to spare the
// work.
void GxDecoder::journal(GxJournalEntry e) {
    if (m_journal) m_journal->add(std::move(e));
}

// Reports to the host log every time, unlike unknown(), and also to the journal when there is one.
void GxDecoder::error(const std::string& message) {
    platform::host_error("gx: %s", message.c_str());
    if (m_journal) {
        GxJournalEntry e{GXJ_ERROR};
        e.note = message;
        m_journal->add(std::move(e));
    }
}

// Logs each kind and code pair to the host once per reset, but journals every occurrence. The
// order of kKinds has to match the values of GxUnknownKind, because kind indexes it directly.
void GxDecoder::unknown(GxUnknownKind kind, u32 code, const GxStream& s) {
    static const char* const kKinds[] = {"opcode", "CP register", "XF address", "BP register", "primitive"};
    // The kind sits above the 32 code bits, so the same number in two kinds stays distinct: kind 3
    // with code 0x41 gives 0x300000041.
    const u64 key = (u64(kind) << 32) | code;
    const bool first = m_reported.insert(key).second;
    // A repeat with no journal has nowhere to go, so this leaves before the position string is
    // built.
    if (!first && !m_journal) return;
    std::string at = where(s);
    if (first)
        platform::host_error("gx: unknown %s 0x%02x at %s%s", kKinds[kind], code, at.c_str(),
                             kind == GX_UNKNOWN_OPCODE ? " (the rest of the buffer is dropped)" : "");
    if (m_journal) {
        GxJournalEntry e{GXJ_UNKNOWN};
        e.a = kind;
        e.b = code;
        // Only the low 32 bits of the offset fit here; the note carries the full one.
        e.c = static_cast<u32>(s.offset);
        e.note = at;
        m_journal->add(std::move(e));
    }
}

// --- the stream ----------------------------------------------------------------------------------------

size_t GxDecoder::feed(GxStream& s, const u8* p, size_t n) {
    // Runs the stream's state machine over p and returns how many bytes were consumed. When it
    // stops short, s.need holds how many bytes, counted from the first unconsumed one, must be
    // present before decoding can go on. The mode and the remaining counts live in s, so a later
    // call resumes where this one stopped.
    size_t used = 0;
    while (used < n) {
        switch (s.mode) {
        case GxStream::Mode::Command: {
            // Stays at the opcode while the payload is decoded, so decode_buffer() can name the
            // command that was cut off.
            s.commandStart = s.offset;
            size_t c = command(s, p + used, n - used);
            // For transform loads and primitives c covers only the header; command() switches
            // s.mode and the payload is taken on the next turns of the loop.
            if (c == 0) return used; // short (need set) or lost
            used += c;
            s.offset += c;
            break;
        }
        case GxStream::Mode::XfWords:
            // Words take effect as they arrive, so a block may be split between calls. With 6
            // words due and 18 bytes at hand, 4 words are loaded, 2 bytes stay unconsumed and need
            // becomes 4.
            while (s.xfRemaining > 0 && n - used >= 4) {
                load_xf_word(s.xfAddr, load_be_u32(p + used), s);
                if (m_xfEntryOpen && m_journal) m_xfEntry.words.push_back(load_be_u32(p + used));
                // Transform addresses are 16 bits wide, so the word after 0xFFFF goes to address
                // 0.
                s.xfAddr = (s.xfAddr + 1) & 0xFFFF;
                --s.xfRemaining;
                used += 4;
                s.offset += 4;
            }
            if (s.xfRemaining == 0) {
                // The entry is closed before command mode returns. It is a member of the decoder,
                // shared by the outer stream and a display list, so it must not stay open when the
                // next command is read.
                flush_xf_entry();
                s.mode = GxStream::Mode::Command;
            } else {
                s.need = 4;
                return used;
            }
            break;
        case GxStream::Mode::Vertices: {
            size_t c = vertices(s, p + used, n - used);
            used += c;
            s.offset += c;
            // vertices() leaves this mode itself when the primitive is complete. Still being in it
            // means the input ran out, and at least one whole vertex is needed to go on.
            if (s.mode == GxStream::Mode::Vertices) {
                s.need = m_vtxSize;
                return used;
            }
            break;
        }
        case GxStream::Mode::Lost:
            // Nothing is consumed any more: no path in feed() leaves this mode.
            return used;
        }
    }
    // A primitive whose vertices take no bytes completes without input.
    if (s.mode == GxStream::Mode::Vertices) vertices(s, p + used, 0);
    // All input was used, so need describes the next item: a transform word, a vertex, or the
    // single opcode byte of a new command.
    s.need = s.mode == GxStream::Mode::XfWords ? 4 : s.mode == GxStream::Mode::Vertices ? m_vtxSize : 1;
    return used;
}

// Decodes the command whose opcode is p[0], so n must be at least 1. Returns the bytes taken, or 0
// when the command is incomplete or unknown. Operands are big-endian and start right after the
// opcode.
size_t GxDecoder::command(GxStream& s, const u8* p, size_t n) {
    u8 op = p[0];
    // Each length counts from the opcode. The check comes before any change to the decoder, so a
    // short command can be offered again from its first byte without being applied twice.
    auto need = [&](u32 len) {
        if (n >= len) return true;
        s.need = len;
        return false;
    };
    switch (op) {
    case CMD_NOP:
        return 1;
    case CMD_LOAD_CP:
        if (!need(LEN_CP)) return 0;
        load_cp(p[1], load_be_u32(p + 2), s);
        return LEN_CP;
    case CMD_LOAD_XF: {
        if (!need(LEN_XF_HEADER)) return 0;
        // The header stores the count minus one: 0 means one word and 0xFFFF means 65536, which no
        // longer fits 16 bits.
        s.xfRemaining = u32(load_be_u16(p + 1)) + 1;
        s.xfAddr = load_be_u16(p + 3);
        s.mode = GxStream::Mode::XfWords;
        // The entry is opened here with the start address only; feed() appends the words and
        // flush_xf_entry() journals it.
        if (m_journal) {
            m_xfEntry = GxJournalEntry{GXJ_XF};
            m_xfEntry.a = s.xfAddr;
            m_xfEntryOpen = true;
        }
        return LEN_XF_HEADER;
    }
    case CMD_LOAD_INDX_POS:
    case CMD_LOAD_INDX_NRM:
    case CMD_LOAD_INDX_TEX:
    case CMD_LOAD_INDX_LIGHT: {
        if (!need(LEN_INDX)) return 0;
        // One 16-bit word packs the count, again stored minus one, and the destination address.
        u16 w = load_be_u16(p + 3);
        load_xf_indexed(op, load_be_u16(p + 1), INDX_COUNT_M1.get(w) + 1, INDX_ADDR.get(w), s);
        return LEN_INDX;
    }
    case CMD_CALL_DL:
        if (!need(LEN_CALL_DL)) return 0;
        // The list is decoded to its end inside this call, before the outer stream moves past the
        // command. State set by the list is therefore in force for the next outer command.
        call_display_list(load_be_u32(p + 1), load_be_u32(p + 5), s);
        return LEN_CALL_DL;
    case CMD_INVAL_VTX:
        journal(GxJournalEntry{GXJ_INVAL_VTX});
        return 1;
    case CMD_LOAD_BP:
        if (!need(LEN_BP)) return 0;
        load_bp(p[1], load_be_u24(p + 2), s);
        return LEN_BP;
    default:
        // The whole range 0x80 to 0xBF is accepted as primitives here, and begin_primitive() gets
        // the full opcode to sort them out.
        if (op >= 0x80 && op < 0xC0) {
            if (!need(LEN_PRIM_HEADER)) return 0;
            begin_primitive(s, op, load_be_u16(p + 1));
            return LEN_PRIM_HEADER;
        }
        unknown(GX_UNKNOWN_OPCODE, op, s);
        // The length of an unknown command is not known, so the start of the next one cannot be
        // found and the stream is given up.
        s.mode = GxStream::Mode::Lost;
        return 0;
    }
}

// Decodes a buffer that must be complete in itself. It uses a stream of its own, so a truncated
// list cannot leave the caller's stream in the middle of a command, but it changes the same
// m_state.
void GxDecoder::decode_buffer(const u8* p, size_t n, u32 baseAddr) {
    GxStream s;
    s.displayList = true;
    s.baseAddr = baseAddr;
    // The old flag is saved and restored rather than cleared, so the value seen by the caller is
    // the same before and after.
    bool outer = m_inDisplayList;
    m_inDisplayList = true;
    size_t used = feed(s, p, n);
    // Truncation shows in two ways: bytes left over because a command was short, or all bytes used
    // while a payload is still due, as when the list ends right after a transform header. A lost
    // stream is left out because unknown() has reported it already.
    if (s.mode != GxStream::Mode::Lost && (used < n || s.mode != GxStream::Mode::Command)) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "display list 0x%08x (%zu bytes) ends inside the command at +0x%llx",
                      baseAddr, n, static_cast<unsigned long long>(s.commandStart));
        error(buf);
        // The words that did arrive are already in m_state, so they are journaled as a shorter
        // load.
        if (s.mode == GxStream::Mode::XfWords) flush_xf_entry();
        // m_vertices belongs to the decoder and would outlive the local stream, so the vertices of
        // the cut primitive are dropped.
        m_vertices.clear();
    }
    m_inDisplayList = outer;
}

// Validates a call and decodes the list in place. The call is journaled before the checks, so a
// refused one still shows up, followed by its error.
void GxDecoder::call_display_list(u32 addr, u32 size, const GxStream& s) {
    GxJournalEntry e{GXJ_CALL_DL};
    e.a = addr;
    e.b = size;
    e.c = (!s.displayList && m_nextCallIsApi) ? 1 : 0;
    // The mark applies to one call in the outer stream and is used up here even if that call is
    // refused below. Calls found inside a display list neither read nor clear it.
    if (!s.displayList) m_nextCallIsApi = false;
    journal(std::move(e));
    char buf[128];
    // Refusing nested calls also bounds the recursion through feed() and command(), since a list
    // that calls itself stops here.
    if (m_inDisplayList) {
        std::snprintf(buf, sizeof buf, "display list 0x%08x called from %s: display lists do not nest", addr,
                      where(s).c_str());
        error(buf);
        return;
    }
    // An empty list is valid and does nothing, so it raises no error.
    if (size == 0) return;
    if (size > kMaxDisplayList) {
        std::snprintf(buf, sizeof buf,
                      "display list 0x%08x of %u bytes called from %s is larger than %u bytes; skipped", addr,
                      size, where(s).c_str(), kMaxDisplayList);
        error(buf);
        return;
    }
    // The whole range has to be readable; a list is not decoded up to the point where memory ends.
    const u8* list = gx::mem::readable(addr, size);
    if (!list) {
        std::snprintf(buf, sizeof buf, "display list 0x%08x (%u bytes) called from %s is not readable", addr,
                      size, where(s).c_str());
        error(buf);
        return;
    }
    decode_buffer(list, size, addr);
}

// --- transform unit --------------------------------------------------------------------------------------

void GxDecoder::flush_xf_entry() {
    // Makes the call harmless when no entry was opened, which is the normal case without a
    // journal.
    if (!m_xfEntryOpen) return;
    m_xfEntryOpen = false;
    journal(std::move(m_xfEntry));
    // A moved-from entry has unspecified contents, so it is replaced with an empty one.
    m_xfEntry = GxJournalEntry{};
}

// Expands the six loaded parameters into a 4x4 matrix. For perspective, parameters 1 and 3 are
// multiplied by z and w becomes -z; for orthographic they are plain offsets and w is 1. The matrix
// is cleared first because a change of type moves these terms to another column and the old ones
// would remain.
static void rebuild_projection(GxProjection& pr) {
    const f32* p = pr.params;
    f32(*m)[4] = pr.matrix;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = 0.0f;
    m[0][0] = p[0];
    m[1][1] = p[2];
    m[2][2] = p[4];
    m[2][3] = p[5];
    if (pr.type == GX_PERSPECTIVE) {
        m[0][2] = p[1];
        m[1][2] = p[3];
        m[3][2] = -1.0f;
    } else {
        m[0][3] = p[1];
        m[1][3] = p[3];
        m[3][3] = 1.0f;
    }
}

// Unpacks with the first component in the top byte: 0x11223344 gives 0x11, 0x22, 0x33, 0x44.
static GxColor8 color_of(u32 w) {
    return GxColor8{static_cast<u8>(w >> 24), static_cast<u8>(w >> 16), static_cast<u8>(w >> 8),
                    static_cast<u8>(w)};
}

// Applies one word to one transform address. Both direct and indexed loads end here, so a range
// added to this chain works for both.
void GxDecoder::load_xf_word(u32 addr, u32 w, const GxStream& s) {
    GxPipelineState& st = m_state;
    // The same 32 bits read as a float. Branches for matrices, lights, viewport and projection use
    // f; the register fields and colors use w.
    f32 f = bits_f32(w);
    if (addr < GX_XF_MTX_BASE + GX_XF_MTX_WORDS) {
        // The address is the index itself, which relies on GX_XF_MTX_BASE being 0. The ranges
        // below subtract their base.
        st.mtxMem[addr] = f;
    } else if (addr >= GX_XF_NRM_BASE && addr < GX_XF_NRM_BASE + GX_XF_NRM_WORDS) {
        st.nrmMem[addr - GX_XF_NRM_BASE] = f;
    } else if (addr >= GX_XF_POST_BASE && addr < GX_XF_POST_BASE + GX_XF_POST_WORDS) {
        st.postMem[addr - GX_XF_POST_BASE] = f;
    } else if (addr >= GX_XF_LIGHT_BASE && addr < GX_XF_LIGHT_BASE + GX_MAX_LIGHTS * GX_XF_LIGHT_WORDS) {
        GxLight& l = st.lights[(addr - GX_XF_LIGHT_BASE) / GX_XF_LIGHT_WORDS];
        // The quotient picks the light and the remainder the word inside it. Words that match none
        // of the groups below are accepted without effect and are not reported as unknown.
        u32 k = (addr - GX_XF_LIGHT_BASE) % GX_XF_LIGHT_WORDS;
        if (k == LIGHT_COLOR)
            l.color = color_of(w);
        else if (k >= LIGHT_A && k < LIGHT_A + 3)
            l.a[k - LIGHT_A] = f;
        else if (k >= LIGHT_K && k < LIGHT_K + 3)
            l.k[k - LIGHT_K] = f;
        else if (k >= LIGHT_POS && k < LIGHT_POS + 3)
            l.pos[k - LIGHT_POS] = f;
        else if (k >= LIGHT_DIR && k < LIGHT_DIR + 3)
            l.dir[k - LIGHT_DIR] = f;
    } else if (addr == XF_NUM_CHANS) {
        // The two-bit field can hold 3, but there are only two channels, so 3 becomes 2.
        st.numChans = static_cast<u8>(std::min<u32>(w & 3, 2));
    } else if (addr >= XF_AMB0 && addr <= XF_MAT1) {
        GxColor8 c = color_of(w);
        if (addr == XF_AMB0)
            st.ambColor[0] = c;
        else if (addr == XF_AMB1)
            st.ambColor[1] = c;
        else if (addr == XF_MAT0)
            st.matColor[0] = c;
        else
            st.matColor[1] = c;
    } else if (addr >= XF_CHAN_CTRL && addr < XF_CHAN_CTRL + 4) {
        GxChannelCtrl& c = st.chan[addr - XF_CHAN_CTRL];
        c.lighting = CHAN_ENABLE.get(w) != 0;
        c.matSrc = static_cast<u8>(CHAN_MATSRC.get(w));
        c.ambSrc = static_cast<u8>(CHAN_AMBSRC.get(w));
        c.diffuseFn = static_cast<u8>(CHAN_DIFFFN.get(w));
        c.attnFn = static_cast<u8>(CHAN_ATTNFN.get(w));
        c.lightMask = static_cast<u8>(CHAN_LIGHTS.get(w));
    } else if (addr == XF_MTX_INDEX_A) {
        st.posMtxIdx = static_cast<u8>(MTXIDX_POS.get(w));
        // Register A carries the position matrix and coordinates 0 to 3, register B coordinates 4
        // to 7. The copies in texGen are refreshed at the end of the function.
        for (u32 n = 0; n < 4; ++n)
            st.texMtxIdx[n] = static_cast<u8>(MTXIDX_TEX_A(n).get(w));
    } else if (addr == XF_MTX_INDEX_B) {
        for (u32 n = 4; n < 8; ++n)
            st.texMtxIdx[n] = static_cast<u8>(MTXIDX_TEX_B(n).get(w));
    } else if (addr >= XF_VIEWPORT && addr < XF_VIEWPORT + 6) {
        f32* v[6] = {&st.viewport.left,   &st.viewport.top,   &st.viewport.width,
                     &st.viewport.height, &st.viewport.nearZ, &st.viewport.farZ};
        *v[addr - XF_VIEWPORT] = f;
    } else if (addr >= XF_PROJECTION && addr < XF_PROJECTION + 6) {
        st.projection.params[addr - XF_PROJECTION] = f;
        // Rebuilt after each word, so the matrix always follows the parameters loaded so far; it
        // is a mix of old and new until the last of them has arrived.
        rebuild_projection(st.projection);
    } else if (addr == XF_PROJECTION_TYPE) {
        st.projection.type = (w & 1) ? GX_ORTHOGRAPHIC : GX_PERSPECTIVE;
        // The type decides where parameters 1 and 3 go, so the matrix must be rebuilt even though
        // no parameter changed.
        rebuild_projection(st.projection);
    } else if (addr == XF_NUM_TEXGENS) {
        // The four-bit field reaches 15; the clamp keeps the count within the eight coordinates
        // that have registers.
        st.numTexGens = static_cast<u8>(std::min<u32>(w & 15, 8));
    } else if (addr >= XF_TEXGEN && addr < XF_TEXGEN + 8) {
        GxTexGen& g = st.texGen[addr - XF_TEXGEN];
        g.type = static_cast<u8>(TEXGEN_TYPE.get(w));
        g.src = static_cast<u8>(TEXGEN_SRC.get(w));
        g.bumpSource = static_cast<u8>(TEXGEN_BUMP_SRC.get(w));
        g.bumpLight = static_cast<u8>(TEXGEN_BUMP_LIGHT.get(w));
    } else if (addr >= XF_TEXGEN_POST && addr < XF_TEXGEN_POST + 8) {
        GxTexGen& g = st.texGen[addr - XF_TEXGEN_POST];
        g.postMtx = static_cast<u8>(POST_MTX.get(w));
        g.normalize = POST_NORMALIZE.get(w) != 0;
    } else {
        unknown(GX_UNKNOWN_XF, addr, s);
    }
    // This and the block below keep texGen[n].mtx equal to texMtxIdx[n] whichever register is
    // written last, so the order of the two loads does not matter.
    if (addr >= XF_TEXGEN && addr < XF_TEXGEN + 8) {
        // The current texture matrix of a coordinate lives in the matrix-index registers.
        GxTexGen& g = st.texGen[addr - XF_TEXGEN];
        g.mtx = st.texMtxIdx[addr - XF_TEXGEN];
    }
    if (addr == XF_MTX_INDEX_A || addr == XF_MTX_INDEX_B)
        for (u32 n = 0; n < 8; ++n)
            st.texGen[n].mtx = st.texMtxIdx[n];
}

// Loads count words from an element of one of four arrays. The four opcodes are 8 apart, so the
// division gives 0 to 3 and the array number 12 to 15. Base and stride come from load_cp() and
// must be set before.
void GxDecoder::load_xf_indexed(u8 op, u16 index, u32 count, u32 addr, const GxStream& s) {
    // The four matrix/light arrays follow the twelve vertex arrays.
    u32 array = 12 + (op - CMD_LOAD_INDX_POS) / 8;
    u32 base = m_state.arrayBase[array];
    u32 stride = m_state.arrayStride[array];
    // Computed in 64 bits so that an element past the top of the address space is caught instead
    // of wrapping: 0xFFFFFFF0 plus 2 * 16 is 0x100000010 and is refused by the check below.
    u64 at = u64(base) + u64(index) * stride;
    GxJournalEntry e{GXJ_XF};
    e.a = addr;
    e.b = index;
    e.c = op;
    const u8* src = at <= 0xFFFFFFFFu ? gx::mem::readable(static_cast<u32>(at), count * 4) : nullptr;
    if (!src) {
        char buf[128];
        std::snprintf(buf, sizeof buf,
                      "indexed transform load at %s: element %u of array %u (0x%08x) is not readable",
                      where(s).c_str(), index, array, base);
        error(buf);
        // Nothing has been loaded at this point, and the journal gets the error without a
        // transform entry.
        return;
    }
    for (u32 i = 0; i < count; ++i) {
        u32 w = load_be_u32(src + 4 * i);
        // Wraps at 16 bits like the direct load in feed().
        load_xf_word((addr + i) & 0xFFFF, w, s);
        e.words.push_back(w);
    }
    journal(std::move(e));
}

// --- vertex loader registers --------------------------------------------------------------------------

void GxDecoder::load_cp(u8 reg, u32 v, const GxStream& s) {
    // Sets the vertex layout and array registers. Values are stored as they come; an array base is
    // checked for readability only when something is fetched through it.
    GxPipelineState& st = m_state;
    bool known = true;
    // There are 8 vertex formats with 12 attributes each, hence 96 registers. Register 27 is
    // format 27 / 12 = 2, attribute 27 % 12 = 3 after the position. Indexing with reg alone relies
    // on CP_VAT_BASE being 0.
    if (reg < CP_VAT_BASE + 96) {
        GxAttrFmt& f = st.vtxFmt[reg / 12].attr[GX_VA_POS + reg % 12];
        f.cnt = static_cast<u8>(VAT_CNT.get(v));
        f.type = static_cast<u8>(VAT_TYPE.get(v));
        f.frac = static_cast<u8>(VAT_FRAC.get(v));
    } else if (reg == CP_VCD_LO) {
        // A matrix index is either in the vertex or absent, so its field selects just between
        // direct and none.
        for (u32 a = GX_VA_PNMTXIDX; a <= GX_VA_TEX7MTXIDX; ++a)
            st.vcd[a] = VCD_MTXIDX(a).get(v) ? GX_DIRECT : GX_NONE;
        st.vcd[GX_VA_POS] = static_cast<u8>(VCD_POS.get(v));
        st.vcd[GX_VA_NRM] = static_cast<u8>(VCD_NRM.get(v));
        // One field describes both normal forms, so the two entries are kept equal.
        st.vcd[GX_VA_NBT] = st.vcd[GX_VA_NRM];
        st.vcd[GX_VA_CLR0] = static_cast<u8>(VCD_CLR0.get(v));
        st.vcd[GX_VA_CLR1] = static_cast<u8>(VCD_CLR1.get(v));
    } else if (reg == CP_VCD_HI) {
        for (u32 n = 0; n < 8; ++n)
            st.vcd[GX_VA_TEX0 + n] = static_cast<u8>(VCD_TEX(n).get(v));
    } else if (reg >= CP_ARRAY_BASE && reg < CP_ARRAY_BASE + 16) {
        st.arrayBase[reg - CP_ARRAY_BASE] = v;
    } else if (reg >= CP_ARRAY_STRIDE && reg < CP_ARRAY_STRIDE + 16) {
        st.arrayStride[reg - CP_ARRAY_STRIDE] = static_cast<u8>(v);
    } else {
        known = false;
        unknown(GX_UNKNOWN_CP, reg, s);
    }
    // An unknown register has its own journal entry from unknown() and gets no second one here.
    if (known && m_journal) {
        GxJournalEntry e{GXJ_CP};
        e.a = reg;
        e.b = v;
        m_journal->add(std::move(e));
    }
}

// --- pixel, texture and copy registers ---------------------------------------------------------------

static u8 id4(u32 v, u8 none) {
    // Turns the "none" value of a register field into the null id that the state uses for that
    // kind of object, which differs between coordinates, maps and channels.
    return v == NONE4 ? none : static_cast<u8>(v);
}

// Applies one 24-bit register write. Cases that break, and the range branches, end in a plain
// register entry in the journal. Cases that return either journal an entry of their own or only
// latch a value for a later command, so a new case has to pick the matching exit.
void GxDecoder::load_bp(u8 reg, u32 v, const GxStream& s) {
    GxPipelineState& st = m_state;
    bool journaled = true; // as a plain register entry
    if (reg >= BP_TEX_BASE) {
        // Each map has four registers: offset 14 is map 14 / 4 = 3, register 14 % 4 = 2.
        u32 map = (reg - BP_TEX_BASE) / 4;
        switch ((reg - BP_TEX_BASE) % 4) {
        case TEX_MODE0:
            // Mode and image registers are only latched. The map in m_state changes when the
            // address register is written, so the address has to come last.
            m_texMode0[map] = v;
            break;
        case TEX_MODE1:
            m_texMode1[map] = v;
            break;
        case TEX_IMAGE:
            m_texImage[map] = v;
            break;
        case TEX_ADDR:
            // The upper address bits come from an earlier BP_ADDR_HI write. That latch is shared
            // by textures, palettes and copies and keeps its value until it is written again.
            texture_load(map, (m_addrHi << 16) | ADDR_LO.get(v));
            break;
        }
        return;
    }
    if (reg >= BP_TEV_ORDER && reg < BP_TEV_ORDER + 16) {
        GxTevStage& t = st.tev[reg - BP_TEV_ORDER];
        t.texCoord = id4(ORDER_COORD.get(v), GX_TEXCOORD_NULL);
        t.texMap = id4(ORDER_MAP.get(v), GX_TEXMAP_NULL);
        // Uses the map id set on the line above, so the order matters: a stage with no map counts
        // as disabled whatever its enable bit says.
        t.texEnable = ORDER_ENABLE.get(v) != 0 && t.texMap != GX_TEXMAP_NULL;
        t.channel = id4(ORDER_CHAN.get(v), GX_COLOR_NULL);
    } else if (reg >= BP_TEV_COLOR_IN && reg < BP_TEV_COLOR_IN + 16) {
        for (u32 i = 0; i < 4; ++i)
            st.tev[reg - BP_TEV_COLOR_IN].colorIn[i] = static_cast<u8>(CIN(i).get(v));
    } else if (reg >= BP_TEV_COLOR_OP && reg < BP_TEV_COLOR_OP + 16) {
        GxTevStage& t = st.tev[reg - BP_TEV_COLOR_OP];
        t.colorOp = static_cast<u8>(OP_OP.get(v));
        t.colorBias = static_cast<u8>(OP_BIAS.get(v));
        t.colorScale = static_cast<u8>(OP_SCALE.get(v));
        t.colorClamp = OP_CLAMP.get(v) != 0;
        t.colorOut = static_cast<u8>(OP_OUT.get(v));
    } else if (reg >= BP_TEV_ALPHA_IN && reg < BP_TEV_ALPHA_IN + 16) {
        for (u32 i = 0; i < 4; ++i)
            st.tev[reg - BP_TEV_ALPHA_IN].alphaIn[i] = static_cast<u8>(AIN(i).get(v));
    } else if (reg >= BP_TEV_ALPHA_OP && reg < BP_TEV_ALPHA_OP + 16) {
        GxTevStage& t = st.tev[reg - BP_TEV_ALPHA_OP];
        t.alphaOp = static_cast<u8>(OP_OP.get(v));
        t.alphaBias = static_cast<u8>(OP_BIAS.get(v));
        t.alphaScale = static_cast<u8>(OP_SCALE.get(v));
        t.alphaClamp = OP_CLAMP.get(v) != 0;
        t.alphaOut = static_cast<u8>(OP_OUT.get(v));
    } else if (reg >= BP_TEV_KSEL && reg < BP_TEV_KSEL + 16) {
        st.tev[reg - BP_TEV_KSEL].kColorSel = static_cast<u8>(KSEL_C.get(v));
        st.tev[reg - BP_TEV_KSEL].kAlphaSel = static_cast<u8>(KSEL_A.get(v));
    } else if (reg >= BP_TEV_SWAP && reg < BP_TEV_SWAP + 16) {
        st.tev[reg - BP_TEV_SWAP].rasSwap = static_cast<u8>(SWAP_RAS.get(v));
        st.tev[reg - BP_TEV_SWAP].texSwap = static_cast<u8>(SWAP_TEX.get(v));
    } else if (reg >= BP_TEV_IND && reg < BP_TEV_IND + 16) {
        GxTevIndirect& i = st.tev[reg - BP_TEV_IND].ind;
        i.indStage = static_cast<u8>(TIND_STAGE.get(v));
        i.format = static_cast<u8>(TIND_FORMAT.get(v));
        i.biasSel = static_cast<u8>(TIND_BIAS.get(v));
        i.alphaSel = static_cast<u8>(TIND_ALPHA.get(v));
        i.mtxSel = static_cast<u8>(TIND_MTX.get(v));
        i.wrapS = static_cast<u8>(TIND_WRAPS.get(v));
        i.wrapT = static_cast<u8>(TIND_WRAPT.get(v));
        i.addPrev = TIND_ADDPREV.get(v) != 0;
        i.utcLod = TIND_UTCLOD.get(v) != 0;
    } else if (reg >= BP_TEV_REG_RA && reg < BP_TEV_REG_RA + 4) {
        // A color takes two registers, red with alpha and blue with green. These components are
        // signed, hence gets(), while the constant colors below are unsigned bytes.
        st.tevReg[reg - BP_TEV_REG_RA].r = static_cast<s16>(REG_LO.gets(v));
        st.tevReg[reg - BP_TEV_REG_RA].a = static_cast<s16>(REG_HI.gets(v));
    } else if (reg >= BP_TEV_REG_BG && reg < BP_TEV_REG_BG + 4) {
        st.tevReg[reg - BP_TEV_REG_BG].b = static_cast<s16>(REG_LO.gets(v));
        st.tevReg[reg - BP_TEV_REG_BG].g = static_cast<s16>(REG_HI.gets(v));
    } else if (reg >= BP_KCOLOR_RA && reg < BP_KCOLOR_RA + 4) {
        st.kColor[reg - BP_KCOLOR_RA].r = static_cast<u8>(K_LO.get(v));
        st.kColor[reg - BP_KCOLOR_RA].a = static_cast<u8>(K_HI.get(v));
    } else if (reg >= BP_KCOLOR_BG && reg < BP_KCOLOR_BG + 4) {
        st.kColor[reg - BP_KCOLOR_BG].b = static_cast<u8>(K_LO.get(v));
        st.kColor[reg - BP_KCOLOR_BG].g = static_cast<u8>(K_HI.get(v));
    } else if (reg >= BP_IND_ORDER && reg < BP_IND_ORDER + 4) {
        st.indStage[reg - BP_IND_ORDER].texCoord = static_cast<u8>(IND_COORD.get(v));
        st.indStage[reg - BP_IND_ORDER].texMap = static_cast<u8>(IND_MAP.get(v));
    } else if (reg >= BP_IND_SCALE && reg < BP_IND_SCALE + 4) {
        st.indStage[reg - BP_IND_SCALE].scaleS = static_cast<u8>(IND_SCALE_S.get(v));
        st.indStage[reg - BP_IND_SCALE].scaleT = static_cast<u8>(IND_SCALE_T.get(v));
    } else if (reg >= BP_IND_MTX && reg < BP_IND_MTX + 9) {
        // Nine registers hold three matrices, one column each: offset 5 is matrix 1, column 2.
        GxIndMtx& m = st.indMtx[(reg - BP_IND_MTX) / 3];
        u32 col = (reg - BP_IND_MTX) % 3;
        // Signed fixed point with 10 fraction bits: 512 becomes 0.5.
        m.m[0][col] = static_cast<f32>(INDMTX_M0.gets(v)) / 1024.0f;
        m.m[1][col] = static_cast<f32>(INDMTX_M1.gets(v)) / 1024.0f;
        // The six-bit exponent is spread over the three columns, two bits each, and stored minus
        // 17. It is rebuilt, two bits are replaced, and the bias is removed again. With scaleExp
        // 1, e is 18 (010010); writing 3 for column 0 gives 19 (010011), so scaleExp becomes 2.
        // The value is final only after all three columns.
        u32 e = static_cast<u32>(m.scaleExp + 17) & 63;
        e = (e & ~(3u << (2 * col))) | (INDMTX_EXP.get(v) << (2 * col));
        m.scaleExp = static_cast<s8>(static_cast<s32>(e) - 17);
    } else if (reg >= BP_SWAP_TABLE && reg < BP_SWAP_TABLE + 4) {
        GxSwapTable& t = st.swapTable[reg - BP_SWAP_TABLE];
        t.r = static_cast<u8>(SWAP_CH(0).get(v));
        t.g = static_cast<u8>(SWAP_CH(1).get(v));
        t.b = static_cast<u8>(SWAP_CH(2).get(v));
        t.a = static_cast<u8>(SWAP_CH(3).get(v));
    } else if (reg >= BP_FOG_PARAM && reg < BP_FOG_PARAM + 8) {
        u32 k = (reg - BP_FOG_PARAM) / 2;
        bool hi = ((reg - BP_FOG_PARAM) % 2) == 0;
        // Each float arrives as two 16-bit halves, with the high half in the even register. For
        // 1.0, which is 0x3F800000, those are 0x3F80 and 0x0000. m_fogBits keeps the other half,
        // so either may come first.
        m_fogBits[k] = hi ? ((m_fogBits[k] & 0xFFFF) | ((v & 0xFFFF) << 16))
                          : ((m_fogBits[k] & 0xFFFF0000) | (v & 0xFFFF));
        f32* p[4] = {&st.fog.startZ, &st.fog.endZ, &st.fog.nearZ, &st.fog.farZ};
        *p[k] = bits_f32(m_fogBits[k]);
    } else if (reg >= BP_FOG_RANGE_K && reg < BP_FOG_RANGE_K + 5) {
        u32 i = reg - BP_FOG_RANGE_K;
        st.fog.rangeTable[2 * i] = static_cast<u16>(XY_X.get(v));
        st.fog.rangeTable[2 * i + 1] = static_cast<u16>(XY_Y.get(v));
    } else if (reg >= BP_SAMPLE_PATTERN && reg < BP_SAMPLE_PATTERN + 4) {
        u32 k = reg - BP_SAMPLE_PATTERN;
        for (u32 j = 0; j < 3; ++j) {
            // Each register holds three points, one per byte with the first coordinate in the low
            // four bits. 0x654321 gives (1,2), (3,4), (5,6); register 1 fills points 3 to 5.
            st.copy.samplePattern[3 * k + j][0] = static_cast<u8>((v >> (8 * j)) & 15);
            st.copy.samplePattern[3 * k + j][1] = static_cast<u8>((v >> (8 * j + 4)) & 15);
        }
    } else {
        switch (reg) {
        case BP_NUM_TEV:
            // Stored minus one, so at least one stage is always active.
            st.numTevStages = static_cast<u8>(NUM_TEV_M1.get(v) + 1);
            break;
        case BP_NUM_IND:
            // The three-bit field reaches 7, but only four indirect stages have registers.
            st.numIndStages = static_cast<u8>(std::min<u32>(v & 7, 4));
            break;
        case BP_CULL:
            st.cullMode = static_cast<u8>(v & 3);
            break;
        case BP_SCISSOR_TL:
            st.scissor.left = static_cast<u16>(XY_X.get(v));
            st.scissor.top = static_cast<u16>(XY_Y.get(v));
            break;
        case BP_SCISSOR_BR: {
            u32 r = XY_X.get(v), b = XY_Y.get(v);
            // The state keeps a size, not a corner, computed from the current left and top, so the
            // top-left register must be written first. Left 100 and right 740 give 640; a corner
            // that does not lie beyond the origin gives 0 instead of wrapping.
            st.scissor.width = static_cast<u16>(r > st.scissor.left ? r - st.scissor.left : 0);
            st.scissor.height = static_cast<u16>(b > st.scissor.top ? b - st.scissor.top : 0);
            break;
        }
        case BP_ALPHA_COMPARE:
            st.alphaCompare =
                GxAlphaCompare{static_cast<u8>(AC_COMP0.get(v)), static_cast<u8>(AC_REF0.get(v)),
                               static_cast<u8>(AC_OP.get(v)), static_cast<u8>(AC_COMP1.get(v)),
                               static_cast<u8>(AC_REF1.get(v))};
            break;
        case BP_BLEND:
            st.blend = GxBlend{static_cast<u8>(BLEND_MODE.get(v)), static_cast<u8>(BLEND_SRC.get(v)),
                               static_cast<u8>(BLEND_DST.get(v)), static_cast<u8>(BLEND_LOGIC.get(v))};
            break;
        case BP_COLOR_UPDATE:
            st.colorUpdate = (v & 1) != 0;
            break;
        case BP_ALPHA_UPDATE:
            st.alphaUpdate = (v & 1) != 0;
            break;
        case BP_DITHER:
            st.dither = (v & 1) != 0;
            break;
        case BP_ZMODE:
            st.zMode = GxZMode{Z_ENABLE.get(v) != 0, static_cast<u8>(Z_FUNC.get(v)), Z_UPDATE.get(v) != 0};
            break;
        case BP_ZCOMPLOC:
            st.zCompBeforeTex = (v & 1) != 0;
            break;
        case BP_PIXEL_FMT:
            st.pixelFmt = static_cast<u8>(PIX_FMT.get(v));
            st.zFmt = static_cast<u8>(PIX_ZFMT.get(v));
            break;
        case BP_TEX_INVALIDATE:
            if (m_executor) m_executor->invalidateTextureCache();
            break;
        case BP_PIXMODE_SYNC:
            if (m_executor) m_executor->pixModeSync();
            break;
        case BP_DRAW_SYNC: {
            GxJournalEntry e{GXJ_TOKEN};
            e.a = v & 0xFFFF;
            journal(std::move(e));
            // The journal entry is added before the callback, so anything the callback causes to
            // be journaled comes after it.
            if (m_events) m_events->token(static_cast<u16>(v));
            return;
        }
        case BP_DRAW_DONE:
            journal(GxJournalEntry{GXJ_DRAW_DONE});
            if (m_events) m_events->drawDone();
            return;
        case BP_ADDR_HI:
            // Not journaled on its own: the texture, palette and copy entries hold the full
            // address.
            m_addrHi = v & 0xFFFF;
            return;
        case BP_FOG_TYPE:
            st.fog.type = static_cast<u8>(v & 15);
            break;
        case BP_FOG_COLOR:
            // The register has only three components; alpha is filled in as opaque.
            st.fog.color =
                GxColor8{static_cast<u8>(v >> 16), static_cast<u8>(v >> 8), static_cast<u8>(v), 255};
            break;
        case BP_FOG_RANGE:
            st.fog.rangeAdjust = FOGR_ENABLE.get(v) != 0;
            st.fog.rangeCenter = static_cast<u16>(FOGR_CENTER.get(v));
            break;
        case BP_LOAD_TLUT:
            // Kept until the address write below triggers the load, so this register has to be
            // written first.
            m_tlutLoad = v;
            return;
        case BP_LOAD_TLUT_ADDR:
            tlut_load((m_addrHi << 16) | ADDR_LO.get(v));
            return;
        case BP_DISP_SRC_TL:
            st.copy.dispSrcLeft = static_cast<u16>(XY_X.get(v));
            st.copy.dispSrcTop = static_cast<u16>(XY_Y.get(v));
            break;
        case BP_DISP_SRC_WH:
            st.copy.dispSrcWidth = static_cast<u16>(XY_X.get(v));
            st.copy.dispSrcHeight = static_cast<u16>(XY_Y.get(v));
            // The line count depends on both source height and vertical scale, so both registers
            // recompute it and may be written in either order.
            st.copy.xfbLines = static_cast<u16>(gx::xfb_lines(st.copy.dispSrcHeight, st.copy.yScale));
            break;
        case BP_DISP_DST:
            st.copy.dispDstWidth = static_cast<u16>(v & 0xFFF);
            break;
        case BP_DISP_YSCALE:
            st.copy.yScale = static_cast<u16>(v & 0x3FF);
            st.copy.xfbLines = static_cast<u16>(gx::xfb_lines(st.copy.dispSrcHeight, st.copy.yScale));
            break;
        case BP_TEX_SRC_TL:
            st.copy.texSrcLeft = static_cast<u16>(XY_X.get(v));
            st.copy.texSrcTop = static_cast<u16>(XY_Y.get(v));
            break;
        case BP_TEX_SRC_WH:
            st.copy.texSrcWidth = static_cast<u16>(XY_X.get(v));
            st.copy.texSrcHeight = static_cast<u16>(XY_Y.get(v));
            break;
        case BP_TEX_DST_WH:
            st.copy.texDstWidth = static_cast<u16>(XY_X.get(v));
            st.copy.texDstHeight = static_cast<u16>(XY_Y.get(v));
            break;
        case BP_TEX_DST_FMT:
            st.copy.texFormat = static_cast<u8>(TEXDST_FMT.get(v));
            st.copy.texMipmap = TEXDST_MIP.get(v) != 0;
            break;
        case BP_CLEAR_AR:
            st.copy.clearColor.a = static_cast<u8>(v);
            st.copy.clearColor.r = static_cast<u8>(v >> 8);
            break;
        case BP_CLEAR_GB:
            st.copy.clearColor.g = static_cast<u8>(v);
            st.copy.clearColor.b = static_cast<u8>(v >> 8);
            break;
        case BP_CLEAR_Z:
            st.copy.clearZ = v & 0xFFFFFF;
            break;
        case BP_COPY_FILTER0:
            st.copy.aa = CF_AA.get(v) != 0;
            st.copy.vfilterEnable = CF_VF.get(v) != 0;
            for (u32 i = 0; i < 3; ++i)
                st.copy.vfilter[i] = static_cast<u8>(CF0_COEF(i).get(v));
            break;
        case BP_COPY_FILTER1:
            // The seven filter coefficients are split over two registers, and CF1_COEF takes the
            // overall index 3 to 6, not one that restarts at 0.
            for (u32 i = 3; i < 7; ++i)
                st.copy.vfilter[i] = static_cast<u8>(CF1_COEF(i).get(v));
            break;
        case BP_COPY_GAMMA:
            st.copy.gamma = static_cast<u8>(v & 3);
            break;
        case BP_COPY_CLAMP:
            st.copy.clamp = static_cast<u8>(v & 3);
            break;
        case BP_COPY_EXEC:
            // The copy uses the settings in m_state.copy as they are now, so the source, size,
            // format and clear registers must all be written before this one.
            copy(v);
            return;
        default:
            journaled = false;
            unknown(GX_UNKNOWN_BP, reg, s);
            break;
        }
    }
    if (journaled && m_journal) {
        GxJournalEntry e{GXJ_BP};
        e.a = reg;
        e.b = v;
        m_journal->add(std::move(e));
    }
}

// Builds the state of a map from its latched registers and the given address. The map is marked as
// loaded even when the format or address is bad; in that case image is null, so users of the map
// have to check the pointer.
void GxDecoder::texture_load(u32 map, u32 addr) {
    GxTexMap& t = m_state.texMap[map];
    u32 m0 = m_texMode0[map], m1 = m_texMode1[map], img = m_texImage[map];
    t.loaded = true;
    t.imageAddr = addr;
    t.width = static_cast<u16>(TIMG_WIDTH_M1.get(img) + 1);
    t.height = static_cast<u16>(TIMG_HEIGHT_M1.get(img) + 1);
    t.format = static_cast<u8>(TIMG_FORMAT.get(img));
    t.wrapS = static_cast<u8>(TM0_WRAPS.get(m0));
    t.wrapT = static_cast<u8>(TM0_WRAPT.get(m0));
    t.magFilter = static_cast<u8>(TM0_MAG.get(m0));
    t.minFilter = static_cast<u8>(TM0_MIN.get(m0));
    t.edgeLod = TM0_EDGELOD.get(m0) != 0;
    t.biasClamp = TM0_BIASCLAMP.get(m0) != 0;
    t.maxAniso = static_cast<u8>(TM0_ANISO.get(m0));
    // Signed, in steps of 1/32: -16 becomes -0.5. The lod limits below are unsigned in steps of
    // 1/16, so 40 becomes 2.5.
    t.lodBias = static_cast<f32>(TM0_BIAS.gets(m0)) / 32.0f;
    t.minLod = static_cast<f32>(TM1_MINLOD.get(m1)) / 16.0f;
    t.maxLod = static_cast<f32>(TM1_MAXLOD.get(m1)) / 16.0f;
    t.tlut = static_cast<u8>(TM1_TLUT.get(m1));
    t.mipmap = TM1_MIPMAP.get(m1) != 0;
    u32 levels = 1;
    if (t.mipmap) {
        // Rounds the limit up, then adds one for level 0. A raw limit of 40 is 2.5, which blends
        // into level 3: (40 + 15) / 16 + 1 = 4 levels. The next line caps this at the full chain,
        // so the size check does not demand memory for levels that cannot exist.
        u32 reach = (TM1_MAXLOD.get(m1) + 15) / 16 + 1; // the highest level the lod range reaches
        levels = std::min(reach, gx::tex_full_levels(t.width, t.height));
    }
    t.imageBytes = gx::tex_size(t.width, t.height, t.format, levels);
    // Zero bytes means the format has no layout, and the memory lookup is skipped. t.image keeps
    // the pointer returned here, whereas tlut_load() copies its data.
    t.image = t.imageBytes ? gx::mem::readable(addr, t.imageBytes) : nullptr;
    char buf[128];
    if (t.imageBytes == 0) {
        std::snprintf(buf, sizeof buf, "texture map %u: format %u has no texel layout", map, t.format);
        error(buf);
    } else if (!t.image) {
        std::snprintf(buf, sizeof buf, "texture map %u: image 0x%08x (%u bytes) is not readable", map, addr,
                      t.imageBytes);
        error(buf);
    }
    if (m_journal) {
        GxJournalEntry e{GXJ_TEX_LOAD};
        e.a = map;
        e.b = addr;
        // The raw registers go into the entry because their own writes were not journaled.
        e.words = {m0, m1, img};
        m_journal->add(std::move(e));
    }
}

// Loads a palette described by m_tlutLoad. The journal entry comes first, so a refused load is
// recorded too, and a failure leaves the slot's earlier palette in place.
void GxDecoder::tlut_load(u32 addr) {
    u32 slot = TLUT_SLOT.get(m_tlutLoad);
    u32 entries = TLUT_COUNT_M1.get(m_tlutLoad) + 1;
    if (m_journal) {
        GxJournalEntry e{GXJ_TLUT_LOAD};
        e.a = slot;
        e.b = addr;
        e.c = m_tlutLoad;
        m_journal->add(std::move(e));
    }
    char buf[128];
    // Must come before the slot is used as an index, since the field can hold numbers beyond the
    // table.
    if (slot >= GX_MAX_TLUT) {
        std::snprintf(buf, sizeof buf, "palette load into slot %u: there are %u slots", slot,
                      unsigned(GX_MAX_TLUT));
        error(buf);
        return;
    }
    // Entries take two bytes each: 256 entries need 512 readable bytes.
    const u8* src = gx::mem::readable(addr, entries * 2);
    if (!src) {
        std::snprintf(buf, sizeof buf, "palette 0x%08x (%u entries) for slot %u is not readable", addr,
                      entries, slot);
        error(buf);
        return;
    }
    GxTlut& t = m_state.tlut[slot];
    t.loaded = true;
    t.format = static_cast<u8>(TLUT_FMT.get(m_tlutLoad));
    t.entries = static_cast<u16>(entries);
    t.sourceAddr = addr;
    // A new block is allocated for each load instead of overwriting the old one, so anyone still
    // holding the previous pointer keeps the previous palette.
    t.data = std::make_shared<const std::vector<u8>>(src, src + entries * 2);
}

// Works out the destination and its size, checks that the range is writable and hands the job to
// the executor. The clear flag travels only in that request, so a refused copy does not clear
// anything either.
void GxDecoder::copy(u32 v) {
    const GxCopySettings& c = m_state.copy;
    u32 dest = (m_addrHi << 16) | COPY_ADDR_LO.get(v);
    bool tex = COPY_TEX.get(v) != 0;
    bool clear = COPY_CLEAR.get(v) != 0;
    // A texture copy writes a single level in the chosen format. A display copy writes two bytes
    // per pixel: width 640 and 480 lines give 614400 bytes.
    u32 bytes = tex ? gx::tex_size(c.texDstWidth, c.texDstHeight, c.texFormat, 1)
                    : u32(c.dispDstWidth) * c.xfbLines * 2;
    if (m_journal) {
        GxJournalEntry e{tex ? GXJ_COPY_TEX : GXJ_COPY_DISP};
        e.a = dest;
        e.b = clear;
        e.c = bytes;
        m_journal->add(std::move(e));
    }
    char buf[128];
    // A size of zero skips the lookup and is reported separately below, so the two failures get
    // different messages.
    u8* out = bytes ? gx::mem::writable(dest, bytes) : nullptr;
    if (bytes == 0) {
        std::snprintf(buf, sizeof buf, "%s copy to 0x%08x writes nothing (empty size or no texel layout)",
                      tex ? "texture" : "display", dest);
        error(buf);
    } else if (!out) {
        std::snprintf(buf, sizeof buf, "%s copy destination 0x%08x (%u bytes) is not writable",
                      tex ? "texture" : "display", dest, bytes);
        error(buf);
    } else if (m_executor) {
        GxCopyRequest r{dest, out, bytes, clear};
        if (tex)
            m_executor->copyTexture(m_state, r);
        else
            m_executor->copyDisplay(m_state, r);
    }
    // A display copy closes the journal's frame even when it was refused. This comes last so that
    // the copy entry and its errors belong to the frame they end.
    if (!tex && m_journal) m_journal->end_frame();
}
