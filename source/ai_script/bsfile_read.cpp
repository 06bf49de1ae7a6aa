// The class reader: checks a `.sin`/`.cbs` pair and its base class, then prepares the `.sin` image in
// place (addresses of machines, tables, states, handler arrays, strings and code blocks, inherited
// states and code levels from the base class, the instance size and the event bit set).
//
// Everything is checked before anything is written, in three steps: the structure of both files
// (placed by walking the layout from offset 264, never by stored addresses), then the base class
// (read through the database), then what depends on it (inherited and absent states, initial
// states, parent chains, the code of every level (bscodecheck.h) and the code addresses against it).
#include "source/ai_script/bsfile.h"

#include "lib/system/big.h"
#include "platform/bytes.h"
#include "platform/os/os.h"
#include "source/ai_script/bscodecheck.h"
#include "source/ai_script/bsfile_private.h"
#include "source/system/debugmsg.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr u32 round4(u64 n) {
    return static_cast<u32>((n + 3) & ~u64(3));
}

// One own state of a machine: file offsets of its record and handler arrays (0 for none).
struct OwnState {
    u32 record = 0;
    u32 events = 0;
    u32 messages = 0;
};

// One kind of handler array: where a state record keeps its count, the entry size, the plan's field
// for the array, and the limits of the entry's id and of one byte field (priority or filter kind).
struct HandlerKind {
    const char* name;
    u32 countField;
    u32 entrySize;
    u32 OwnState::*array;
    const char* countFault;
    u32 idField;
    u32 idLimit;
    const char* idFault;
    u32 byteField;
    u32 byteMax;
    const char* byteFault;
};

constexpr HandlerKind kEventHandlers = {
    "event handler", offsetof(BSCode_StateTableEntry_struct, m_nEventHandlers),
    sizeof(BSCode_EventHandlerEntry_struct), &OwnState::events, "event handler count runs past the end of the file",
    offsetof(BSCode_EventHandlerEntry_struct, m_uEventID), BS_NUM_EVENTS, "event id above 511",
    offsetof(BSCode_EventHandlerEntry_struct, m_uPriority), BS_NUM_PRIORITIES - 1, "priority above 15"};
constexpr HandlerKind kMessageHandlers = {
    "message handler", offsetof(BSCode_StateTableEntry_struct, m_nMessageHandlers),
    sizeof(BSCode_MessageHandlerEntry_struct), &OwnState::messages, "message handler count runs past the end of the file",
    offsetof(BSCode_MessageHandlerEntry_struct, m_uMessageID), BS_NUM_MESSAGES, "message id above 443",
    offsetof(BSCode_MessageHandlerEntry_struct, m_uFilterKind), BS_MAX_FILTER_KIND, "filter kind above 4"};

struct MachinePlan {
    u32 record = 0;     // the machine record
    u32 codeLevels = 0; // its code-level table
    u32 states = 0;     // its state pointer table
    u32 level = 0;      // L
    u32 count = 0;      // N
    std::vector<u32> stored;   // per state index: the stored table word
    std::vector<OwnState> own; // per state index, for own states
    u32 block = 0;             // `.cbs` offset of the first code word
    u32 blockWords = 0;
    // Filled once the base class is known:
    std::vector<const BSCode_StateTableEntry_struct*> resolved; // per state index, null = none
    std::vector<ptr32<u32>> codeLevels32;                        // L + 1 entries
    std::vector<u32> levelWords;                                 // L + 1 entries
};

// A state as the checks see it: own states through the plan (their handler addresses are not
// written yet), inherited states through the base class's prepared record.
struct StateRef {
    const BSCode_StateTableEntry_struct* rec = nullptr;
    const BSCode_EventHandlerEntry_struct* events = nullptr;
    const BSCode_MessageHandlerEntry_struct* messages = nullptr;
    u32 recordOffset = 0; // in the `.sin` file, 0 for an inherited state
};

class ClassReader {
public:
    ClassReader(const char* name, u8* sin, u32 sinSize, u8* cbs, u32 cbsSize)
        : m_sin(sin), m_sinSize(sinSize), m_cbs(cbs), m_cbsSize(cbsSize), m_sinView(sin, sinSize),
          m_cbsView(cbs, cbsSize) {
        std::snprintf(m_sinFile, sizeof m_sinFile, "%s.sin", name);
        std::snprintf(m_cbsFile, sizeof m_cbsFile, "%s.cbs", name);
    }

