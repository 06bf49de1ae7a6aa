#pragma once
// The records of compiled script classes as the script engine uses them in place, the code
// address and instruction word formats, and the layout of the bif data file.
//
// A class is two files from the level archive, both little-endian: "<name>.sin" (structure) and
// "<name>.cbs" (base class name and code). The class reader (bsfile.h) validates a pair, then
// writes the computed addresses into the `.sin` image as 32-bit words; from then on the image's
// class record (at offset 100) is the class, and the machine, script objects and messages follow
// its stored addresses. The records below are that prepared image; they are only laid over bytes
// that the reader has validated. The files are little-endian like the host, so numeric fields read
// in place need no conversion (pinned by the assertion below).
//
// `.sin` layout, in file order:
//   0    100    header (not interpreted)
//   100  164    class record BSClass_struct
//   264  4*S    string table: S offsets of strings (the class record names its position)
//   ...         the S strings, NUL-terminated, each padded to a multiple of 4 bytes
//   ...  28*M   machine records BSCode_struct
//   ...         per machine: code-level table (L + 1 words), state pointer table (N words), the
//               20-byte records of its own states, their event handler arrays (8 bytes per entry)
//               and their message handler arrays (12 bytes per entry), each group in state order
// `.cbs` layout:
//   0    32     not read
//   32   4      word, not interpreted
//   36   64     base class name, NUL-terminated; empty = no base class
//   100  4      block count B (s32, one block per machine)
//   104  ...    B blocks: u32 word count n, then n code words

#include "platform/types.h"

#include <bit>
#include <cstddef>

static_assert(std::endian::native == std::endian::little,
              "script class images are little-endian and are used in place");

// --- sizes, offsets and limits ------------------------------------------------------------------

constexpr u32 BS_SIN_HEADER_SIZE = 100;
constexpr u32 BS_SIN_CLASS_OFFSET = 100;
constexpr u32 BS_SIN_BODY_OFFSET = 264; // string table, then everything the reader walks
constexpr u32 BS_CBS_BASE_NAME_OFFSET = 36;
constexpr u32 BS_CBS_BLOCK_COUNT_OFFSET = 100;
constexpr u32 BS_CBS_BLOCKS_OFFSET = 104;
constexpr u32 BS_HEADER_WORD_OFFSET = 32; // the uninterpreted word of both headers
constexpr u32 BS_NAME_SIZE = 64;

constexpr u32 BS_NUM_EVENTS = 512;   // event ids 0..511
constexpr u32 BS_NUM_MESSAGES = 444; // message ids 0..443
constexpr u32 BS_NUM_PRIORITIES = 16;
constexpr u32 BS_MAX_FILTER_KIND = 4;
constexpr u8 BS_RELEASE_BUILD = 0xFF; // build marker of a release script
constexpr u32 BS_BOT_CLASS_ID = 0x0A987C11;

constexpr u32 BS_STATE_ABSENT = 0xFFFFFFFFu;    // stored state pointer -1: no state at the index
constexpr u32 BS_STATE_INHERITED = 0xFFFFFFFEu; // stored -2: the base class's state at the index
constexpr u16 BS_NO_STATE = 0xFFFF;             // parent index of a root state

constexpr u32 BS_THREAD_RECORD_SIZE = 32; // per machine in an object's instance memory

// --- code addresses -------------------------------------------------------------------------------
// Bits 31..24 index the machine's code-level table (the class depth whose code runs), bits 23..0 are
// a word offset into that block.

constexpr u32 BSCodeAddressLevel(u32 address) {
    return address >> 24;
}
constexpr u32 BSCodeAddressOffset(u32 address) {
    return address & 0x00FFFFFFu;
}
constexpr u32 BSMakeCodeAddress(u32 level, u32 offset) {
    return (level << 24) | (offset & 0x00FFFFFFu);
}

// --- records ------------------------------------------------------------------------------------

// Event handler entry; entries of a state are sorted by ascending event id.
struct BSCode_EventHandlerEntry_struct {
    u32 m_uCode;     // code address of the handler
    u16 m_uEventID;  // below BS_NUM_EVENTS
    u8 m_uPriority;  // event queue, 0 (first) to 15
    u8 m_uFlags;     // bit 0 handles the event; bit 1 runs after a state change; bit 2 ends the search
};
static_assert(sizeof(BSCode_EventHandlerEntry_struct) == 8);

// Message handler entry.
struct BSCode_MessageHandlerEntry_struct {
    u32 m_uCode;       // code address of the handler
    u32 m_uFilter;     // bits 31..16 group or category key (kinds 2, 3); bits 15..0 sender mode (1, 4)
    u16 m_uMessageID;  // below BS_NUM_MESSAGES
    u8 m_uFilterKind;  // 0 to 4
    u8 m_uFlags;       // bit 0 listener; bit 1 runs after a state change; bit 2 ends the search

