// The input event table and the default key map.
#include "platform/pad/pad.h"
#include "source/game_logic/gamesettings.h"
#include "source/input/inputmanager.h"
#include "source/system/program.h"

#include <array>
#include <iterator>

namespace {

// Builds, from compact lists, the two kinds of data that CInputManager::UpdateEvents combines: a
// table saying how each event treats its input, and key maps saying which input feeds it. One
// input may feed several events, as the A button does for 12, 14 and 119. Events that the default
// map does not name stay at zero until a map binds them.
struct EventRange {
    u16 first, last;
    u8 flags, deadZone;
};

constexpr u8 A = INPUT_EVENT_ANALOG;
constexpr u8 E = INPUT_EVENT_EDGE;
constexpr u8 C = INPUT_EVENT_CENTRED;
constexpr u8 K = INPUT_EVENT_CURVE;
constexpr u8 H = INPUT_EVENT_CHORD;

// The rows cover events 0 to 180 without gap or overlap. Flags of 0 mean a button that reads 1
// while held. Event 6 is centred with dead zone 2, so a stick byte of 130 gives 0 and 131 gives 1.
constexpr EventRange kEventRanges[] = {
    {0, 0, H | E, 0},       {1, 5, E, 0},         {6, 7, A | C, 2},     {8, 9, A | C | K, 2},
    {10, 12, E, 0},         {13, 13, A, 0},       {14, 14, E, 0},       {15, 15, A, 0},
    {16, 17, A | C, 2},     {18, 20, E, 0},       {21, 22, 0, 0},       {23, 28, A | C | K, 2},
    {29, 38, E, 0},         {39, 50, A, 2},       {51, 51, E, 0},       {52, 54, 0, 0},
    {55, 84, E, 0},         {85, 90, A | C, 0},   {91, 99, E, 0},       {100, 100, 0, 0},
    {101, 128, E, 0},       {129, 133, A | C, 2}, {134, 141, E, 0},     {142, 145, A | C, 2},
    {146, 146, E, 0},       {147, 149, 0, 0},     {150, 150, E, 0},     {151, 152, A, 0},
    {153, 157, E, 0},       {158, 159, A, 2},     {160, 166, E, 0},     {167, 167, A, 2},
    {168, 177, E, 0},       {178, 180, 0, 0},
};

constexpr std::array<SInputEvent, NUM_INPUT_EVENTS> MakeMasterTable() {
    std::array<SInputEvent, NUM_INPUT_EVENTS> table{};
    // Both ends of a range are included. A row past the last event would fail to compile, as the
    // tables are built in constant evaluation.
    for (const EventRange& range : kEventRanges)
        for (int e = range.first; e <= range.last; ++e)
            table[static_cast<size_t>(e)] = SInputEvent{range.flags, range.deadZone, {0, 0}, 0, 0};
    return table;
}

constexpr u16 UNBOUND = CInputManager::UNBOUND;

// {event, source}: sources of analog events are input-record bytes, of the others button masks.
constexpr KEYMAP_PAIR kDefaultPairs[] = {
    {0, PAD_BUTTON_A | PAD_BUTTON_X | PAD_BUTTON_Y},
    {6, INPUT_STICK_Y},
    {7, INPUT_STICK_X},
    {8, INPUT_SUBSTICK_X},
    {9, INPUT_SUBSTICK_Y},
    {10, PAD_BUTTON_Y},
    {11, PAD_BUTTON_B},
    {12, PAD_BUTTON_A},
    {13, INPUT_TRIGGER_R},
    {14, PAD_BUTTON_A},
    {15, INPUT_TRIGGER_L},
    {16, INPUT_SUBSTICK_Y},
    {17, INPUT_SUBSTICK_X},
    {18, PAD_BUTTON_X},
    {19, PAD_BUTTON_LEFT},
    {20, UNBOUND},
    {21, UNBOUND},
    {22, PAD_TRIGGER_Z},
    {112, PAD_BUTTON_START},
    {113, PAD_BUTTON_RIGHT},
    {114, PAD_BUTTON_UP},
    {115, PAD_BUTTON_DOWN},
    {116, PAD_BUTTON_LEFT},
    {117, PAD_BUTTON_RIGHT},
    {118, PAD_BUTTON_B},
    {119, PAD_BUTTON_A},
    {120, PAD_BUTTON_X},
    {121, PAD_BUTTON_Y},
    {122, PAD_TRIGGER_L},
    {123, PAD_TRIGGER_R},
    {124, UNBOUND},
    {125, UNBOUND},
    {126, UNBOUND},
    {127, UNBOUND},
    {128, PAD_TRIGGER_Z},
    {129, INPUT_STICK_X},
    {130, INPUT_STICK_Y},
    {131, INPUT_SUBSTICK_X},
    {132, INPUT_SUBSTICK_Y},
    {133, INPUT_PAD_Y},
};
// Strictly less, so that at least one end marker remains after the copied pairs.
static_assert(std::size(kDefaultPairs) < KEYMAP_PAIRS);

constexpr KEYMAP MakeDefaultKeymap() {
    KEYMAP map{};
    // A zeroed pair would read as a binding of event 0, not as the end of the map.
    for (KEYMAP_PAIR& pair : map.pairs)
        pair = {KEYMAP_END, 0};
    for (size_t i = 0; i < std::size(kDefaultPairs); ++i)
        map.pairs[i] = kDefaultPairs[i];
    return map;
}

} // namespace

constinit const std::array<SInputEvent, NUM_INPUT_EVENTS> masterEventTable = MakeMasterTable();
constinit const std::array<SInputEvent, NUM_INPUT_EVENTS> masterEventTableCoop = [] {
    std::array<SInputEvent, NUM_INPUT_EVENTS> table = MakeMasterTable();
    // UpdateEvents looks at the release flag only inside its edge handling, so the event needs
    // INPUT_EVENT_EDGE as well.
    table[INPUT_EVENT_USE].flags |= INPUT_EVENT_RELEASE;
    return table;
}();

const std::array<SInputEvent, NUM_INPUT_EVENTS>& MasterEventTable() {
    return IsCoopProgram() ? masterEventTableCoop : masterEventTable;
}

const KEYMAP g_defaultKeymap = MakeDefaultKeymap();
// These are separate copies, so rebinding a source in one leaves the default and the other maps
// unchanged.
KEYMAP g_keymap = MakeDefaultKeymap();
KEYMAP g_config_keymap[4] = {MakeDefaultKeymap(), MakeDefaultKeymap(), MakeDefaultKeymap(), MakeDefaultKeymap()};

// Overwrites the pairs in place: pointers already handed to SetKeymap stay valid, and any rebound
// sources are lost.
void InputLoadDefaultKeymaps() {
    g_keymap = g_defaultKeymap;
    for (KEYMAP& map : g_config_keymap)
        map = g_defaultKeymap;
}