    bool check_structure() { return check_sin() && check_cbs(); }
    const char* base_name() const { return reinterpret_cast<const char*>(m_cbs + BS_CBS_BASE_NAME_OFFSET); }
    // Resolves states and code levels against the base class (none: null) and checks what depends on
    // them; notes a machine of a derived level that has no base code to copy.
    bool check_with_base(const BSClass_struct* base, const BSPreparedClass* basePrepared);
    BSClass_struct* prepare(std::vector<std::vector<u32>>* levelWords);
    bool no_base_code() const { return m_noBaseCode; }

    bool fail_cbs(const char* record, const char* what, u64 offset) { return fail(m_cbsFile, record, what, offset); }
    const char* cbs_file() const { return m_cbsFile; }

private:
    bool fail(const char* file, const char* record, const char* what, u64 offset) {
        OSReport("ERROR: script class file %s refused: %s: %s (offset %llu)\n", file, record, what,
                 static_cast<unsigned long long>(offset));
        BSFileNoteRefusal(file, BS_REFUSED_DAMAGED);
        return false;
    }
    bool fail_sin(const char* record, const char* what, u64 offset) { return fail(m_sinFile, record, what, offset); }
    // "machine 2", "machine 2 state 5" or "machine 2 state 5 event handler 1", in a buffer of the reader.
    const char* where(u32 machine, const char* what = nullptr, u32 a = 0, const char* sub = nullptr, u32 b = 0) {
        if (sub)
            std::snprintf(m_where, sizeof m_where, "machine %u %s %u %s %u", machine, what, a, sub, b);
        else if (what)
            std::snprintf(m_where, sizeof m_where, "machine %u %s %u", machine, what, a);
        else
            std::snprintf(m_where, sizeof m_where, "machine %u", machine);
        return m_where;
    }

    bool check_sin();
    bool check_strings();
    bool check_machine(u32 index);
    bool place_handlers(u32 index, MachinePlan& m, const HandlerKind& kind);
    bool check_cbs();
    StateRef state(const MachinePlan& m, u32 j) const;
    bool check_code(const MachinePlan& m, const BSCodeCheck& code, u32 address, const char* record, u64 offset);
    bool verify_code(u32 index, const MachinePlan& m, BSCodeCheck& code);
    bool check_states(u32 index, const MachinePlan& m);

    u8* m_sin;
    u32 m_sinSize;
    u8* m_cbs;
    u32 m_cbsSize;
    ByteView m_sinView;
    ByteView m_cbsView;
    char m_sinFile[BS_NAME_SIZE + 8];
    char m_cbsFile[BS_NAME_SIZE + 8];
    char m_where[160];

    u32 m_machineCount = 0;
    s32 m_stringCount = 0;
    u32 m_stringTable = 0;
    u32 m_stringsEnd = 0; // end of the strings walked after the table slot
    u32 m_machines = 0;   // first machine record
    u32 m_walkEnd = 0;    // end of everything placed by the walk
    u32 m_pos = 0;        // the walk's running position
    std::vector<MachinePlan> m_plan;
    u64 m_instanceSize = 0;
    bool m_noBaseCode = false;
};

// --- structure of the `.sin` file ---------------------------------------------------------------

bool ClassReader::check_sin() {
    constexpr u32 c = BS_SIN_CLASS_OFFSET;
    if (m_sinSize < BS_SIN_BODY_OFFSET) return fail_sin("class record", "file ends inside the class record", m_sinSize);
    if (!std::memchr(m_sin + c + offsetof(BSClass_struct, m_szName), 0, BS_NAME_SIZE))
        return fail_sin("class record", "class name not terminated", c + offsetof(BSClass_struct, m_szName));
    m_machineCount = m_sinView.le_u16(c + offsetof(BSClass_struct, m_nMachines));
    m_stringCount = m_sinView.le_s32(c + offsetof(BSClass_struct, m_nStrings));
    m_stringTable = m_sinView.le_u32(c + offsetof(BSClass_struct, m_pStrings));
    if (m_stringCount < 0) return fail_sin("class record", "string count negative", c + offsetof(BSClass_struct, m_nStrings));
    u64 pos = BS_SIN_BODY_OFFSET + u64(4) * static_cast<u32>(m_stringCount);
    if (pos > m_sinSize)
        return fail_sin("class record", "string count runs past the end of the file", c + offsetof(BSClass_struct, m_nStrings));
    // The strings follow the table's slot, each its length + 1 rounded up to 4 bytes.
    for (s32 k = 0; k < m_stringCount; k++) {
        const u8* s = pos < m_sinSize ? static_cast<const u8*>(std::memchr(m_sin + pos, 0, m_sinSize - pos)) : nullptr;
        if (!s) return fail_sin("strings", "string not terminated", pos);
        pos += round4(static_cast<u64>(s - (m_sin + pos)) + 1);
        if (pos > m_sinSize) return fail_sin("strings", "string padding runs past the end of the file", pos);
    }
    m_stringsEnd = static_cast<u32>(pos);
    m_machines = m_stringsEnd;
    if (u64(m_machines) + u64(m_machineCount) * sizeof(BSCode_struct) > m_sinSize)
        return fail_sin("machine records", "machine count runs past the end of the file", c + offsetof(BSClass_struct, m_nMachines));
    m_pos = m_machines + m_machineCount * static_cast<u32>(sizeof(BSCode_struct));
    m_plan.resize(m_machineCount);
    for (u32 i = 0; i < m_machineCount; i++)
        if (!check_machine(i)) return false;
    m_walkEnd = m_pos;
    return check_strings();
}