    u16 FilterKey() const { return static_cast<u16>(m_uFilter >> 16); }
    u16 SenderMode() const { return static_cast<u16>(m_uFilter); }
};
static_assert(sizeof(BSCode_MessageHandlerEntry_struct) == 12);

// State record.
struct BSCode_StateTableEntry_struct {
    u32 m_uEntryCode;                                           // code address of the entry code
    ptr32<BSCode_EventHandlerEntry_struct> m_pEventHandlers;     // null when the count is 0
    ptr32<BSCode_MessageHandlerEntry_struct> m_pMessageHandlers; // null when the count is 0
    u16 m_uParent;                                              // BS_NO_STATE for a root state
    u8 m_uLevel;                                                // depth in the state hierarchy
    u8 m_nMessageHandlers;
    u8 m_nEventHandlers;
    u8 m_unread17[3];
};
static_assert(sizeof(BSCode_StateTableEntry_struct) == 20);

// Machine record: one per state machine; a script object runs one thread per machine.
struct BSCode_struct {
    ptr32<ptr32<u32>> m_pCodeLevels;                           // L + 1 code blocks (null when empty)
    u32 m_uWord4;                                              // not interpreted
    ptr32<ptr32<BSCode_StateTableEntry_struct>> m_pStates;     // N entries (null: no state)
    u16 m_nStates;                                             // N
    u8 m_unread14[6];
    u16 m_nGlobals;      // 32-bit words of instance data owned by the machine's thread
    u16 m_uInitialState; // index of the state a new thread starts in
    u8 m_uLevel;         // L: depth of the class in its inheritance chain
    u8 m_unread25[3];
};
static_assert(sizeof(BSCode_struct) == 28);

// Class record, at offset 100 of the `.sin` image.
struct BSClass_struct {
    ptr32<BSCode_struct> m_pCode;          // first machine record
    ptr32<BSClass_struct> m_pNext;         // next class in the class database
    char m_szName[BS_NAME_SIZE];           // NUL-terminated
    u32 m_uClassID;                        // BS_BOT_CLASS_ID marks a bot class
    ptr32<u8> m_pSin;                      // the `.sin` image
    ptr32<u8> m_pCbs;                      // the `.cbs` image
    u32 m_uInstanceSize;                   // sum over machines of 32 + 4 * globals bytes
    u16 m_nMachines;                       // M
    u8 m_bLoaded;                          // 1 once read
    u8 m_uBuildMarker;                     // BS_RELEASE_BUILD, else a debugging build
    s32 m_nStrings;                        // S
    ptr32<ptr32<const char>> m_pStrings;   // string table, null when S is 0
    u32 m_uEventBits[BS_NUM_EVENTS / 32];  // bit e of word e / 32: some state handles event e

    bool HasEventBit(u32 event) const {
        return event < BS_NUM_EVENTS && (m_uEventBits[event / 32] >> (event % 32) & 1u);
    }
    // The `.cbs` image's base class name ("" for none).
    const char* BaseName() const { return reinterpret_cast<const char*>(m_pCbs.get() + BS_CBS_BASE_NAME_OFFSET); }
};
static_assert(sizeof(BSClass_struct) == 164);
static_assert(offsetof(BSClass_struct, m_szName) == 8 && offsetof(BSClass_struct, m_uClassID) == 72 &&
              offsetof(BSClass_struct, m_uInstanceSize) == 84 && offsetof(BSClass_struct, m_nMachines) == 88 &&
              offsetof(BSClass_struct, m_nStrings) == 92 && offsetof(BSClass_struct, m_uEventBits) == 100);
static_assert(offsetof(BSCode_struct, m_nStates) == 12 && offsetof(BSCode_struct, m_nGlobals) == 20 &&
              offsetof(BSCode_struct, m_uLevel) == 24);
static_assert(offsetof(BSCode_StateTableEntry_struct, m_uParent) == 12 &&
              offsetof(BSCode_StateTableEntry_struct, m_nEventHandlers) == 16);
static_assert(BS_SIN_CLASS_OFFSET + sizeof(BSClass_struct) == BS_SIN_BODY_OFFSET);

// The instruction a code address names in a prepared class: the block of its level plus its word
// offset. The reader has checked every address stored in the records against the machine's blocks;
// null when the level's block is empty (only possible for addresses the reader did not check).
inline u32* BSResolveCodeAddress(const BSCode_struct* machine, u32 address) {
    u32 level = BSCodeAddressLevel(address);
    if (level > machine->m_uLevel) return nullptr;
    u32* block = machine->m_pCodeLevels.get()[level].get();
    return block ? block + BSCodeAddressOffset(address) : nullptr;
}

// --- instructions ---------------------------------------------------------------------------------
// A code word is (operand << 16) | opcode: bits 7..0 the opcode, bits 31..16 a signed 16-bit operand
// unless the opcode packs two bytes there (type pairs, FNCALL, RETURN, GP). PUSH and FNCALL are
// followed by a second word. Jumps count words from the jump instruction itself.

