// The journal's records and their text form.

#include "platform/gx/journal.h"

#include "platform/gx/gx_internal.h"
#include "platform/gx/gx_regs.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <mutex>

using namespace gxreg;

namespace {

// Appends one formatted piece to a line being built. The attribute names argument 2 as the printf
// format and argument 3 as the first value, so the compiler checks each call's arguments against
// its format string.
void appendf(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, const char* fmt, ...) {
    // One call adds at most 511 characters. vsnprintf returns the length the full text would have
    // had, not the length it wrote, so the append below clamps it: a 600-character result adds
    // 511. A negative return, meaning a formatting error, adds nothing.
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n > 0) out.append(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

// Looks a raw field value up in a name table and yields "?" when the value is past the end or the
// slot is null, so an odd register value still prints instead of reading outside the table.
const char* name_of(const char* const* names, u32 count, u32 v) {
    return v < count && names[v] ? names[v] : "?";
}
// Takes the entry count from sizeof, so it works only on a real array that is visible here. A
// pointer or a decayed function parameter would give a wrong count.
#define NAME(table, v) name_of(table, sizeof(table) / sizeof(table[0]), (v))

// The tables below are indexed by raw field or enum values, so the order of the names is part of
// their meaning. An entry may be renamed but not moved, and a gap needs a filler such as "op2" to
// keep later names in place.
const char* const kAttrType[] = {"none", "direct", "index8", "index16"};
const char* const kCompType[] = {"u8", "s8", "u16", "s16", "f32"};
const char* const kColorType[] = {"rgb565", "rgb8", "rgbx8", "rgba4", "rgba6", "rgba8"};
// describe_cp indexes this table directly by attribute number, with no "?" fallback, so it must
// stay complete from the matrix indices up to tex7.
const char* const kAttrName[] = {"pnmtx",   "tex0mtx", "tex1mtx", "tex2mtx", "tex3mtx", "tex4mtx", "tex5mtx",
                                 "tex6mtx", "tex7mtx", "pos",     "nrm",     "clr0",    "clr1",    "tex0",
                                 "tex1",    "tex2",    "tex3",    "tex4",    "tex5",    "tex6",    "tex7"};
// Sixteen names, matching the sixteen base registers and sixteen stride registers that describe_cp
// accepts. It is read without a bounds check there.
const char* const kArrayName[] = {"pos",  "nrm",  "clr0", "clr1", "tex0",   "tex1",   "tex2",   "tex3",
                                  "tex4", "tex5", "tex6", "tex7", "posmtx", "nrmmtx", "texmtx", "light"};
const char* const kCompare[] = {"never", "less", "equal", "lequal", "greater", "nequal", "gequal", "always"};
const char* const kAlphaOp[] = {"and", "or", "xor", "xnor"};
const char* const kBlendMode[] = {"none", "blend", "logic", "subtract", "max"};
const char* const kBlendFactor[] = {"zero",     "one",         "srcclr",   "invsrcclr",
                                    "srcalpha", "invsrcalpha", "dstalpha", "invdstalpha"};
const char* const kLogicOp[] = {"clear", "and",   "revand", "copy",  "invand",  "noop",  "xor",  "or",
                                "nor",   "equiv", "inv",    "revor", "invcopy", "invor", "nand", "set"};
const char* const kCull[] = {"none", "front", "back", "all"};
// Read directly by the colour input fields in describe_bp, not through NAME, so it needs an entry
// for every value such a field can hold. The same goes for kAlphaArg and kChanSel.
const char* const kColorArg[] = {"cprev", "aprev", "c0",   "a0",   "c1",  "a1",   "c2",    "a2",
                                 "texc",  "texa",  "rasc", "rasa", "one", "half", "konst", "zero"};
const char* const kAlphaArg[] = {"aprev", "a0", "a1", "a2", "texa", "rasa", "konst", "zero"};
const char* const kTevOp[] = {"add",      "sub",      "op2",     "op3",    "op4",     "op5",
                              "op6",      "op7",      "r8_gt",   "r8_eq",  "gr16_gt", "gr16_eq",
                              "bgr24_gt", "bgr24_eq", "rgb8_gt", "rgb8_eq"};
const char* const kBias[] = {"zero", "addhalf", "subhalf", "comp"};
const char* const kScale[] = {"1", "2", "4", "1/2"};
const char* const kTevReg[] = {"prev", "reg0", "reg1", "reg2"};
const char* const kChannel[] = {"color0",   "color1", "alpha0", "alpha1", "color0a0",
                                "color1a1", "zero",   "bump",   "bumpn"};
const char* const kChanIndex[] = {"color0", "color1", "alpha0", "alpha1"};
const char* const kSrc[] = {"reg", "vtx"};
const char* const kDiffFn[] = {"none", "sign", "clamp", "?"};
const char* const kAttnFn[] = {"specular", "spot", "none", "?"};
const char* const kPixFmt[] = {"rgb8_z24", "rgba6_z24", "rgb565_z16", "z24", "y8", "u8", "v8", "yuv420"};
const char* const kZFmt[] = {"linear", "near", "mid", "far"};
const char* const kTexFmt[] = {"i4", "i8", "ia4",   "ia8",   "rgb565", "rgb5a3", "rgba8", "fmt7",
                               "c4", "c8", "c14x2", "fmt11", "fmt12",  "fmt13",  "cmpr",  "fmt15"};
const char* const kTlutFmt[] = {"ia8", "rgb565", "rgb5a3", "fmt3"};
const char* const kWrap[] = {"clamp", "repeat", "mirror", "wrap3"};
const char* const kFilter[] = {
    "near", "linear", "near_mip_near", "lin_mip_near", "near_mip_lin", "lin_mip_lin", "f6", "f7"};
const char* const kChanSel[] = {"r", "g", "b", "a"};
const char* const kTexGenType[] = {"3x4",   "2x4",   "bump0", "bump1", "bump2", "bump3",
                                   "bump4", "bump5", "bump6", "bump7", "srtg"};
const char* const kTexGenSrc[] = {"pos",  "nrm",  "binrm", "tangent", "tex0", "tex1",   "tex2",
                                  "tex3", "tex4", "tex5",  "tex6",    "tex7", "tc0",    "tc1",
                                  "tc2",  "tc3",  "tc4",   "tc5",     "tc6",  "color0", "color1"};
const char* const kUnknown[] = {"opcode", "cp", "xf", "bp", "primitive"};

// Uses a switch rather than a table because the primitive codes are not consecutive. The caller
// masks the draw command with CMD_PRIM_MASK first, since the same byte also carries the vertex
// format.
const char* prim_name(u32 prim) {
    switch (prim) {
    case GX_QUADS:
        return "quads";
    case GX_TRIANGLES:
        return "triangles";
    case GX_TRIANGLESTRIP:
        return "strip";
    case GX_TRIANGLEFAN:
        return "fan";
    case GX_LINES:
        return "lines";
    case GX_LINESTRIP:
        return "linestrip";
    case GX_POINTS:
        return "points";
    default:
        return "prim?";
    }
}

// NONE4 is the field value that stands for "nothing selected". Printing it as a dash keeps it from
// being read as a real coordinate or map number.
std::string id_or_none(u32 v, const char* none = "-") {
    if (v == NONE4) return none;
    return std::to_string(v);
}

// Prints raw words as floats in brackets, taking up to n of them but stopping early at the end of
// the vector. A semicolon marks each new row of perRow values, counted from the start of the
// printed run: six words with perRow 4 give "[a b c d; e f]". With perRow 0 all values are
// separated by spaces only.
void floats(std::string& out, const std::vector<u32>& w, size_t from, size_t n, u32 perRow) {
    out += "[";
    for (size_t i = 0; i < n && from + i < w.size(); ++i) {
        if (i) out += (perRow && i % perRow == 0) ? "; " : " ";
        appendf(out, "%g", gx::bits_f32(w[from + i]));
    }
    out += "]";
}

// Describes a single transform register. describe_xf calls it once per word when a write lands in
// register space and is not a complete viewport or projection. Addresses without a case of their
// own end as raw hex, so no write goes unprinted.
void describe_xf_reg(std::string& out, u32 addr, u32 w) {
    f32 f = gx::bits_f32(w);
    if (addr == XF_NUM_CHANS)
        appendf(out, "xf numchans %u", w);
    else if (addr == XF_AMB0 || addr == XF_AMB1)
        appendf(out, "xf amb%u %08x", addr - XF_AMB0, w);
    else if (addr == XF_MAT0 || addr == XF_MAT1)
        appendf(out, "xf mat%u %08x", addr - XF_MAT0, w);
    else if (addr >= XF_CHAN_CTRL && addr < XF_CHAN_CTRL + 4)
        appendf(out, "xf chan.%s lit=%u amb=%s mat=%s lights=0x%02x diff=%s attn=%s",
                kChanIndex[addr - XF_CHAN_CTRL], CHAN_ENABLE.get(w), NAME(kSrc, CHAN_AMBSRC.get(w)),
                NAME(kSrc, CHAN_MATSRC.get(w)), CHAN_LIGHTS.get(w), NAME(kDiffFn, CHAN_DIFFFN.get(w)),
                NAME(kAttnFn, CHAN_ATTNFN.get(w)));
    else if (addr == XF_MTX_INDEX_A)
        appendf(out, "xf mtxidx.a pos=%u tex0=%u tex1=%u tex2=%u tex3=%u", MTXIDX_POS.get(w),
                MTXIDX_TEX_A(0).get(w), MTXIDX_TEX_A(1).get(w), MTXIDX_TEX_A(2).get(w),
                MTXIDX_TEX_A(3).get(w));
    else if (addr == XF_MTX_INDEX_B)
        appendf(out, "xf mtxidx.b tex4=%u tex5=%u tex6=%u tex7=%u", MTXIDX_TEX_B(4).get(w),
                MTXIDX_TEX_B(5).get(w), MTXIDX_TEX_B(6).get(w), MTXIDX_TEX_B(7).get(w));
    else if (addr >= XF_VIEWPORT && addr < XF_VIEWPORT + 6)
        appendf(out, "xf viewport[%u] %g", addr - XF_VIEWPORT, f);
    else if (addr >= XF_PROJECTION && addr < XF_PROJECTION + 6)
        appendf(out, "xf projection[%u] %g", addr - XF_PROJECTION, f);
    else if (addr == XF_PROJECTION_TYPE)
        appendf(out, "xf projection.type %s", (w & 1) ? "ortho" : "persp");
    else if (addr == XF_NUM_TEXGENS)
        appendf(out, "xf numtexgens %u", w);
    else if (addr >= XF_TEXGEN && addr < XF_TEXGEN + 8) {
        // The braces around this branch matter: the bump test needs its own if, and without them
        // the else that follows would attach to that inner if.
        appendf(out, "xf texgen[%u] %s %s", addr - XF_TEXGEN, NAME(kTexGenType, TEXGEN_TYPE.get(w)),
                NAME(kTexGenSrc, TEXGEN_SRC.get(w)));
        // The bump source and light fields are shown only for the bump types, whose enum values
        // are treated as one continuous range from GX_TG_BUMP0 to GX_TG_BUMP7.
        if (TEXGEN_TYPE.get(w) >= GX_TG_BUMP0 && TEXGEN_TYPE.get(w) <= GX_TG_BUMP7)
            appendf(out, " bumpsrc=%u light=%u", TEXGEN_BUMP_SRC.get(w), TEXGEN_BUMP_LIGHT.get(w));
    } else if (addr >= XF_TEXGEN_POST && addr < XF_TEXGEN_POST + 8)
        appendf(out, "xf texpost[%u] post=%u normalize=%u", addr - XF_TEXGEN_POST, POST_MTX.get(w),
                POST_NORMALIZE.get(w));
    else
        appendf(out, "xf reg 0x%04x = 0x%08x", addr, w);
}

} // namespace

// --- journal ----------------------------------------------------------------------------------------

void GxJournal::name_region(u32 addr, u32 size, const std::string& name) {
    // Regions are only appended, with no check for overlap or duplicates. address() searches from
    // the back, so naming a range again overrides the older name, and a small region named after a
    // large one wins inside it.
    m_regions.push_back(Region{addr, size, name});
}

// Reduces the pointer to its low 32 bits so that it can be compared with the 32-bit addresses held
// in journal entries.
void GxJournal::name_region(const void* p, u32 size, const std::string& name) {
    name_region(static_cast<u32>(reinterpret_cast<uintptr_t>(p)), size, name);
}

namespace {
// Appends may come from the processor's thread and the CPU at once (the threaded mode).
std::mutex& append_mutex() {
    // A function-local static is built on first use, and the language makes that initialisation
    // thread-safe. It belongs to the function and not to an object, so all journals share this one
    // lock.
    static std::mutex m;
    return m;
}
} // namespace

// Drops the entries only. Region names and the current frame number stay, so later entries
// continue with the same frame count and the same address names. Pointers obtained from select()
// are dead after this.
void GxJournal::clear() {
    std::lock_guard<std::mutex> lock(append_mutex());
    m_entries.clear();
}

void GxJournal::add(GxJournalEntry entry) {
    std::lock_guard<std::mutex> lock(append_mutex());
    // The frame is stamped here, under the lock, and replaces whatever the caller put in the
    // entry. Callers therefore need not fill it in.
    entry.frame = m_frame;
    // Growing the vector can move every entry, which invalidates pointers returned earlier by
    // select().
    m_entries.push_back(std::move(entry));
}

// kinds is a bit mask, so several entry kinds can be requested by or-ing them together; a mask of
// 0 selects nothing. The result points into m_entries in recorded order and owns nothing, so use
// it before the next add() or clear().
std::vector<const GxJournalEntry*> GxJournal::select(u32 kinds) const {
    std::vector<const GxJournalEntry*> out;
    for (const auto& e : m_entries)
        if (e.kind & kinds) out.push_back(&e);
    return out;
}

size_t GxJournal::count(u32 kinds) const {
    size_t n = 0;
    for (const auto& e : m_entries)
        if (e.kind & kinds) ++n;
    return n;
}

// Turns an address into "name+offset" using the most recently named region that contains it, or
// into plain hex if none does. With a region at 0x1000 of size 0x20, address 0x1010 prints as its
// name followed by +0x10, while 0x1020 is already outside and prints as 0x00001020. A region of
// size 0 never matches.
std::string GxJournal::address(u32 addr) const {
    // Bounds the result at 95 characters. The name comes first, so a very long one is cut and the
    // offset after it is lost.
    char buf[96];
    for (auto it = m_regions.rbegin(); it != m_regions.rend(); ++it)
        if (addr >= it->addr && addr - it->addr < it->size) {
            std::snprintf(buf, sizeof buf, "%s+0x%x", it->name.c_str(), addr - it->addr);
            return buf;
        }
    std::snprintf(buf, sizeof buf, "0x%08x", addr);
    return buf;
}

// Prints the chosen entries in recorded order, one format() result each, under a "frame N"
// heading. The heading appears only when the frame changes between printed entries, so frames with
// nothing selected leave no trace.
std::string GxJournal::text(u32 kinds) const {
    std::string out;
    bool first = true;
    u32 frame = 0;
    for (const auto& e : m_entries) {
        if (!(e.kind & kinds)) continue;
        // The first flag is needed because frame starts at 0: without it, entries from frame 0 at
        // the top of the output would get no heading.
        if (first || e.frame != frame) {
            appendf(out, "frame %u\n", e.frame);
            frame = e.frame;
            first = false;
        }
        out += format(e);
        out += "\n";
    }
    return out;
}

// Adds one decoded vertex, listing just the attributes whose bit is set in attrs; the other
// members are not printed. It starts with a newline rather than ending with one, so a draw entry
// has no trailing newline and text() can add its own.
static void vertex_line(std::string& out, u32 i, const DecodedVertex& v) {
    appendf(out, "\n  [%u]", i);
    if (v.attrs & (1u << GX_VA_PNMTXIDX)) appendf(out, " pnmtx=%u", v.pnmtxIdx);
    for (u32 n = 0; n < 8; ++n)
        if (v.attrs & (1u << (GX_VA_TEX0MTXIDX + n))) appendf(out, " tex%umtx=%u", n, v.texMtxIdx[n]);
    if (v.attrs & (1u << GX_VA_POS)) appendf(out, " pos=(%g %g %g)", v.pos[0], v.pos[1], v.pos[2]);
    if (v.attrs & (1u << GX_VA_NRM)) appendf(out, " nrm=(%g %g %g)", v.nrm[0], v.nrm[1], v.nrm[2]);
    // NBT has its own bit and adds only the binormal and tangent. The normal itself is printed by
    // the NRM test above, so a vertex with all three vectors needs both bits to show them.
    if (v.attrs & (1u << GX_VA_NBT))
        appendf(out, " bin=(%g %g %g) tan=(%g %g %g)", v.binrm[0], v.binrm[1], v.binrm[2], v.tangent[0],
                v.tangent[1], v.tangent[2]);
    for (u32 c = 0; c < 2; ++c)
        if (v.attrs & (1u << (GX_VA_CLR0 + c)))
            appendf(out, " clr%u=%02x%02x%02x%02x", c, v.clr[c].r, v.clr[c].g, v.clr[c].b, v.clr[c].a);
    for (u32 t = 0; t < 8; ++t)
        if (v.attrs & (1u << (GX_VA_TEX0 + t))) appendf(out, " tex%u=(%g %g)", t, v.tex[t][0], v.tex[t][1]);
}

// Describes one command processor register write. The journal is passed in only so that array base
// addresses can be shown by region name.
static void describe_cp(std::string& out, u32 reg, u32 v, const GxJournal& j) {
    // There are 96 vertex format registers here: 8 formats of 12 attributes each. The division and
    // remainder below work on reg itself, which relies on CP_VAT_BASE being 0. Register 14, for
    // instance, is format 1 and the third attribute from position onwards, clr0.
    if (reg < CP_VAT_BASE + 96) {
        u32 fmt = reg / 12, attr = GX_VA_POS + reg % 12;
        u32 cnt = VAT_CNT.get(v), type = VAT_TYPE.get(v);
        appendf(out, "cp vat[%u].%s ", fmt, kAttrName[attr]);
        // The count bit means something different for each attribute: rgb or rgba for colours, the
        // vector set for normals, and the number of components for positions and texture
        // coordinates. Colours also use their own type table, and a fraction is printed only for
        // positions and texture coordinates.
        if (attr == GX_VA_CLR0 || attr == GX_VA_CLR1) {
            appendf(out, "%s %s", cnt ? "rgba" : "rgb", NAME(kColorType, type));
        } else if (attr == GX_VA_NRM) {
            const char* c[] = {"xyz", "nbt", "nbt3", "cnt3"};
            appendf(out, "%s %s", c[cnt & 3], NAME(kCompType, type));
        } else {
            if (attr == GX_VA_POS)
                out += cnt ? "xyz " : "xy ";
            else
                out += cnt ? "st " : "s ";
            appendf(out, "%s frac=%u", NAME(kCompType, type), VAT_FRAC.get(v));
        }
    } else if (reg == CP_VCD_LO || reg == CP_VCD_HI) {
        out += reg == CP_VCD_LO ? "cp vcd.lo" : "cp vcd.hi";
        bool any = false;
        // Skips attributes whose mode is 0, so the line lists only what the vertex really
        // contains, and records whether anything was printed.
        auto item = [&](u32 attr, u32 mode) {
            if (!mode) return;
            appendf(out, " %s=%s", kAttrName[attr], kAttrType[mode & 3]);
            any = true;
        };
        if (reg == CP_VCD_LO) {
            // Uses the loop counter both as the attribute number and as the matrix index field
            // number, which relies on the matrix index attributes coming first in the enum,
            // starting at 0.
            for (u32 a = 0; a <= GX_VA_TEX7MTXIDX; ++a)
                item(a, VCD_MTXIDX(a).get(v));
            item(GX_VA_POS, VCD_POS.get(v));
            item(GX_VA_NRM, VCD_NRM.get(v));
            item(GX_VA_CLR0, VCD_CLR0.get(v));
            item(GX_VA_CLR1, VCD_CLR1.get(v));
        } else {
            for (u32 n = 0; n < 8; ++n)
                item(GX_VA_TEX0 + n, VCD_TEX(n).get(v));
        }
        // A descriptor with nothing enabled still gets a visible dash, so it can't be mistaken for
        // a line cut short.
        if (!any) out += " -";
    } else if (reg >= CP_ARRAY_BASE && reg < CP_ARRAY_BASE + 16) {
        appendf(out, "cp array[%s] base=%s", kArrayName[reg - CP_ARRAY_BASE], j.address(v).c_str());
    } else if (reg >= CP_ARRAY_STRIDE && reg < CP_ARRAY_STRIDE + 16) {
        appendf(out, "cp array[%s] stride=%u", kArrayName[reg - CP_ARRAY_STRIDE], v);
    } else {
        appendf(out, "cp reg 0x%02x = 0x%08x", reg, v);
    }
}

// Describes one pixel pipeline register write. Register families with one register per stage or
// slot are matched by range first, and the offset from the family's base gives the index. Single
// registers follow in the switch.
static void describe_bp(std::string& out, u32 reg, u32 v) {
    // Colour and alpha operations share one field layout, so both go through this lambda and
    // differ only in the label.
    auto op = [&](const char* what, u32 stage) {
        appendf(out, "bp tev[%u].%s %s bias=%s scale=%s clamp=%u out=%s", stage, what,
                NAME(kTevOp, OP_OP.get(v)), NAME(kBias, OP_BIAS.get(v)), NAME(kScale, OP_SCALE.get(v)),
                OP_CLAMP.get(v), NAME(kTevReg, OP_OUT.get(v)));
    };
    if (reg >= BP_TEV_ORDER && reg < BP_TEV_ORDER + 16) {
        u32 chan = ORDER_CHAN.get(v);
        // "(off)" marks a stage that names a texture map while its enable bit is clear, as in
        // "map=3(off)". When the map is NONE4 the dash already says so and the suffix is left out.
        appendf(out, "bp tev[%u].order coord=%s map=%s%s chan=%s", reg - BP_TEV_ORDER,
                id_or_none(ORDER_COORD.get(v)).c_str(), id_or_none(ORDER_MAP.get(v)).c_str(),
                (ORDER_ENABLE.get(v) || ORDER_MAP.get(v) == NONE4) ? "" : "(off)",
                chan == NONE4 ? "-" : NAME(kChannel, chan));
    } else if (reg >= BP_TEV_COLOR_IN && reg < BP_TEV_COLOR_IN + 16) {
        appendf(out, "bp tev[%u].colorin %s %s %s %s", reg - BP_TEV_COLOR_IN, kColorArg[CIN(0).get(v)],
                kColorArg[CIN(1).get(v)], kColorArg[CIN(2).get(v)], kColorArg[CIN(3).get(v)]);
    } else if (reg >= BP_TEV_COLOR_OP && reg < BP_TEV_COLOR_OP + 16) {
        op("colorop", reg - BP_TEV_COLOR_OP);
    } else if (reg >= BP_TEV_ALPHA_IN && reg < BP_TEV_ALPHA_IN + 16) {
        appendf(out, "bp tev[%u].alphain %s %s %s %s", reg - BP_TEV_ALPHA_IN, kAlphaArg[AIN(0).get(v)],
                kAlphaArg[AIN(1).get(v)], kAlphaArg[AIN(2).get(v)], kAlphaArg[AIN(3).get(v)]);
    } else if (reg >= BP_TEV_ALPHA_OP && reg < BP_TEV_ALPHA_OP + 16) {
        op("alphaop", reg - BP_TEV_ALPHA_OP);
    } else if (reg >= BP_TEV_KSEL && reg < BP_TEV_KSEL + 16) {
        appendf(out, "bp tev[%u].ksel c=0x%02x a=0x%02x", reg - BP_TEV_KSEL, KSEL_C.get(v), KSEL_A.get(v));
    } else if (reg >= BP_TEV_SWAP && reg < BP_TEV_SWAP + 16) {
        appendf(out, "bp tev[%u].swap ras=%u tex=%u", reg - BP_TEV_SWAP, SWAP_RAS.get(v), SWAP_TEX.get(v));
    } else if (reg >= BP_TEV_IND && reg < BP_TEV_IND + 16) {
        // An all-zero word is shortened to "direct", which keeps dumps readable because the full
        // form has nine fields.
        if (v == 0)
            appendf(out, "bp tev[%u].ind direct", reg - BP_TEV_IND);
        else
            appendf(out,
                    "bp tev[%u].ind stage=%u fmt=%u bias=%u alpha=%u mtx=%u wrap=%u,%u addprev=%u utclod=%u",
                    reg - BP_TEV_IND, TIND_STAGE.get(v), TIND_FORMAT.get(v), TIND_BIAS.get(v),
                    TIND_ALPHA.get(v), TIND_MTX.get(v), TIND_WRAPS.get(v), TIND_WRAPT.get(v),
                    TIND_ADDPREV.get(v), TIND_UTCLOD.get(v));
    } else if (reg >= BP_TEV_REG_RA && reg < BP_TEV_REG_RA + 4) {
        // These registers are read with gets, the signed accessor, and printed with %d, so
        // negative values show as such. The kcolor registers below use the unsigned get.
        appendf(out, "bp tevreg[%s].ra r=%d a=%d", kTevReg[reg - BP_TEV_REG_RA], REG_LO.gets(v),
                REG_HI.gets(v));
    } else if (reg >= BP_TEV_REG_BG && reg < BP_TEV_REG_BG + 4) {
        appendf(out, "bp tevreg[%s].bg b=%d g=%d", kTevReg[reg - BP_TEV_REG_BG], REG_LO.gets(v),
                REG_HI.gets(v));
    } else if (reg >= BP_KCOLOR_RA && reg < BP_KCOLOR_RA + 4) {
        appendf(out, "bp kcolor[%u].ra r=%u a=%u", reg - BP_KCOLOR_RA, K_LO.get(v), K_HI.get(v));
    } else if (reg >= BP_KCOLOR_BG && reg < BP_KCOLOR_BG + 4) {
        appendf(out, "bp kcolor[%u].bg b=%u g=%u", reg - BP_KCOLOR_BG, K_LO.get(v), K_HI.get(v));
    } else if (reg >= BP_IND_ORDER && reg < BP_IND_ORDER + 4) {
        appendf(out, "bp ind[%u].order coord=%u map=%u", reg - BP_IND_ORDER, IND_COORD.get(v),
                IND_MAP.get(v));
    } else if (reg >= BP_IND_SCALE && reg < BP_IND_SCALE + 4) {
        appendf(out, "bp ind[%u].scale s=%u t=%u", reg - BP_IND_SCALE, IND_SCALE_S.get(v),
                IND_SCALE_T.get(v));
    } else if (reg >= BP_IND_MTX && reg < BP_IND_MTX + 9) {
        // Nine registers hold three matrices of three columns, so offset 5 is matrix 1, column 2.
        // Each entry is a signed fixed-point number with 10 fraction bits: a raw 512 prints as
        // 0.5. The exponent is printed as stored and is not applied to the values.
        appendf(out, "bp indmtx[%u].col%u %g %g exp=%u", (reg - BP_IND_MTX) / 3, (reg - BP_IND_MTX) % 3,
                INDMTX_M0.gets(v) / 1024.0, INDMTX_M1.gets(v) / 1024.0, INDMTX_EXP.get(v));
    } else if (reg >= BP_SWAP_TABLE && reg < BP_SWAP_TABLE + 4) {
        appendf(out, "bp swaptable[%u] %s %s %s %s", reg - BP_SWAP_TABLE, kChanSel[SWAP_CH(0).get(v)],
                kChanSel[SWAP_CH(1).get(v)], kChanSel[SWAP_CH(2).get(v)], kChanSel[SWAP_CH(3).get(v)]);
    } else if (reg >= BP_FOG_PARAM && reg < BP_FOG_PARAM + 8) {
        // Each fog parameter takes two registers, the high half first and then the low half.
        // Offset 0 is start.hi and offset 3 is end.lo. The halves are printed as raw 16-bit hex
        // because neither is a complete value alone.
        const char* names[] = {"start", "end", "near", "far"};
        appendf(out, "bp fog.%s.%s 0x%04x", names[(reg - BP_FOG_PARAM) / 2],
                ((reg - BP_FOG_PARAM) % 2) ? "lo" : "hi", v & 0xFFFF);
    } else if (reg >= BP_FOG_RANGE_K && reg < BP_FOG_RANGE_K + 5) {
        appendf(out, "bp fog.rangek[%u] %u %u", reg - BP_FOG_RANGE_K, XY_X.get(v), XY_Y.get(v));
    } else if (reg >= BP_SAMPLE_PATTERN && reg < BP_SAMPLE_PATTERN + 4) {
        // Six 4-bit values, lowest bits first, grouped as three pairs. The word 0x654321 prints as
        // (1 2) (3 4) (5 6).
        appendf(out, "bp samplepattern[%u] (%u %u) (%u %u) (%u %u)", reg - BP_SAMPLE_PATTERN, v & 15,
                (v >> 4) & 15, (v >> 8) & 15, (v >> 12) & 15, (v >> 16) & 15, (v >> 20) & 15);
    } else {
        switch (reg) {
        case BP_NUM_TEV:
            // The register stores the number of stages minus one, so a stored 0 prints as 1.
            appendf(out, "bp numtev %u", NUM_TEV_M1.get(v) + 1);
            break;
        case BP_NUM_IND:
            appendf(out, "bp numind %u", v);
            break;
        case BP_CULL:
            appendf(out, "bp cull %s", NAME(kCull, v & 3));
            break;
        case BP_SCISSOR_TL:
            appendf(out, "bp scissor.tl %u %u", XY_X.get(v), XY_Y.get(v));
            break;
        case BP_SCISSOR_BR:
            appendf(out, "bp scissor.br %u %u", XY_X.get(v), XY_Y.get(v));
            break;
        case BP_ALPHA_COMPARE:
            appendf(out, "bp alphacompare %s %u %s %s %u", NAME(kCompare, AC_COMP0.get(v)), AC_REF0.get(v),
                    NAME(kAlphaOp, AC_OP.get(v)), NAME(kCompare, AC_COMP1.get(v)), AC_REF1.get(v));
            break;
        case BP_BLEND:
            appendf(out, "bp blend %s %s %s %s", NAME(kBlendMode, BLEND_MODE.get(v)),
                    NAME(kBlendFactor, BLEND_SRC.get(v)), NAME(kBlendFactor, BLEND_DST.get(v)),
                    NAME(kLogicOp, BLEND_LOGIC.get(v)));
            break;
        case BP_COLOR_UPDATE:
            appendf(out, "bp colorupdate %u", v & 1);
            break;
        case BP_ALPHA_UPDATE:
            appendf(out, "bp alphaupdate %u", v & 1);
            break;
        case BP_DITHER:
            appendf(out, "bp dither %u", v & 1);
            break;
        case BP_ZMODE:
            appendf(out, "bp zmode compare=%u %s update=%u", Z_ENABLE.get(v), NAME(kCompare, Z_FUNC.get(v)),
                    Z_UPDATE.get(v));
            break;
        case BP_ZCOMPLOC:
            appendf(out, "bp zcomploc before=%u", v & 1);
            break;
        case BP_PIXEL_FMT:
            appendf(out, "bp pixelfmt %s %s", NAME(kPixFmt, PIX_FMT.get(v)), NAME(kZFmt, PIX_ZFMT.get(v)));
            break;
        case BP_TEX_INVALIDATE:
            out += "bp texinvalidate";
            break;
        case BP_PIXMODE_SYNC:
            out += "bp pixmodesync";
            break;
        case BP_FOG_TYPE:
            appendf(out, "bp fog.type %u", v);
            break;
        case BP_FOG_COLOR:
            appendf(out, "bp fog.color %06x", v);
            break;
        case BP_FOG_RANGE:
            appendf(out, "bp fog.range on=%u center=%u", FOGR_ENABLE.get(v), FOGR_CENTER.get(v));
            break;
        case BP_DISP_SRC_TL:
            appendf(out, "bp dispcopy.src.tl %u %u", XY_X.get(v), XY_Y.get(v));
            break;
        case BP_DISP_SRC_WH:
            appendf(out, "bp dispcopy.src.wh %u %u", XY_X.get(v), XY_Y.get(v));
            break;
        case BP_DISP_DST:
            appendf(out, "bp dispcopy.stride %u", v);
            break;
        case BP_DISP_YSCALE:
            appendf(out, "bp dispcopy.yscale %u", v);
            break;
        case BP_TEX_SRC_TL:
            appendf(out, "bp texcopy.src.tl %u %u", XY_X.get(v), XY_Y.get(v));
            break;
        case BP_TEX_SRC_WH:
            appendf(out, "bp texcopy.src.wh %u %u", XY_X.get(v), XY_Y.get(v));
            break;
        case BP_TEX_DST_WH:
            appendf(out, "bp texcopy.dst.wh %u %u", XY_X.get(v), XY_Y.get(v));
            break;
        case BP_TEX_DST_FMT:
            appendf(out, "bp texcopy.fmt 0x%02x mip=%u", TEXDST_FMT.get(v), TEXDST_MIP.get(v));
            break;
        case BP_CLEAR_AR:
            // The first name belongs to the low byte: 0x1234 prints as a=52 r=18. The gb register
            // below is laid out the same way, with g low and b high.
            appendf(out, "bp copyclear.ar a=%u r=%u", v & 255, (v >> 8) & 255);
            break;
        case BP_CLEAR_GB:
            appendf(out, "bp copyclear.gb g=%u b=%u", v & 255, (v >> 8) & 255);
            break;
        case BP_CLEAR_Z:
            appendf(out, "bp copyclear.z 0x%06x", v);
            break;
        case BP_COPY_FILTER0:
            appendf(out, "bp copyfilter.0 aa=%u vf=%u %u %u %u", CF_AA.get(v), CF_VF.get(v),
                    CF0_COEF(0).get(v), CF0_COEF(1).get(v), CF0_COEF(2).get(v));
            break;
        case BP_COPY_FILTER1:
            // Continues the coefficient list of copyfilter.0, which holds numbers 0 to 2. The
            // accessor here takes the overall number, 3 to 6, not a position within this register.
            appendf(out, "bp copyfilter.1 %u %u %u %u", CF1_COEF(3).get(v), CF1_COEF(4).get(v),
                    CF1_COEF(5).get(v), CF1_COEF(6).get(v));
            break;
        case BP_COPY_GAMMA:
            appendf(out, "bp copy.gamma %u", v);
            break;
        case BP_COPY_CLAMP:
            appendf(out, "bp copy.clamp %u", v);
            break;
        default:
            appendf(out, "bp reg 0x%02x = 0x%06x", reg, v);
            break;
        }
    }
}

static void describe_xf(std::string& out, const GxJournalEntry& e) {
    static const char* const kIndexed[] = {"pos", "nrm", "tex", "light"};
    u32 addr = e.a;
    size_t n = e.words.size();
    // A nonzero e.c is the command byte of an indexed load, with the element number in e.b.
    if (e.c != 0) {
        // The four indexed load commands are 8 apart, so the distance from the first one divided
        // by 8 selects the name: a distance of 16 gives "tex". A command below the first wraps to
        // a huge unsigned number and prints "?".
        appendf(out, "xf indexed %s element=%u addr=0x%03x n=%zu ",
                NAME(kIndexed, (e.c - CMD_LOAD_INDX_POS) / 8), e.b, addr, n);
        floats(out, e.words, 0, n, 4);
        return;
    }
    if (addr + n <= GX_XF_MTX_BASE + GX_XF_MTX_WORDS) {
        // The index is a row of four words, and "+" says the write begins partway into that row:
        // address 6 prints as mtx[1]+. No base is subtracted, so this relies on the matrix area
        // starting at 0.
        appendf(out, "xf mtx[%u]%s n=%zu ", addr / 4, addr % 4 ? "+" : "", n);
        floats(out, e.words, 0, n, 4);
    } else if (addr >= GX_XF_NRM_BASE && addr + n <= GX_XF_NRM_BASE + GX_XF_NRM_WORDS) {
        // Normal matrices are stored in rows of three words rather than four, hence the divisor
        // here and the row length given to floats().
        appendf(out, "xf nrm[%u]%s n=%zu ", (addr - GX_XF_NRM_BASE) / 3,
                (addr - GX_XF_NRM_BASE) % 3 ? "+" : "", n);
        floats(out, e.words, 0, n, 3);
    } else if (addr >= GX_XF_POST_BASE && addr + n <= GX_XF_POST_BASE + GX_XF_POST_WORDS) {
        appendf(out, "xf post[%u]%s n=%zu ", (addr - GX_XF_POST_BASE) / 4,
                (addr - GX_XF_POST_BASE) % 4 ? "+" : "", n);
        floats(out, e.words, 0, n, 4);
    } else if (addr >= GX_XF_LIGHT_BASE && (addr - GX_XF_LIGHT_BASE) % GX_XF_LIGHT_WORDS == 0 &&
               n == GX_XF_LIGHT_WORDS && addr + n <= GX_XF_LIGHT_BASE + GX_MAX_LIGHTS * GX_XF_LIGHT_WORDS) {
        // Reached only when the write covers exactly one whole, aligned light, which is what makes
        // the fixed word numbers below valid. The colour is a packed word and is printed as hex;
        // the words from 4 on are floats.
        auto f = [&](u32 i) { return gx::bits_f32(e.words[i]); };
        appendf(out, "xf light[%u] color=%08x a=(%g %g %g) k=(%g %g %g) pos=(%g %g %g) dir=(%g %g %g)",
                (addr - GX_XF_LIGHT_BASE) / GX_XF_LIGHT_WORDS, e.words[LIGHT_COLOR], f(4), f(5), f(6), f(7),
                f(8), f(9), f(10), f(11), f(12), f(13), f(14), f(15));
    } else if (addr == XF_VIEWPORT && n == 6) {
        // A write of all six viewport words becomes a single line. A partial write goes to the
        // register branch below, which prints one line per word.
        auto f = [&](u32 i) { return gx::bits_f32(e.words[i]); };
        appendf(out, "xf viewport %g %g %g %g %g %g", f(0), f(1), f(2), f(3), f(4), f(5));
    } else if (addr == XF_PROJECTION && n == 7) {
        // The seventh word holds the projection type and is printed first as a name; the six
        // parameters follow as floats without row breaks.
        appendf(out, "xf projection %s ", (e.words[6] & 1) ? "ortho" : "persp");
        floats(out, e.words, 0, 6, 0);
    } else if (addr >= XF_REG_BASE) {
        // One burst can cover several registers, and each gets its own line. The newline goes
        // between items, never after the last, to match what text() expects.
        for (size_t i = 0; i < n; ++i) {
            if (i) out += "\n";
            describe_xf_reg(out, static_cast<u32>(addr + i), e.words[i]);
        }
    } else {
        appendf(out, "xf mem 0x%03x n=%zu ", addr, n);
        floats(out, e.words, 0, n, 4);
    }
}

// Produces the text of one entry without a trailing newline, though draws and register bursts may
// span several lines. Kinds are bits for filtering, but this switch compares the whole value, so
// an entry has to carry a single kind. What a, b and c mean depends on that kind.
std::string GxJournal::format(const GxJournalEntry& e) const {
    std::string out;
    switch (e.kind) {
    case GXJ_CP:
        describe_cp(out, e.a, e.b, *this);
        break;
    case GXJ_XF:
        describe_xf(out, e);
        break;
    case GXJ_BP:
        describe_bp(out, e.a, e.b);
        break;
    case GXJ_DRAW:
        // The command byte in e.a carries both the primitive and the vertex format index, hence
        // the two masks. n is the count recorded in e.b, while the loop below follows the decoded
        // vertices actually stored, so the two need not agree.
        appendf(out, "draw %s fmt=%u n=%u", prim_name(e.a & CMD_PRIM_MASK), e.a & CMD_VAT_MASK, e.b);
        for (size_t i = 0; i < e.vertices.size(); ++i)
            vertex_line(out, static_cast<u32>(i), e.vertices[i]);
        break;
    case GXJ_CALL_DL:
        appendf(out, "call dl %s size=%u %s", address(e.a).c_str(), e.b, e.c ? "api" : "direct");
        break;
    case GXJ_INVAL_VTX:
        out += "invalidate vtx";
        break;
    case GXJ_TOKEN:
        appendf(out, "token 0x%04x", e.a);
        break;
    case GXJ_DRAW_DONE:
        out += "draw done";
        break;
    case GXJ_BREAK: {
        const char* what[] = {"armed", "hit", "disabled"};
        // Handled apart from the other states because a disabled breakpoint is printed without a
        // fifo offset.
        if (e.a == GX_BREAK_DISABLED)
            out += "break disabled";
        else
            appendf(out, "break %s fifo+0x%x", NAME(what, e.a), e.b);
        break;
    }
    case GXJ_COPY_DISP:
    case GXJ_COPY_TEX:
        appendf(out, "copy %s %s clear=%u bytes=%u", e.kind == GXJ_COPY_DISP ? "disp" : "tex",
                address(e.a).c_str(), e.b, e.c);
        break;
    case GXJ_TEX_LOAD: {
        // Register words that were not recorded count as 0, so a short entry still prints. With no
        // image word, for example, the size reads 1x1, since width and height are stored minus
        // one.
        u32 m0 = e.words.size() > 0 ? e.words[0] : 0, m1 = e.words.size() > 1 ? e.words[1] : 0;
        u32 img = e.words.size() > 2 ? e.words[2] : 0;
        u32 fmt = TIMG_FORMAT.get(img);
        appendf(out, "texload map=%u %s %ux%u %s wrap=%s,%s min=%s mag=%s", e.a, address(e.b).c_str(),
                TIMG_WIDTH_M1.get(img) + 1, TIMG_HEIGHT_M1.get(img) + 1, NAME(kTexFmt, fmt),
                NAME(kWrap, TM0_WRAPS.get(m0)), NAME(kWrap, TM0_WRAPT.get(m0)),
                NAME(kFilter, TM0_MIN.get(m0)), NAME(kFilter, TM0_MAG.get(m0)));
        // The level limits are in sixteenths and the bias is signed in thirty-seconds: a raw limit
        // of 40 prints as 2.5 and a raw bias of -16 as -0.5.
        appendf(out, " lod=%g..%g bias=%g", TM1_MINLOD.get(m1) / 16.0, TM1_MAXLOD.get(m1) / 16.0,
                TM0_BIAS.gets(m0) / 32.0);
        if (TM1_MIPMAP.get(m1)) out += " mip";
        if (TM0_BIASCLAMP.get(m0)) out += " biasclamp";
        if (TM0_EDGELOD.get(m0)) out += " edgelod";
        // The field is a power of two: 1 prints as 2 and 2 as 4. A value of 0 means no anisotropy
        // and is left out.
        if (TM0_ANISO.get(m0)) appendf(out, " aniso=%u", 1u << TM0_ANISO.get(m0));
        // Only the palette formats use a lookup table, so the slot is not shown for the others.
        if (fmt == GX_TF_C4 || fmt == GX_TF_C8 || fmt == GX_TF_C14X2)
            appendf(out, " tlut=%u", TM1_TLUT.get(m1));
        break;
    }
    case GXJ_TLUT_LOAD:
        appendf(out, "tlutload slot=%u %s %s n=%u", e.a, address(e.b).c_str(),
                NAME(kTlutFmt, TLUT_FMT.get(e.c)), TLUT_COUNT_M1.get(e.c) + 1);
        break;
    case GXJ_CPU:
        // Appended directly rather than through appendf, so a long note is kept whole. The error
        // case below does the same.
        out += e.note;
        break;
    case GXJ_WGPIPE: {
        // Zeroed first so that an entry with fewer than four words prints 0 for the rest; words
        // beyond the fourth are ignored.
        u32 w[4] = {};
        for (size_t i = 0; i < 4 && i < e.words.size(); ++i)
            w[i] = e.words[i];
        appendf(out, "wgpipe %s bytes=%u w1=%u w2=%u w4=%u w8=%u", address(e.a).c_str(), e.b, w[0], w[1],
                w[2], w[3]);
        break;
    }
    case GXJ_UNKNOWN:
        // e.a selects which decoder met the unknown value, e.b is the value itself and the note
        // says where it was met.
        appendf(out, "unknown %s 0x%02x at %s", NAME(kUnknown, e.a), e.b, e.note.c_str());
        break;
    case GXJ_ERROR:
        out += "error: " + e.note;
        break;
    case GXJ_ABORT:
        out += "abort";
        break;
    default:
        // Keeps an entry of an unlisted kind visible by its raw number, so a newly added kind
        // shows up in dumps before it has a case here.
        appendf(out, "entry kind 0x%x", static_cast<u32>(e.kind));
        break;
    }
    return out;
}