bool ClassReader::check_machine(u32 i) {
    MachinePlan& m = m_plan[i];
    m.record = m_machines + i * static_cast<u32>(sizeof(BSCode_struct));
    m.count = m_sinView.le_u16(m.record + offsetof(BSCode_struct, m_nStates));
    m.level = m_sinView.byte(m.record + offsetof(BSCode_struct, m_uLevel));
    u32 initial = m_sinView.le_u16(m.record + offsetof(BSCode_struct, m_uInitialState));
    m_instanceSize += BS_THREAD_RECORD_SIZE + 4u * m_sinView.le_u16(m.record + offsetof(BSCode_struct, m_nGlobals));
    if (initial >= m.count)
        return fail_sin(where(i), "initial state at or past the state count", m.record + offsetof(BSCode_struct, m_uInitialState));

    auto take = [&](u64 bytes) {
        if (m_pos + bytes > m_sinSize) return false;
        m_pos += static_cast<u32>(bytes);
        return true;
    };
    m.codeLevels = m_pos;
    if (!take(u64(4) * (m.level + 1)))
        return fail_sin(where(i), "code level runs past the end of the file", m.record + offsetof(BSCode_struct, m_uLevel));
    m.states = m_pos;
    if (!take(u64(4) * m.count))
        return fail_sin(where(i), "state count runs past the end of the file", m.record + offsetof(BSCode_struct, m_nStates));
    m.stored.resize(m.count);
    m.own.resize(m.count);
    for (u32 j = 0; j < m.count; j++) {
        u32 stored = m.stored[j] = m_sinView.le_u32(m.states + 4 * j);
        if (stored == BS_STATE_ABSENT || stored == BS_STATE_INHERITED) continue;
        m.own[j].record = m_pos;
        if (!take(sizeof(BSCode_StateTableEntry_struct)))
            return fail_sin(where(i, "state", j), "state record runs past the end of the file", m.states + 4 * j);
    }
    return place_handlers(i, m, kEventHandlers) && place_handlers(i, m, kMessageHandlers);
}

// Places the handler arrays of one kind for the machine's own states, in state order, and checks the
// two fields of each entry that have limits.
bool ClassReader::place_handlers(u32 i, MachinePlan& m, const HandlerKind& kind) {
    for (u32 j = 0; j < m.count; j++) {
        OwnState& s = m.own[j];
        if (!s.record) continue;
        u32 count = m_sinView.byte(s.record + kind.countField);
        if (!count) continue;
        s.*kind.array = m_pos;
        if (m_pos + u64(count) * kind.entrySize > m_sinSize)
            return fail_sin(where(i, "state", j), kind.countFault, s.record + kind.countField);
        m_pos += count * kind.entrySize;
        for (u32 k = 0; k < count; k++) {
            u32 e = s.*kind.array + k * kind.entrySize;
            if (m_sinView.le_u16(e + kind.idField) >= kind.idLimit)
                return fail_sin(where(i, "state", j, kind.name, k), kind.idFault, e + kind.idField);
            if (m_sinView.byte(e + kind.byteField) > kind.byteMax)
                return fail_sin(where(i, "state", j, kind.name, k), kind.byteFault, e + kind.byteField);
        }
    }
    return true;
}