enum BSOpcode : u8 {
    BS_OP_BNE = 0,
    BS_OP_JMP = 1,
    BS_OP_ADD = 2,
    BS_OP_SUB = 3,
    BS_OP_DIV = 4,
    BS_OP_MULT = 5,
    BS_OP_NEG = 6,
    BS_OP_EQ = 7,
    BS_OP_LT = 8,
    BS_OP_GT = 9,
    BS_OP_LTE = 10,
    BS_OP_GTE = 11,
    BS_OP_AND = 12,
    BS_OP_OR = 13,
    BS_OP_NOT = 14,
    BS_OP_LW = 15,
    BS_OP_SW = 16,
    BS_OP_PUSH = 17,
    BS_OP_POP = 18,
    BS_OP_CAST = 19,
    BS_OP_FNCALL = 20,
    BS_OP_RETURN = 21,
    BS_OP_BREAK = 22,
    BS_OP_NEXTSTATE = 23,
    BS_OP_LG = 24,
    BS_OP_SG = 25,
    BS_OP_BIFNCALL = 26,
    BS_OP_LM = 27,
    BS_OP_SM = 28,
    BS_OP_GP = 29,
    BS_OP_NE = 30,
    BS_OP_TRACE = 31,
    BS_OP_LS = 32,
    BS_NUM_OPCODES = 33,
};

// Value types in code: the type pair of arithmetic and comparisons puts the right operand's type
// (the top word) in bits 31..24 and the left operand's in bits 23..16.
constexpr u8 BS_TYPE_INT = 2;
constexpr u8 BS_TYPE_FLOAT = 3;

constexpr u32 BSInstructionOpcode(u32 word) {
    return word & 0xFF;
}
constexpr s16 BSInstructionOperand(u32 word) {
    return static_cast<s16>(word >> 16);
}
constexpr u8 BSInstructionHighByte(u32 word) { // bits 31..24
    return static_cast<u8>(word >> 24);
}
constexpr u8 BSInstructionLowOperandByte(u32 word) { // bits 23..16
    return static_cast<u8>(word >> 16);
}
constexpr u32 BSMakeInstruction(u32 opcode, u16 operand) {
    return (static_cast<u32>(operand) << 16) | (opcode & 0xFF);
}
constexpr u32 BSMakeInstruction(u32 opcode, u8 high, u8 low) { // bits 31..24, bits 23..16
    return BSMakeInstruction(opcode, static_cast<u16>((high << 8) | low));
}

// --- bif data (the built-in function table of a level) --------------------------------------------
// Little-endian: header {not read, version, structure check word, row count, offset of the first
// row}, then 16-byte rows {function (written by the binding), name CRC (CRC-32 of the upper-case
// name), s16 not used, s16 pop count P, s16 argument offset A, not read}.

constexpr s32 BS_BIF_VERSION = 30;
constexpr s32 BS_BIF_CHECK_WORD = 0x496A0;
constexpr u32 BS_BIF_HEADER_SIZE = 20;
constexpr u32 BS_BIF_ROW_SIZE = 16;
constexpr u32 BS_BIF_ROW_CRC = 4;
constexpr u32 BS_BIF_ROW_POP = 10;
constexpr u32 BS_BIF_ROW_ARGS = 12;

// A built-in: `stackTop` is the address of the machine's stack-top register, `gameObject` the scene
// node of the current script object's game object (or null).
typedef void (*BSBuiltInFunction)(s32** stackTop, void* gameObject);

// A row of the bif data, used in place once the binding has written its function.
struct BuiltInFunctionStruct {
    u32 m_uFunction; // the bound function's address (code lies below 4 GiB)
    u32 m_uCRC;      // CRC-32 of the built-in's upper-case name
    s16 m_iUnused;
    s16 m_iPop;      // P: words the call removes from the stack
    s16 m_iArgs;     // A: words from the stack top to the word below the first argument
    s16 m_iUnread;

    BSBuiltInFunction Function() const {
        return reinterpret_cast<BSBuiltInFunction>(static_cast<uintptr_t>(m_uFunction));
    }
    void SetFunction(BSBuiltInFunction f) {
        uintptr_t address = reinterpret_cast<uintptr_t>(f);
        if (address > 0xFFFFFFFFu) platform::address_overflow(reinterpret_cast<const void*>(address));
        m_uFunction = static_cast<u32>(address);
    }
};
static_assert(sizeof(BuiltInFunctionStruct) == BS_BIF_ROW_SIZE);
static_assert(offsetof(BuiltInFunctionStruct, m_uCRC) == BS_BIF_ROW_CRC &&
              offsetof(BuiltInFunctionStruct, m_iPop) == BS_BIF_ROW_POP &&
              offsetof(BuiltInFunctionStruct, m_iArgs) == BS_BIF_ROW_ARGS);
