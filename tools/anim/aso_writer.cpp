// Authored-state images and their hostile variants.

#include "tools/anim/aso_writer.h"

#include "platform/bytes.h"
#include "source/system/serialize.h"

#include <cstring>
#include <stdexcept>

namespace tools::anim {

namespace {

// Builds big-endian state images by appending records to one growing buffer and linking them by
// offset. The constructor reserves the header and substate table; operations, operators and
// operands are then appended, normally children first because a parent stores their offsets, and a
// substate record ties a root operation to its table entry. Take comes last, since it places the
// bank behind everything else and hands over the bytes. The writer does not check that linked
// records suit each other, and the hostile images depend on this: they link wrong kinds or counts,
// or patch words in the finished bytes.
constexpr u32 kAsoHeaderBytes = 40;
constexpr char kAsoNamespace[] = "Norv::Character::";

std::string AsoClass(const char* name) {
    return std::string(kAsoNamespace) + name;
}

} // namespace

// The header and the table of substate offsets form the buffer's fixed start, so later records
// never move them: with 7 substates it takes 40 + 28 = 68 bytes. The count is fixed here and
// Substate checks against it.
AsoWriter::AsoWriter(u32 substateCount) : m_writer(kAsoHeaderBytes + 4 * substateCount), m_count(substateCount) {
    m_writer.put_be_u32(36, substateCount);
}

// Fills a pair of words, text offset and then length, at pointerAt within the record; the length
// leaves out the terminator. An empty name appends nothing, leaves both words as they were and
// returns 0.
u32 AsoWriter::Name(u32 record, u32 pointerAt, const std::string& name) {
    if (name.empty()) return 0;
    const u32 text = m_writer.string(name);
    m_writer.put_be_u32(record + pointerAt, text);
    m_writer.put_be_u32(record + pointerAt + 4, u32(name.size()));
    return text;
}

// The index is checked before anything is appended, so a refused call leaves the image unchanged.
// The record holds the operation at 4 and the name pair at 8 and 12, and table entry i is pointed
// at it. A second call for the same i redirects the entry and leaves the first record in the image
// unreferenced.
void AsoWriter::Substate(u32 i, u32 operation, const std::string& name) {
    if (i >= m_count) throw std::out_of_range("aso: substate past the count");
    const u32 record = m_writer.block(16, 4);
    m_writer.put_be_u32(record + 4, operation);
    Name(record, 8, name);
    m_writer.put_be_u32(kAsoHeaderBytes + 4 * i, record);
}

u32 AsoWriter::Animation(u32 slot, u32 minLoops, u32 maxLoops, const std::string& name,
                         const std::vector<AsoOpcode>& opcodes) {
    const u32 n = u32(opcodes.size());
    // The opcodes start at 28 with 12 bytes each, so the 40 covers the first one. The record has
    // room for at least two: 0, 1 or 2 opcodes give 52 bytes, 3 give 64.
    const u32 record = m_writer.record(AsoClass("AnimationOperation").c_str(), 40 + 12 * (n >= 2 ? n - 1 : 1));
    m_writer.put_be_u32(record + 4, minLoops);
    m_writer.put_be_u32(record + 8, maxLoops);
    m_writer.put_be_u32(record + 12, slot);
    // The count is a 16-bit field, so a list longer than 65535 would be stored with its count cut
    // to the low 16 bits.
    m_writer.put_be_u16(record + 16, u16(n));
    for (u32 i = 0; i < n; ++i) {
        // Five 16-bit fields fill 10 of the 12 bytes in each step; the last two are not written.
        const u32 at = record + 28 + 12 * i;
        m_writer.put_be_u16(at, opcodes[i].frame);
        m_writer.put_be_u16(at + 2, opcodes[i].code);
        m_writer.put_be_u16(at + 4, opcodes[i].argLow);
        m_writer.put_be_u16(at + 6, opcodes[i].argHigh);
        m_writer.put_be_u16(at + 8, opcodes[i].arg2);
    }
    // The name pair takes 20 and 24, just ahead of the first opcode at 28.
    Name(record, 20, name);
    return record;
}

// Four bytes hold only the word that starts a record; the fields of the other classes begin at
// offset 4.
u32 AsoWriter::Message() {
    return m_writer.record(AsoClass("MessageOperation").c_str(), 4);
}

u32 AsoWriter::Transition(u32 target, u32 blendFrames, const std::string& name) {
    const u32 record = m_writer.record(AsoClass("TransitionOperation").c_str(), 20);
    m_writer.put_be_u32(record + 4, target);
    m_writer.put_be_u32(record + 8, blendFrames);
    Name(record, 12, name);
    return record;
}

// The operand count is at 4, the operator's offset at 8 and the operand offsets from 12 on, in
// list order. Offsets are stored as given: the same operand may appear several times, and an op of
// 0 writes a compound without an operator.
u32 AsoWriter::Compound(u32 op, const std::vector<u32>& operands) {
    const u32 record = m_writer.record(AsoClass("CompoundOperation").c_str(), 12 + 4 * u32(operands.size()));
    m_writer.put_be_u32(record + 4, u32(operands.size()));
    m_writer.put_be_u32(record + 8, op);
    for (size_t i = 0; i < operands.size(); ++i)
        m_writer.put_be_u32(record + 12 + 4 * u32(i), operands[i]);
    return record;
}

u32 AsoWriter::SequenceOperator() {
    return m_writer.record(AsoClass("SequenceOperator").c_str(), 4);
}

u32 AsoWriter::RandomOperator() {
    return m_writer.record(AsoClass("RandomOperator").c_str(), 4);
}

u32 AsoWriter::SelectionOperator(const std::string& valueName) {
    const u32 record = m_writer.record(AsoClass("SelectionOperator").c_str(), 12);
    Name(record, 4, valueName);
    return record;
}

u32 AsoWriter::TurnOperator(const std::string& valueName) {
    const u32 record = m_writer.record(AsoClass("TurnOperator").c_str(), 12);
    Name(record, 4, valueName);
    return record;
}

// Empty text leaves the offset and length words unset, as Name does. Otherwise the length word
// alone marks where the text ends, so it must be the exact size and not the rounded one.
u32 AsoWriter::ScriptOperator(const std::string& text) {
    const u32 record = m_writer.record(AsoClass("ScriptOperator").c_str(), 12);
    if (!text.empty()) {
        // The text takes its length rounded up to 4, no terminator.
        const u32 block = m_writer.block(u32(text.size()), 4);
        for (size_t i = 0; i < text.size(); ++i)
            m_writer.put_u8(block + u32(i), u8(text[i]));
        m_writer.put_be_u32(record + 4, block);
        m_writer.put_be_u32(record + 8, u32(text.size()));
    }
    return record;
}

u32 AsoWriter::AuthoredTransitionOperator(u32 from, u32 to) {
    const u32 record = m_writer.record(AsoClass("AuthoredTransitionOperator").c_str(), 12);
    m_writer.put_be_u32(record + 4, from);
    m_writer.put_be_u32(record + 8, to);
    return record;
}

// The two value names take the pairs at 4 and 12, the region count is at 20 and the regions follow
// from 24. Each region is three positions in the compound's operand list, so region 1 starts at
// 36. They are not compared with any list here, because the operands belong to the compound.
u32 AsoWriter::MatrixBlendOperator(const std::string& x, const std::string& y, const std::vector<AsoRegion>& regions) {
    const u32 n = u32(regions.size());
    const u32 record = m_writer.record(AsoClass("MatrixBlendOperator").c_str(), 24 + 12 * n);
    m_writer.put_be_u32(record + 20, n);
    for (u32 i = 0; i < n; ++i) {
        m_writer.put_be_u32(record + 24 + 12 * i, regions[i].a);
        m_writer.put_be_u32(record + 28 + 12 * i, regions[i].b);
        m_writer.put_be_u32(record + 32 + 12 * i, regions[i].c);
    }
    Name(record, 4, x);
    Name(record, 12, y);
    return record;
}

// The count is at 12 and the low and high pairs start at 16, so range 1 lies at 24. Range i goes
// with operand i of the compound, and the caller has to keep the two lists equally long.
u32 AsoWriter::LinearBlendOperator(const std::string& valueName, const std::vector<AsoRange>& ranges) {
    const u32 n = u32(ranges.size());
    const u32 record = m_writer.record(AsoClass("LinearBlendOperator").c_str(), 16 + 8 * n);
    m_writer.put_be_u32(record + 12, n);
    for (u32 i = 0; i < n; ++i) {
        m_writer.put_be_f32(record + 16 + 8 * i, ranges[i].low);
        m_writer.put_be_f32(record + 20 + 8 * i, ranges[i].high);
    }
    Name(record, 4, valueName);
    return record;
}

u32 AsoWriter::SimpleOperand(u32 operation) {
    const u32 record = m_writer.record(AsoClass("SimpleOperand").c_str(), 8);
    m_writer.put_be_u32(record + 4, operation);
    return record;
}

u32 AsoWriter::WeightedOperand(u32 operation, u32 weight) {
    const u32 record = m_writer.record(AsoClass("WeightedOperand").c_str(), 12);
    m_writer.put_be_u32(record + 4, operation);
    m_writer.put_be_u32(record + 8, weight);
    return record;
}

u32 AsoWriter::MatrixBlendOperand(u32 operation, float x, float y) {
    const u32 record = m_writer.record(AsoClass("MatrixBlendOperand").c_str(), 16);
    m_writer.put_be_u32(record + 4, operation);
    m_writer.put_be_f32(record + 8, x);
    m_writer.put_be_f32(record + 12, y);
    return record;
}

// The angle is written even when cached is false; the flag is stored as a whole word of 1 or 0.
u32 AsoWriter::TurnOperand(u32 operation, float turn, bool cached, float angle) {
    const u32 record = m_writer.record(AsoClass("TurnOperand").c_str(), 20);
    m_writer.put_be_u32(record + 4, operation);
    m_writer.put_be_f32(record + 8, turn);
    m_writer.put_be_u32(record + 12, cached ? 1 : 0);
    m_writer.put_be_f32(record + 16, angle);
    return record;
}

// Each entry gets its own operand record even when the operation repeats, while the operation
// itself stays shared. An empty list gives a compound with no operands.
u32 AsoWriter::Sequence(const std::vector<u32>& operations) {
    std::vector<u32> operands;
    for (u32 op : operations)
        operands.push_back(SimpleOperand(op));
    return Compound(SequenceOperator(), operands);
}

std::vector<u8> AsoWriter::Take() {
    if (!m_bank.empty()) {
        // The space is rounded up to 16 bytes but the header records the true length: a 20-byte
        // bank takes 32 bytes and is stored as 20. Without a bank, the header words at 24 and 28
        // are left alone.
        const u32 at = m_writer.block(u32(m_bank.size() + 15) & ~15u, 16);
        for (size_t i = 0; i < m_bank.size(); ++i)
            m_writer.put_u8(at + u32(i), m_bank[i]);
        m_writer.put_be_u32(24, at);
        m_writer.put_be_u32(28, u32(m_bank.size()));
        m_bank.clear();
    }
    return m_writer.take();
}

// --- a state of every class ----------------------------------------------------------------------

std::vector<u8> AsoEveryClass(const std::vector<u8>& bankObject) {
    AsoWriter w(7);
    // The walk and wave records are linked from several of the compounds below, so the image also
    // covers records reached along more than one path.
    const u32 walk = w.Animation(0, 1, 1, "walk", {{0, 0xC811, 3, 0, 0}, {10, 0x0042, 1, 2, 3}});
    const u32 wave = w.Animation(1, 1, 3, "wave");
    const u32 message = w.Message();
    const u32 all = w.Sequence({walk, wave, message});
    w.Substate(0, all, "all");
    w.Substate(1, walk, "walk");
    // C++ does not fix whether the operator or the operand list is evaluated first, so the order
    // of these records in the image may differ between compilers. The links hold either way,
    // because each call returns the offset of its own record.
    const u32 blend = w.Compound(w.LinearBlendOperator("speed", {{0, 0}, {1, 1}}),
                                 {w.SimpleOperand(walk), w.SimpleOperand(wave)});
    // The single region uses all three operands, placed at (0, 0), (1, 0) and (0, 1). The third is
    // the linear blend above, which nests one compound in another.
    const u32 matrix = w.Compound(w.MatrixBlendOperator("x", "y", {{0, 1, 2}}),
                                  {w.MatrixBlendOperand(walk, 0, 0), w.MatrixBlendOperand(wave, 1, 0),
                                   w.MatrixBlendOperand(blend, 0, 1)});
    w.Substate(2, matrix, "blend");
    const u32 turn = w.Compound(w.TurnOperator("heading"),
                                {w.TurnOperand(walk, 0.25f), w.TurnOperand(wave, 0.75f, true, 1.5f)});
    w.Substate(3, turn, "turn");
    // Both weighted operands lead to further compounds, so the selection and script operators are
    // reached only through the random one.
    const u32 pick = w.Compound(w.RandomOperator(),
                                {w.WeightedOperand(w.Compound(w.SelectionOperator("choice"),
                                                              {w.SimpleOperand(walk), w.SimpleOperand(wave)}),
                                                   2),
                                 w.WeightedOperand(w.Compound(w.ScriptOperator("return 1"),
                                                              {w.SimpleOperand(wave), w.SimpleOperand(walk)}),
                                                   1)});
    w.Substate(4, pick, "pick");
    // The target is a substate index, not a record offset: 1 is the substate named "walk".
    const u32 jump = w.Transition(1, 6, "to walk");
    w.Substate(5, w.Compound(w.AuthoredTransitionOperator(3, 5), {w.WeightedOperand(wave, 5),
                                                                   w.WeightedOperand(jump, 7)}),
               "authored");
    w.Substate(6, w.Sequence({walk, jump}), "jump");
    if (!bankObject.empty()) w.Bank(bankObject);
    return w.Take();
}

// --- hostile images ------------------------------------------------------------------------------

std::vector<HostileAso> HostileAsoImages() {
    std::vector<HostileAso> out;
    auto add = [&](const std::string& what, std::vector<u8> bytes) { out.push_back({what, std::move(bytes)}); };
    // Works on its own copy, so one finished image can serve several cases. A patch that does not
    // fit inside the image changes nothing, so the offset has to be right for a case to be broken
    // at all.
    auto patch = [](std::vector<u8> bytes, u32 at, u32 value) {
        if (at + 4 <= bytes.size()) store_be_u32(bytes.data() + at, value);
        return bytes;
    };

    {
        AsoWriter w(1);
        // Writes the class key directly instead of deriving it from a class name, so the key can
        // be one that belongs to no class.
        const u32 record = w.writer().record_hash(0x12345678, 8);
        w.Substate(0, record, "x");
        add("an unregistered class key", w.Take());
    }
    {
        AsoWriter w(1);
        w.Substate(0, w.SequenceOperator(), "x");
        add("an operator where an operation belongs", w.Take());
    }
    {
        AsoWriter w(1);
        const u32 anim = w.Animation(0);
        // AsoEveryClass gives its random operator weighted operands; here the operand has no
        // weight word.
        w.Substate(0, w.Compound(w.RandomOperator(), {w.SimpleOperand(anim)}), "x");
        add("a plain operand under a random operator", w.Take());
    }
    {
        AsoWriter w(1);
        const u32 anim = w.Animation(0);
        w.Substate(0, w.Compound(anim, {w.SimpleOperand(anim)}), "x");
        add("an operation where an operator belongs", w.Take());
    }
    {
        AsoWriter w(1);
        w.Substate(0, w.Animation(0), "x");
        std::vector<u8> bytes = w.Take();
        // Offset 40 is the table entry of substate 0, the first word after the header.
        add("a substate offset past the end", patch(bytes, 40, u32(bytes.size()) + 8));
    }
    {
        AsoWriter w(1);
        w.Substate(0, w.Animation(0), "x");
        std::vector<u8> bytes = w.Take();
        // At 4 bytes an entry this count needs 2^32 bytes, which wraps to 0 in 32-bit arithmetic,
        // so a size check done in 32 bits would let it through.
        add("a substate count past the file", patch(bytes, 36, 0x40000000));
    }
    {
        AsoWriter w(1);
        w.Substate(0, w.Animation(0), "x");
        std::vector<u8> bytes = w.Take();
        // Cuts the file inside the 40-byte header, before the substate count at 36.
        bytes.resize(30);
        add("a file shorter than its header", bytes);
    }
    {
        AsoWriter w(1);
        const u32 op = w.Animation(0);
        w.Substate(0, op, "x");
        std::vector<u8> bytes = w.Take();
        // The table entry leads to the substate record, whose operation offset is at 4. Both cases
        // below change that one word.
        const u32 substate = load_be_u32(bytes.data() + 40);
        // The file's size is the first offset outside it, which tests the exact boundary.
        add("an operation offset past the end", patch(bytes, substate + 4, u32(bytes.size())));
        add("a misaligned operation", patch(bytes, substate + 4, op + 2));
    }
    {
        AsoWriter w(1);
        const u32 compound = w.Sequence({w.Animation(0), w.Animation(1)});
        w.Substate(0, compound, "x");
        // The word at 4 is the operand count. The new value asks for 0x40000000 bytes of offsets,
        // which does not wrap and is simply far too large.
        add("an operand count past the file", patch(w.Take(), compound + 4, 0x10000000));
    }
    {
        AsoWriter w(1);
        // The 16-bit count is the upper half of the big-endian word at 16, so the store below
        // makes it 65535. Such a record would take 40 + 12 * 65534 = 786448 bytes.
        const u32 anim = w.Animation(0, 1, 1, "", {{0, 1, 0, 0, 0}});
        w.Substate(0, anim, "x");
        std::vector<u8> bytes = w.Take();
        // The opcode count grows the record past the file's end.
        store_be_u32(bytes.data() + anim + 16, u32(0xFFFF) << 16);
        add("an opcode count past the file", bytes);
    }
    {
        AsoWriter w(1);
        const u32 anim = w.Animation(0, 1, 1, "walk");
        w.Substate(0, anim, "x");
        // Only the length at 24 changes; the text offset at 20 stays valid.
        add("a name length past the file", patch(w.Take(), anim + 24, 0x7FFFFFF0));
    }
    {
        AsoWriter w(1);
        const u32 anim = w.Animation(0, 1, 1, "walk");
        w.Substate(0, anim, "x");
        std::vector<u8> bytes = w.Take();
        // "walk" has four letters, so its terminator is the byte at name + 4.
        const u32 name = load_be_u32(bytes.data() + anim + 20);
        bytes[name + 4] = 'X'; // over the terminator
        add("an unterminated name", bytes);
    }
    {
        AsoWriter w(1);
        w.Substate(0, w.Animation(0), "x");
        std::vector<u8> bytes = w.Take();
        // 48 is a multiple of 16, so the first case fails on length alone: 48 plus the whole
        // file's size runs past the end. The second moves the offset to 52, four off the boundary,
        // with a length of 4 that fits in the file.
        bytes = patch(bytes, 24, 48);
        add("a bank image past the end", patch(bytes, 28, u32(bytes.size())));
        add("a bank image off its 16-byte boundary", patch(patch(bytes, 24, 52), 28, 4));
    }
    {
        AsoWriter w(1);
        w.Substate(0, w.Animation(0), "x");
        // Take places and sizes this bank correctly, so only its contents are wrong.
        w.Bank(std::vector<u8>(64, 0x5A));
        add("a bank image that does not link", w.Take());
    }
    {
        AsoWriter w(1);
        const u32 sequence = w.SequenceOperator();
        // The operand has to exist before the compound that lists it, so it starts with operation
        // 0 and is pointed back at the compound once that offset is known.
        const u32 operand = w.SimpleOperand(0);
        const u32 compound = w.Compound(sequence, {operand});
        w.writer().put_be_u32(operand + 4, compound);
        w.Substate(0, compound, "x");
        add("a cycle", w.Take());
    }
    {
        AsoWriter w(1);
        const u32 anim = w.Animation(0);
        // One more than the 16 operands used at each level of the nested graph below.
        w.Substate(0, w.Sequence(std::vector<u32>(17, anim)), "x");
        add("17 sequence operands", w.Take());
    }
    {
        AsoWriter w(1);
        const u32 anim = w.Animation(0);
        // One operand record listed five times. Five ranges go with it, so the number of operands
        // is the only thing wrong.
        std::vector<u32> operands(5, w.SimpleOperand(anim));
        w.Substate(0, w.Compound(w.LinearBlendOperator("v", std::vector<AsoRange>(5, {0, 1})), operands), "x");
        add("5 linear-blend operands", w.Take());
    }
    {
        AsoWriter w(1);
        const u32 anim = w.Animation(0);
        std::vector<u32> operands(2, w.SimpleOperand(anim));
        w.Substate(0, w.Compound(w.LinearBlendOperator("v", {{0, 1}}), operands), "x");
        add("a linear blend with fewer ranges than operands", w.Take());
    }
    {
        AsoWriter w(1);
        const u32 anim = w.Animation(0);
        // The region names operands 0 to 2, which exist, so the length of the list is the only
        // fault.
        std::vector<u32> operands(8, w.MatrixBlendOperand(anim, 0, 0));
        w.Substate(0, w.Compound(w.MatrixBlendOperator("x", "y", {{0, 1, 2}}), operands), "x");
        add("8 matrix-blend operands", w.Take());
    }
    {
        AsoWriter w(1);
        const u32 anim = w.Animation(0);
        std::vector<u32> operands(3, w.MatrixBlendOperand(anim, 0, 0));
        // Three operands have positions 0 to 2, so 3 is the first one outside.
        w.Substate(0, w.Compound(w.MatrixBlendOperator("x", "y", {{0, 1, 3}}), operands), "x");
        add("a region naming an operand past the list", w.Take());
    }
    // The lambda is called on the spot and passes its finished image to add. The compound is a
    // full 12-byte record with a count of 0, so what it lacks is operands and not a valid
    // operator.
    add("a random operator without operands", [] {
        AsoWriter w(1);
        w.Substate(0, w.Compound(w.RandomOperator(), {}), "x");
        return w.Take();
    }());
    add("a selection operator without operands", [] {
        AsoWriter w(1);
        w.Substate(0, w.Compound(w.SelectionOperator("v"), {}), "x");
        return w.Take();
    }());
    add("a script operator without operands", [] {
        AsoWriter w(1);
        w.Substate(0, w.Compound(w.ScriptOperator("x"), {}), "x");
        return w.Take();
    }());
    add("a maximum loop count below the minimum", [] {
        AsoWriter w(1);
        // The minimum is 3 and the maximum 2.
        w.Substate(0, w.Animation(0, 3, 2), "x");
        return w.Take();
    }());
    add("a compound without an operator", [] {
        AsoWriter w(1);
        w.Substate(0, w.Compound(0, {w.SimpleOperand(w.Animation(0))}), "x");
        return w.Take();
    }());
    {
        // Shared records nest to a tree of 16^4 tasks.
        AsoWriter w(1);
        u32 level = w.Animation(0);
        // Each pass adds 16 operands, an operator and a compound, 18 records in all, and
        // multiplies the expanded leaves by 16. So 73 records, the animation included, stand for
        // 65536 leaves, and a limit on file size would not catch it.
        for (int i = 0; i < 4; ++i)
            level = w.Sequence(std::vector<u32>(16, level));
        w.Substate(0, level, "x");
        add("a graph that builds more than 4096 tasks", w.Take());
    }
    {
        // Only substate 0 is written; the table entry of substate 1, at 40 + 4 = 44, is filled by
        // the patch. It points at the animation's maximum loop word, which is inside the file, so
        // a bounds check alone accepts it.
        AsoWriter w(2);
        const u32 anim = w.Animation(0);
        w.Substate(0, anim, "x");
        std::vector<u8> bytes = w.Take();
        // Substate 1 points into the middle of the animation record.
        add("a substate inside another record", patch(bytes, 44, anim + 8));
    }
    return out;
}

} // namespace tools::anim