// The string table and the strings it names must stay clear of every byte the reader writes, so that
// a string checked as terminated stays terminated once the image is prepared.
bool ClassReader::check_strings() {
    if (m_stringCount == 0) return true;
    constexpr u32 record = BS_SIN_CLASS_OFFSET + offsetof(BSClass_struct, m_pStrings);
    u64 tableEnd = u64(m_stringTable) + u64(4) * static_cast<u32>(m_stringCount);
    if (m_stringTable % 4) return fail_sin("class record", "string table not 4-byte aligned", record);
    if (tableEnd > m_sinSize) return fail_sin("class record", "string table outside the file", record);
    auto overlaps = [](u64 a, u64 aEnd, u64 b, u64 bEnd) { return a < bEnd && b < aEnd; };
    if (m_stringTable != BS_SIN_BODY_OFFSET && overlaps(m_stringTable, tableEnd, BS_SIN_CLASS_OFFSET, m_walkEnd))
        return fail_sin("class record", "string table overlaps the class's records", record);
    for (s32 k = 0; k < m_stringCount; k++) {
        u32 entry = m_stringTable + 4 * static_cast<u32>(k);
        u32 at = m_sinView.le_u32(entry);
        const void* nul = at < m_sinSize ? std::memchr(m_sin + at, 0, m_sinSize - at) : nullptr;
        char rec[32];
        std::snprintf(rec, sizeof rec, "string table entry %d", k);
        if (at >= m_sinSize) return fail_sin(rec, "string outside the file", entry);
        if (!nul) return fail_sin(rec, "string not terminated", entry);
        u64 end = static_cast<u64>(static_cast<const u8*>(nul) - m_sin) + 1;
        if (overlaps(at, end, BS_SIN_CLASS_OFFSET, BS_SIN_BODY_OFFSET) || overlaps(at, end, m_stringTable, tableEnd) ||
            overlaps(at, end, m_stringsEnd, m_walkEnd))
            return fail_sin(rec, "string overlaps the class's records", entry);
    }
    return true;
}

// --- structure of the `.cbs` file ---------------------------------------------------------------

bool ClassReader::check_cbs() {
    if (m_cbsSize < BS_CBS_BLOCKS_OFFSET) return fail_cbs("header", "file ends inside the header", m_cbsSize);
    if (!std::memchr(m_cbs + BS_CBS_BASE_NAME_OFFSET, 0, BS_NAME_SIZE))
        return fail_cbs("header", "base class name not terminated", BS_CBS_BASE_NAME_OFFSET);
    s32 blocks = m_cbsView.le_s32(BS_CBS_BLOCK_COUNT_OFFSET);
    if (blocks != static_cast<s32>(m_machineCount))
        return fail_cbs("header", "block count differs from the machine count", BS_CBS_BLOCK_COUNT_OFFSET);
    u64 pos = BS_CBS_BLOCKS_OFFSET;
    for (u32 i = 0; i < m_machineCount; i++) {
        char rec[32];
        std::snprintf(rec, sizeof rec, "code block %u", i);
        if (pos + 4 > m_cbsSize) return fail_cbs(rec, "block runs past the end of the file", pos);
        u32 words = m_cbsView.le_u32(static_cast<size_t>(pos));
        if (pos + 4 + u64(4) * words > m_cbsSize) return fail_cbs(rec, "word count runs past the end of the file", pos);
        m_plan[i].block = static_cast<u32>(pos + 4);
        m_plan[i].blockWords = words;
        pos += 4 + u64(4) * words;
    }
    return true;
}

// --- what depends on the base class -------------------------------------------------------------

StateRef ClassReader::state(const MachinePlan& m, u32 j) const {
    StateRef r;
    r.rec = m.resolved[j];
    if (!r.rec) return r;
    if (m.own[j].record) {
        r.recordOffset = m.own[j].record;
        r.events = reinterpret_cast<const BSCode_EventHandlerEntry_struct*>(m_sin + m.own[j].events);
        r.messages = reinterpret_cast<const BSCode_MessageHandlerEntry_struct*>(m_sin + m.own[j].messages);
    } else {
        r.events = r.rec->m_pEventHandlers;
        r.messages = r.rec->m_pMessageHandlers;
    }
    return r;
}

