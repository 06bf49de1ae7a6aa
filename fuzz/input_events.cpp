// Fuzz target: input events and rumble from untrusted key maps, profile values and pad records.
//
// Key maps come from the profiles' button layouts, which are read from memory cards; the look
// values come from the same profiles. The input is: a mode byte (even: the next 256 bytes are a
// whole key map of big-endian pairs; odd: the next 28 bytes are a 14-code button layout bound onto
// the default map), the look-response value and turn rate (big-endian floats), a rumble request
// (type, slot, level, duration), then pad records of 12 bytes, each read for two frames. Nothing
// may read outside the tables, and every value must stay in the ranges the readers rely on.

#include "fuzz/fuzz_support.h"
#include "lib/system/padlib.h"
#include "platform/bytes.h"
#include "source/game_logic/gamesettings.h"
#include "source/input/inputmanager.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace fuzz_input_events {

constexpr size_t kPadBytes = 12;
constexpr size_t kMaxFrames = 16;

SCoreGameSettings& Settings() {
    static SCoreGameSettings* record = [] {
        auto* r = new SCoreGameSettings();
        r->TotalReset();
        for (SPlayerProfile& profile : r->profiles)
            profile.TotalReset();
        return r;
    }();
    return *record;
}

PADStatus ReadPad(ByteCursor& in) {
    PADStatus s{};
    s.button = in.be_u16();
    s.stickX = static_cast<s8>(in.byte());
    s.stickY = static_cast<s8>(in.byte());
    s.substickX = static_cast<s8>(in.byte());
    s.substickY = static_cast<s8>(in.byte());
    s.triggerLeft = in.byte();
    s.triggerRight = in.byte();
    s.analogA = in.byte();
    s.analogB = in.byte();
    in.byte();
    in.byte();
    s.err = PAD_ERR_NONE;
    return s;
}

void CheckValues() {
    const SInputEvent* table = g_inputMgr.GetEventTable(0);
    if (!table) return;
    for (int e = 0; e < NUM_INPUT_EVENTS; ++e) {
        const SInputEvent& entry = table[e];
        const s32 v = entry.value;
        if (entry.flags & INPUT_EVENT_EDGE) {
            if (v != 0 && v != 1) std::abort();
        } else if ((entry.flags & INPUT_EVENT_CENTRED) && (entry.flags & INPUT_EVENT_CURVE)) {
            if (v < -436 || v > 436) std::abort(); // 127 x 1.3725 x 2.5 at the most
        } else if (entry.flags & INPUT_EVENT_CENTRED) {
            if (v < -127 || v > 127) std::abort();
        } else if (v < 0 || v > 255) {
            std::abort();
        }
    }
}

} // namespace fuzz_input_events

SHOOTER_FUZZ_TARGET(input_events, data, size) {
    ByteCursor in(data, size);
    const u8 mode = in.byte();

    static KEYMAP map;
    if (mode % 2 == 0) {
        for (KEYMAP_PAIR& pair : map.pairs) {
            pair.event = in.be_u16();
            pair.key = in.be_u16();
        }
    } else {
        map = g_defaultKeymap;
        short codes[LAYOUT_CODES];
        for (short& code : codes)
            code = static_cast<short>(in.be_u16());
        CGameSettings::ButtonArrayToKeymap(codes, &map);
    }

    SCoreGameSettings& settings = Settings();
    g_GameSettings.SetData(&settings);
    SControllerOptions& options = settings.profiles[0].controllerOptions;
    options.analogSensitivity = in.be_f32();
    options.turnSpeed = in.be_f32();

    g_bInMultiplayerMode = 0;
    g_bCoopMultiplayer = 0;
    g_inputMgr = CInputManager();
    g_inputMgr.SetKeymap(0, &map);
    g_inputMgr.SetController(0, 0);

    const u8 type = in.byte();
    const u8 slot = in.byte();
    const float level = in.be_f32();
    const float duration = in.be_f32();
    g_inputMgr.SetFeedback(0, type, slot, level, duration);

    for (size_t frame = 0; frame < kMaxFrames && in.remaining() >= kPadBytes; ++frame) {
        const PADStatus pad = ReadPad(in);
        for (int step = 0; step < 2; ++step) {
            vgPadStatus[0] = gPadStatus[0] = pad;
            g_inputMgr.Update(1.0f);
            CheckValues();
        }
    }
}

SHOOTER_FUZZ_SEEDS(input_events, seeds) {
    ByteWriter w;
    w.put_u8(0);
    for (const KEYMAP_PAIR& pair : g_defaultKeymap.pairs) {
        w.put_be_u16(pair.event);
        w.put_be_u16(pair.key);
    }
    w.put_be_f32(0.3f);
    w.put_be_f32(0.5f);
    w.put_u8(2);
    w.put_u8(0);
    w.put_be_f32(1.0f);
    w.put_be_f32(0.2f);
    const u8 pads[][kPadBytes] = {
        {0x01, 0x00, 60, 0, 34, 0, 0, 0, 0, 0, 0, 0},         // A, stick right, C-stick right
        {0x0D, 0x00, 0, 100, 0, 256 - 34, 0, 0, 0, 0, 0, 0},  // A+X+Y, stick up, C-stick down
        {0x10, 0x0F, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0},       // START and the pad, both triggers
        {0x00, 0x00, 0x80, 0x80, 0x80, 0x80, 1, 0, 0, 0, 0, 0}, // everything fully left and down
    };
    for (const auto& pad : pads)
        w.put_bytes(pad, sizeof pad);
    seeds.add("default_map", w.take());

    ByteWriter layout;
    layout.put_u8(1);
    const short codes[LAYOUT_CODES] = {18, 16, 17, 21, 0x800, 4, 6, 7, 2, 0x400, 1, 2, -1, 0x200};
    for (short code : codes)
        layout.put_be_u16(static_cast<u16>(code));
    layout.put_be_f32(1.0f);
    layout.put_be_f32(1.0f);
    layout.put_u8(13);
    layout.put_u8(0);
    layout.put_be_f32(0.5f);
    layout.put_be_f32(1.0f);
    for (const auto& pad : pads)
        layout.put_bytes(pad, sizeof pad);
    seeds.add("layout", layout.take());
}
