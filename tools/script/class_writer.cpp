// The script class writer and the reading of a prepared class back into a model.
#include "tools/script/class_writer.h"

#include "platform/bytes.h"
#include "source/ai_script/bsfile.h"

#include <cstring>
#include <stdexcept>

namespace tools::script {

namespace {

// Turns a class model into the bytes of its two files, and a prepared class back into a model.
// write_class reserves the header, class record and tables in one buffer, appends what they point
// to and patches the file offsets in once they are known, noting them in the layout as it goes.
// The second file takes the base class name and the code words. Labels become addresses through
// code_address, both while writing and in resolved, whose result has the label-free form that
// read_class produces.
constexpr uint32_t kClassOffset = BS_SIN_CLASS_OFFSET;

// A name as long as the field is refused too, so at least one fill byte follows the characters.
void put_name(ByteWriter& w, const std::string& name, const char* what) {
    if (name.size() >= BS_NAME_SIZE) throw std::runtime_error(std::string(what) + " too long: " + name);
    w.put_bytes(name.data(), name.size());
    w.put_fill(BS_NAME_SIZE - name.size());
}

uint32_t u32_of(size_t n) {
    return static_cast<uint32_t>(n);
}

} // namespace

// A label wins; the address counts only when the label is empty, and is then returned unchecked.
// Labels are looked up in the machine's own block and get its level: word 5 at level 2 gives
// 0x02000005. Ancestor code therefore needs an explicit address.
uint32_t code_address(const Machine& m, const CodeRef& ref) {
    if (ref.label.empty()) return ref.address;
    auto it = m.code.labels.find(ref.label);
    if (it == m.code.labels.end()) throw std::runtime_error("unknown label: " + ref.label);
    return BSMakeCodeAddress(m.level, it->second);
}

ClassFiles write_class(const ClassModel& model) {
    ClassFiles out;
    Layout& layout = out.layout;
    ByteWriter w;
    w.put_fill(BS_SIN_HEADER_SIZE);
    w.put_fill(sizeof(BSClass_struct)); // the class record, filled in below

    // String table and strings.
    const uint32_t strings = u32_of(model.strings.size());
    // The patches below assume the table starts at BS_SIN_BODY_OFFSET, so the header and class
    // record reserved above must end exactly there. A class without strings stores 0 instead.
    layout.stringTable = strings ? BS_SIN_BODY_OFFSET : 0;
    w.put_fill(4 * strings);
    for (uint32_t k = 0; k < strings; k++) {
        uint32_t at = u32_of(w.size());
        layout.strings.push_back(at);
        w.put_cstr(model.strings[k].c_str());
        w.align(4);
        w.patch_le_u32(BS_SIN_BODY_OFFSET + 4 * k, at);
    }

    // Machine records, then each machine's tables, own states and handler arrays.
    const uint32_t machines = u32_of(model.machines.size());
    if (machines > 0xFFFF) throw std::runtime_error("too many machines");
    layout.machines = u32_of(w.size());
    w.put_fill(sizeof(BSCode_struct) * machines);
    uint64_t instanceSize = 0;
    uint32_t eventBits[BS_NUM_EVENTS / 32] = {};
    for (uint32_t i = 0; i < machines; i++) {
        const Machine& m = model.machines[i];
        const uint32_t n = u32_of(m.states.size());
        if (n > 0xFFFF) throw std::runtime_error("too many states");
        MachineLayout ml;
        ml.record = layout.machines + i * u32_of(sizeof(BSCode_struct));
        ml.codeLevels = u32_of(w.size());
        // One slot for every level from 0 to the machine's own, so level 2 takes three. They stay
        // as fill here; in a prepared class, read_class finds the machine's own block through the
        // last slot.
        w.put_fill(4 * (m.level + 1u));
        ml.states = u32_of(w.size());
        w.put_fill(4 * n);
        ml.stateRecords.assign(n, 0);
        ml.events.assign(n, 0);
        ml.messages.assign(n, 0);
        for (uint32_t j = 0; j < n; j++) {
            const State& s = m.states[j];
            uint32_t stored = s.kind == StateKind::Absent ? BS_STATE_ABSENT : BS_STATE_INHERITED;
            if (s.kind == StateKind::Own) {
                if (s.events.size() > 255 || s.messages.size() > 255)
                    throw std::runtime_error("more than 255 handlers on a state");
                // A record offset can't be 0, because the file header comes first, so a 0 left in
                // stateRecords tells the last loop to skip the state.
                stored = ml.stateRecords[j] = u32_of(w.size());
                w.put_fill(sizeof(BSCode_StateTableEntry_struct));
            }
            w.patch_le_u32(ml.states + 4 * j, stored);
        }
        // Handler arrays follow all of the machine's state records, events before messages. A
        // state without handlers keeps offset 0.
        for (uint32_t j = 0; j < n; j++) {
            const State& s = m.states[j];
            if (s.kind != StateKind::Own || s.events.empty()) continue;
            ml.events[j] = u32_of(w.size());
            for (const EventHandler& e : s.events) {
                w.put_le_u32(code_address(m, e.code));
                w.put_le_u16(e.id);
                w.put_u8(e.priority);
                w.put_u8(e.flags);
                // Event 41 sets bit 9 of word 1. An id past the range is still written to the
                // handler array but gets no bit, as its index would fall outside eventBits.
                if (e.id < BS_NUM_EVENTS) eventBits[e.id / 32] |= 1u << (e.id % 32);
            }
        }
        for (uint32_t j = 0; j < n; j++) {
            const State& s = m.states[j];
            if (s.kind != StateKind::Own || s.messages.empty()) continue;
            ml.messages[j] = u32_of(w.size());
            for (const MessageHandler& h : s.messages) {
                w.put_le_u32(code_address(m, h.code));
                w.put_le_u32(h.filterWord);
                w.put_le_u16(h.id);
                w.put_u8(h.filterKind);
                w.put_u8(h.flags);
            }
        }
        // The state records are filled last, when the offsets of their handler arrays are known.
        for (uint32_t j = 0; j < n; j++) {
            const State& s = m.states[j];
            uint32_t r = ml.stateRecords[j];
            if (!r) continue;
            w.patch_le_u32(r + offsetof(BSCode_StateTableEntry_struct, m_uEntryCode), code_address(m, s.entry));
            w.patch_le_u32(r + offsetof(BSCode_StateTableEntry_struct, m_pEventHandlers), ml.events[j]);
            w.patch_le_u32(r + offsetof(BSCode_StateTableEntry_struct, m_pMessageHandlers), ml.messages[j]);
            w.patch_le_u16(r + offsetof(BSCode_StateTableEntry_struct, m_uParent), s.parent);
            w.patch_u8(r + offsetof(BSCode_StateTableEntry_struct, m_uLevel), s.level);
            w.patch_u8(r + offsetof(BSCode_StateTableEntry_struct, m_nMessageHandlers), static_cast<uint8_t>(s.messages.size()));
            w.patch_u8(r + offsetof(BSCode_StateTableEntry_struct, m_nEventHandlers), static_cast<uint8_t>(s.events.size()));
        }
        w.patch_le_u32(ml.record + offsetof(BSCode_struct, m_pCodeLevels), ml.codeLevels);
        w.patch_le_u32(ml.record + offsetof(BSCode_struct, m_uWord4), m.word4);
        w.patch_le_u32(ml.record + offsetof(BSCode_struct, m_pStates), ml.states);
        w.patch_le_u16(ml.record + offsetof(BSCode_struct, m_nStates), static_cast<uint16_t>(n));
        w.patch_le_u16(ml.record + offsetof(BSCode_struct, m_nGlobals), m.globals);
        w.patch_le_u16(ml.record + offsetof(BSCode_struct, m_uInitialState), m.initialState);
        w.patch_u8(ml.record + offsetof(BSCode_struct, m_uLevel), m.level);
        // Each machine adds a thread record and 4 bytes per global to the instance, so 3 globals
        // cost 12 bytes on top of the record.
        instanceSize += BS_THREAD_RECORD_SIZE + 4u * m.globals;
        // ml is moved away here and must not be used below. Its block offset is set later, by
        // machine index, when the second file is written.
        layout.perMachine.push_back(std::move(ml));
    }

    // The class record.
    if (model.name.size() >= BS_NAME_SIZE) throw std::runtime_error("class name too long: " + model.name);
    for (size_t k = 0; k < model.name.size(); k++)
        w.patch_u8(kClassOffset + offsetof(BSClass_struct, m_szName) + k, static_cast<uint8_t>(model.name[k]));
    w.patch_le_u32(kClassOffset + offsetof(BSClass_struct, m_pCode), layout.machines);
    w.patch_le_u32(kClassOffset + offsetof(BSClass_struct, m_uClassID), model.classId);
    w.patch_le_u32(kClassOffset + offsetof(BSClass_struct, m_uInstanceSize), static_cast<uint32_t>(instanceSize));
    w.patch_le_u16(kClassOffset + offsetof(BSClass_struct, m_nMachines), static_cast<uint16_t>(machines));
    w.patch_u8(kClassOffset + offsetof(BSClass_struct, m_uBuildMarker), model.buildMarker);
    w.patch_le_u32(kClassOffset + offsetof(BSClass_struct, m_nStrings), strings);
    w.patch_le_u32(kClassOffset + offsetof(BSClass_struct, m_pStrings), layout.stringTable);
    for (uint32_t k = 0; k < BS_NUM_EVENTS / 32; k++)
        w.patch_le_u32(kClassOffset + offsetof(BSClass_struct, m_uEventBits) + 4 * k, eventBits[k]);
    out.sin = w.take();

    // The `.cbs` file: header, base class name, one block per machine.
    ByteWriter c;
    c.put_fill(BS_HEADER_WORD_OFFSET);
    c.put_le_u32(0);
    put_name(c, model.base, "base class name");
    c.put_le_s32(static_cast<int32_t>(machines));
    for (uint32_t i = 0; i < machines; i++) {
        const Code& code = model.machines[i].code;
        // Points at the word count, so the first code word is 4 bytes further on. An empty block
        // is just a count of 0.
        layout.perMachine[i].block = u32_of(c.size());
        c.put_le_u32(u32_of(code.words.size()));
        for (uint32_t word : code.words) c.put_le_u32(word);
    }
    out.cbs = c.take();
    return out;
}

// Works on a copy. Inherited and absent states are skipped, as write_class takes no code from
// them. A machine's labels are cleared only after its references are resolved, because
// code_address looks them up there.
ClassModel resolved(const ClassModel& model) {
    ClassModel r = model;
    for (Machine& m : r.machines) {
        auto resolve = [&m](CodeRef& ref) {
            // Computed first, since the next line wipes the label it depends on.
            uint32_t address = code_address(m, ref);
            ref = CodeRef();
            ref.address = address;
        };
        for (State& s : m.states) {
            if (s.kind != StateKind::Own) continue;
            resolve(s.entry);
            for (EventHandler& e : s.events) resolve(e.code);
            for (MessageHandler& h : s.messages) resolve(h.code);
        }
        m.code.labels.clear();
    }
    return r;
}

// Follows the pointers of a prepared class. Code references come back as addresses with empty
// labels, just as resolved leaves them, so the two models can be compared.
ClassModel read_class(const BSClass_struct* cls, const BSClass_struct* base) {
    ClassModel model;
    model.name = cls->m_szName;
    model.base = cls->BaseName();
    model.classId = cls->m_uClassID;
    model.buildMarker = cls->m_uBuildMarker;
    for (s32 k = 0; k < cls->m_nStrings; k++) model.strings.push_back(cls->m_pStrings.get()[k].get());
    for (uint32_t i = 0; i < cls->m_nMachines; i++) {
        const BSCode_struct& rec = cls->m_pCode.get()[i];
        // A machine index the base class doesn't have leaves this null, and then none of the
        // machine's states count as inherited.
        const BSCode_struct* baseRec = base && i < base->m_nMachines ? &base->m_pCode.get()[i] : nullptr;
        Machine m;
        m.globals = rec.m_nGlobals;
        m.initialState = rec.m_uInitialState;
        m.level = rec.m_uLevel;
        m.word4 = rec.m_uWord4;
        for (uint32_t j = 0; j < rec.m_nStates; j++) {
            const BSCode_StateTableEntry_struct* s = rec.m_pStates.get()[j];
            if (!s) {
                m.states.push_back(State::absent());
                continue;
            }
            // Inheritance shows as the same record pointer at the same index, not as equal
            // contents. The index check comes first, since a class may have more states than its
            // base.
            if (baseRec && j < baseRec->m_nStates && baseRec->m_pStates.get()[j].get() == s) {
                m.states.push_back(State::inherited());
                continue;
            }
            State st;
            st.entry.address = s->m_uEntryCode;
            st.parent = s->m_uParent;
            st.level = s->m_uLevel;
            for (uint32_t k = 0; k < s->m_nEventHandlers; k++) {
                const BSCode_EventHandlerEntry_struct& e = s->m_pEventHandlers.get()[k];
                EventHandler h;
                h.id = e.m_uEventID;
                h.priority = e.m_uPriority;
                h.flags = e.m_uFlags;
                h.code.address = e.m_uCode;
                st.events.push_back(h);
            }
            for (uint32_t k = 0; k < s->m_nMessageHandlers; k++) {
                const BSCode_MessageHandlerEntry_struct& e = s->m_pMessageHandlers.get()[k];
                MessageHandler h;
                h.id = e.m_uMessageID;
                h.filterKind = e.m_uFilterKind;
                h.filterWord = e.m_uFilter;
                h.flags = e.m_uFlags;
                h.code.address = e.m_uCode;
                st.messages.push_back(h);
            }
            m.states.push_back(std::move(st));
        }
        // Takes just the block of the machine's own level, not those of its ancestors. A null
        // block leaves the words empty.
        const u32* block = rec.m_pCodeLevels.get()[rec.m_uLevel];
        uint32_t words = BSFileGetCodeBlockWords(cls, i, rec.m_uLevel);
        if (block) m.code.words.assign(block, block + words);
        model.machines.push_back(std::move(m));
    }
    return model;
}

} // namespace tools::script