bool ClassReader::check_code(const MachinePlan& m, const BSCodeCheck& code, u32 address, const char* record,
                             u64 offset) {
    u32 level = BSCodeAddressLevel(address);
    if (level > m.level) return fail_sin(record, "code address level above the machine's level", offset);
    if (BSCodeAddressOffset(address) >= m.levelWords[level])
        return fail_sin(record, "code address past the end of its code block", offset);
    if (!code.is_instruction(address)) return fail_sin(record, "code address in the middle of an instruction", offset);
    return true;
}

// The code of every level of the machine, as this class's code-level table resolves it. A fault in the
// class's own block is located in its `.cbs` file; one in an ancestor's block by its word offset.
bool ClassReader::verify_code(u32 i, const MachinePlan& m, BSCodeCheck& code) {
    if (code.verify()) return true;
    const BSCodeFault& f = code.fault();
    u64 at = f.level == m.level ? m.block + u64(4) * f.word : u64(4) * f.word;
    return fail_cbs(where(i, "code level", f.level, "word", f.word), f.reason, at);
}

bool ClassReader::check_states(u32 i, const MachinePlan& m) {
    u32 initial = m_sinView.le_u16(m.record + offsetof(BSCode_struct, m_uInitialState));
    if (!m.resolved[initial])
        return fail_sin(where(i), "initial state names no state", m.record + offsetof(BSCode_struct, m_uInitialState));

    // Parents: in range, naming a state, and free of cycles (each chain walked once).
    for (u32 j = 0; j < m.count; j++) {
        StateRef s = state(m, j);
        if (!s.rec) continue;
        u32 parent = s.rec->m_uParent;
        u64 at = s.recordOffset ? s.recordOffset + offsetof(BSCode_StateTableEntry_struct, m_uParent) : m.states + 4 * j;
        if (parent != BS_NO_STATE && parent >= m.count)
            return fail_sin(where(i, "state", j), "parent index out of range", at);
        if (parent != BS_NO_STATE && !m.resolved[parent])
            return fail_sin(where(i, "state", j), "parent names no state", at);
    }
    std::vector<u8> mark(m.count, 0); // 0 unvisited, 1 on the current chain, 2 done
    std::vector<u32> chain;
    for (u32 j = 0; j < m.count; j++) {
        chain.clear();
        u32 s = j;
        while (s != BS_NO_STATE && m.resolved[s] && mark[s] == 0) {
            mark[s] = 1;
            chain.push_back(s);
            s = m.resolved[s]->m_uParent;
        }
        if (s != BS_NO_STATE && m.resolved[s] && mark[s] == 1) {
            StateRef r = state(m, s);
            u64 at = r.recordOffset ? r.recordOffset + offsetof(BSCode_StateTableEntry_struct, m_uParent) : m.states + 4 * s;
            return fail_sin(where(i, "state", s), "parent chain forms a cycle", at);
        }
        for (u32 c : chain) mark[c] = 2;
    }

    // The code itself, then the code addresses of every state, own or inherited, against this machine's
    // code levels.
    BSCodeCheck code(m.codeLevels32.data(), m.levelWords.data(), m.level + 1);
    if (!verify_code(i, m, code)) return false;
    for (u32 j = 0; j < m.count; j++) {
        StateRef s = state(m, j);
        if (!s.rec) continue;
        u64 at = s.recordOffset ? s.recordOffset : m.states + 4 * j;
        if (!check_code(m, code, s.rec->m_uEntryCode, where(i, "state", j), at)) return false;
        for (u32 k = 0; k < s.rec->m_nEventHandlers; k++) {
            u64 e = s.recordOffset ? m.own[j].events + 8 * k : at;
            if (!check_code(m, code, s.events[k].m_uCode, where(i, "state", j, "event handler", k), e)) return false;
        }
        for (u32 k = 0; k < s.rec->m_nMessageHandlers; k++) {
            u64 e = s.recordOffset ? m.own[j].messages + 12 * k : at;
            if (!check_code(m, code, s.messages[k].m_uCode, where(i, "state", j, "message handler", k), e)) return false;
        }
    }
    return true;
}

bool ClassReader::check_with_base(const BSClass_struct* base, const BSPreparedClass* basePrepared) {
    if (m_instanceSize > 0x7FFFFFFFu)
        return fail_sin("class record", "instance size too large",
                        BS_SIN_CLASS_OFFSET + offsetof(BSClass_struct, m_nMachines));
    for (u32 i = 0; i < m_machineCount; i++) {
        MachinePlan& m = m_plan[i];
        const BSCode_struct* bm = base && i < base->m_nMachines ? &base->m_pCode.get()[i] : nullptr;
        m.resolved.assign(m.count, nullptr);
        for (u32 j = 0; j < m.count; j++) {
            u32 stored = m.stored[j];
            if (stored != BS_STATE_ABSENT && stored != BS_STATE_INHERITED) {
                m.resolved[j] = reinterpret_cast<const BSCode_StateTableEntry_struct*>(m_sin + m.own[j].record);
                continue;
            }
            if (!base)
                return fail_sin(where(i, "state", j),
                                stored == BS_STATE_INHERITED ? "inherited state in a class without a base class"
                                                             : "absent state in a class without a base class",
                                m.states + 4 * j);
            if (!bm) return fail_sin(where(i, "state", j), "machine beyond the base class's machines", m.states + 4 * j);
            if (j >= bm->m_nStates) return fail_sin(where(i, "state", j), "state beyond the base class's states", m.states + 4 * j);
            if (stored == BS_STATE_INHERITED) m.resolved[j] = bm->m_pStates.get()[j];
        }
        // Code levels: 0..L-1 from the base class's machine, L this class's own block.
        m.codeLevels32.assign(m.level + 1, ptr32<u32>());
        m.levelWords.assign(m.level + 1, 0);
        if (m.level > 0 && !bm) m_noBaseCode = true;
        for (u32 k = 0; bm && k < m.level && k <= bm->m_uLevel; k++) {
            m.codeLevels32[k] = bm->m_pCodeLevels.get()[k];
            m.levelWords[k] = basePrepared->levelWords[i][k];
        }
        if (m.blockWords) m.codeLevels32[m.level] = ptr32<u32>(reinterpret_cast<u32*>(m_cbs + m.block));
        m.levelWords[m.level] = m.blockWords;
        if (!check_states(i, m)) return false;
    }
    return true;
}

// --- preparation --------------------------------------------------------------------------------

BSClass_struct* ClassReader::prepare(std::vector<std::vector<u32>>* levelWords) {
    BSClass_struct* cls = reinterpret_cast<BSClass_struct*>(m_sin + BS_SIN_CLASS_OFFSET);
    cls->m_pCode = reinterpret_cast<BSCode_struct*>(m_sin + m_machines);
    cls->m_pNext = nullptr;
    cls->m_pSin = m_sin;
    cls->m_pCbs = m_cbs;
    cls->m_uInstanceSize = static_cast<u32>(m_instanceSize);
    cls->m_bLoaded = 1;
    if (m_stringCount > 0) {
        ptr32<const char>* table = reinterpret_cast<ptr32<const char>*>(m_sin + m_stringTable);
        for (s32 k = 0; k < m_stringCount; k++)
            table[k] = reinterpret_cast<const char*>(m_sin + load_le_u32(&table[k]));
        cls->m_pStrings = table;
    } else {
        cls->m_pStrings = nullptr;
    }
    levelWords->resize(m_machineCount);
    for (u32 i = 0; i < m_machineCount; i++) {
        MachinePlan& m = m_plan[i];
        BSCode_struct* rec = &cls->m_pCode.get()[i];
        ptr32<u32>* levels = reinterpret_cast<ptr32<u32>*>(m_sin + m.codeLevels);
        ptr32<BSCode_StateTableEntry_struct>* states = reinterpret_cast<ptr32<BSCode_StateTableEntry_struct>*>(m_sin + m.states);
        rec->m_pCodeLevels = levels;
        rec->m_pStates = states;
        for (u32 k = 0; k <= m.level; k++) levels[k] = m.codeLevels32[k];
        for (u32 j = 0; j < m.count; j++) {
            states[j] = const_cast<BSCode_StateTableEntry_struct*>(m.resolved[j]);
            const OwnState& own = m.own[j];
            if (!own.record) continue;
            BSCode_StateTableEntry_struct* s = states[j];
            s->m_pEventHandlers =
                own.events ? reinterpret_cast<BSCode_EventHandlerEntry_struct*>(m_sin + own.events) : nullptr;
            s->m_pMessageHandlers =
                own.messages ? reinterpret_cast<BSCode_MessageHandlerEntry_struct*>(m_sin + own.messages) : nullptr;
        }
        (*levelWords)[i] = std::move(m.levelWords);
    }
    // The event bit set, from every handler entry of every state, own or inherited.
    std::memset(cls->m_uEventBits, 0, sizeof cls->m_uEventBits);
    for (u32 i = 0; i < m_machineCount; i++) {
        const BSCode_struct& m = cls->m_pCode.get()[i];
        for (u32 j = 0; j < m.m_nStates; j++) {
            const BSCode_StateTableEntry_struct* s = m.m_pStates.get()[j];
            if (!s) continue;
            for (u32 k = 0; k < s->m_nEventHandlers; k++) {
                u32 e = s->m_pEventHandlers.get()[k].m_uEventID;
                cls->m_uEventBits[e / 32] |= 1u << (e % 32);
            }
        }
    }
    return cls;
}

// --- reading a class ----------------------------------------------------------------------------

bool overlaps(const u8* a, u32 aSize, const u8* b, u32 bSize) {
    return a < b + bSize && b < a + aSize;
}

// Why a pair of images may not be prepared next to the images already known, or null.
const char* clash(const u8* sin, u32 sinSize, const u8* cbs, u32 cbsSize) {
    auto hits = [&](const u8* a, u32 aSize, const u8* b, u32 bSize) {
        return overlaps(sin, sinSize, a, aSize) || overlaps(sin, sinSize, b, bSize) ||
               overlaps(cbs, cbsSize, a, aSize) || overlaps(cbs, cbsSize, b, bSize);
    };
    if (overlaps(sin, sinSize, cbs, cbsSize)) return "the .sin and .cbs images overlap";
    for (const BSPreparedClass& p : BSFilePrepared())
        if (hits(p.sin, p.sinSize, p.cbs, p.cbsSize)) return "image overlaps another class's image";
    for (const BSReadingClass& r : BSFileReading())
        if (hits(r.sin, r.sinSize, r.cbs, r.cbsSize)) return "image overlaps the image of a class being read";
    return nullptr;
}

// Pops the class being read however the read ends.
struct ReadingScope {
    explicit ReadingScope(const BSReadingClass& c) { BSFileReading().push_back(c); }
    ~ReadingScope() { BSFileReading().pop_back(); }
    ReadingScope(const ReadingScope&) = delete;
    ReadingScope& operator=(const ReadingScope&) = delete;
};

int refuse(const char* file, const char* what, BSFileRefusalKind kind = BS_REFUSED_DAMAGED) {
    OSReport("ERROR: script class file %s refused: %s\n", file ? file : "(null)", what);
    BSFileNoteRefusal(file ? file : "(null)", kind);
    return BS_FILE_REFUSED;
}

// Nesting of class requests: a base class is read inside the request for its derived class.
int s_bsReadDepth = 0;
struct BSReadDepthScope {
    BSReadDepthScope() { ++s_bsReadDepth; }
    ~BSReadDepthScope() { --s_bsReadDepth; }
    BSReadDepthScope(const BSReadDepthScope&) = delete;
    BSReadDepthScope& operator=(const BSReadDepthScope&) = delete;
    bool outermost() const { return s_bsReadDepth == 1; }
};

int read_class_pair(const char* name, BSClass_struct** out);

} // namespace

int BSFileReadClass(const char* name, bool, bool, BSClass_struct** out) {
    // The refusal of a request is the first file refused while it ran: the class's own, or the
    // base class's that the derived class's refusal only follows from.
    BSReadDepthScope depth;
    if (depth.outermost()) BSFileClearRefusal();
    const int result = read_class_pair(name, out);
    if (result == BS_FILE_REFUSED && depth.outermost()) BSFileReportRefusal();
    return result;
}

namespace {

int read_class_pair(const char* name, BSClass_struct** out) {
    *out = nullptr;
    if (!name || !*name || std::strlen(name) >= BS_NAME_SIZE)
        return refuse(name, "class name empty or too long", BS_REFUSED_MISSING);
    if (BSFileReading().size() >= static_cast<size_t>(BS_MAX_CLASS_DEPTH)) {
        // Named by the file of the class that asks for one base class too many.
        char asking[BS_NAME_SIZE + 8];
        std::snprintf(asking, sizeof asking, "%s.cbs", BSFileReading().back().name);
        return refuse(asking, "base class chain too deep");
    }

    char sinFile[BS_NAME_SIZE + 8], cbsFile[BS_NAME_SIZE + 8];
    std::snprintf(sinFile, sizeof sinFile, "%s.sin", name);
    std::snprintf(cbsFile, sizeof cbsFile, "%s.cbs", name);
    int sinSize = 0, cbsSize = 0;
    u8* sin = static_cast<u8*>(BSFileLoad(sinFile, &sinSize));
    if (!sin) return refuse(sinFile, "file missing", BS_REFUSED_MISSING);
    u8* cbs = static_cast<u8*>(BSFileLoad(cbsFile, &cbsSize));
    if (!cbs) return refuse(cbsFile, "file missing", BS_REFUSED_MISSING);
    u32 sinBytes = sinSize > 0 ? static_cast<u32>(sinSize) : 0;
    u32 cbsBytes = cbsSize > 0 ? static_cast<u32>(cbsSize) : 0;

    // A class prepared before (the database was emptied since): its images are used as they stand.
    const BSPreparedClass* again = nullptr;
    for (const BSPreparedClass& p : BSFilePrepared())
        if (p.sin == sin && p.cbs == cbs && p.sinSize == sinBytes && p.cbsSize == cbsBytes) again = &p;
    if (again) {
        BSClass_struct* cls = again->cls;
        int result = again->result;
        cls->m_bLoaded = 1;
        if (cls->BaseName()[0]) {
            BSClass_struct* base = nullptr;
            BSFileLoadClass(cls->BaseName(), true, &base); // lists the base class again, as a first read does
        }
        *out = cls;
        return result;
    }

    // The images are used in place: aligned for the records, addressable in 32 bits, and clear of every
    // other class's images (archive entries may overlap).
    if ((reinterpret_cast<uintptr_t>(sin) | reinterpret_cast<uintptr_t>(cbs)) % 4)
        return refuse(sinFile, "image not 4-byte aligned");
    if (!ptr32<u8>::fits(sin + sinBytes) || !ptr32<u8>::fits(cbs + cbsBytes))
        return refuse(sinFile, "image outside 32-bit memory");
    if (const char* why = clash(sin, sinBytes, cbs, cbsBytes)) return refuse(sinFile, why);

    ClassReader reader(name, sin, sinBytes, cbs, cbsBytes);
    if (!reader.check_structure()) return BS_FILE_REFUSED;

    int result = BS_FILE_OK;
    BSClass_struct* base = nullptr;
    const BSPreparedClass* basePrepared = nullptr;
    char baseName[BS_NAME_SIZE];
    std::memcpy(baseName, reader.base_name(), BS_NAME_SIZE); // terminated: checked with the .cbs
    if (baseName[0]) {
        if (BIG_stricmp(baseName, name) == 0) {
            reader.fail_cbs("base class name", "base class is the class itself", BS_CBS_BASE_NAME_OFFSET);
            return BS_FILE_REFUSED;
        }
        for (const BSReadingClass& r : BSFileReading())
            if (BIG_stricmp(baseName, r.name) == 0) {
                reader.fail_cbs("base class name", "base classes form a cycle", BS_CBS_BASE_NAME_OFFSET);
                return BS_FILE_REFUSED;
            }
        {
            ReadingScope scope({name, sin, sinBytes, cbs, cbsBytes});
            result = BSFileLoadClass(baseName, true, &base);
        }
        basePrepared = base ? BSFileFindPrepared(base) : nullptr;
        if (!base || !basePrepared) {
            // A base class the level does not hold makes the file naming it the damaged one.
            const BSFileRefusal* first = BSFileLastRefusal();
            const bool baseMissing = first && first->kind == BS_REFUSED_MISSING;
            reader.fail_cbs("base class name", baseMissing ? "base class missing" : "base class refused",
                            BS_CBS_BASE_NAME_OFFSET);
            if (baseMissing) BSFileBlameRefusal(reader.cbs_file());
            return BS_FILE_REFUSED;
        }
        // The base class was read after the checks above: check again against its images.
        if (const char* why = clash(sin, sinBytes, cbs, cbsBytes)) return refuse(sinFile, why);
    }
    if (!reader.check_with_base(base, basePrepared)) return BS_FILE_REFUSED;
    if (reader.no_base_code()) result = BS_FILE_NO_BASE_CODE;

    BSPreparedClass prepared{sin, sinBytes, cbs, cbsBytes, nullptr, result, {}};
    BSClass_struct* cls = reader.prepare(&prepared.levelWords);
    prepared.cls = cls;
    BSFilePrepared().push_back(std::move(prepared));
    if (cls->m_uBuildMarker != BS_RELEASE_BUILD)
        DebugMsg("ERROR:  script %s is a debugging version.  Incompatible with nondebug engine\n", cls->m_szName);
    *out = cls;
    return result;
}

} // namespace
