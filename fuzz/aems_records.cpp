// Fuzz target: AEMS sound records with untrusted words. The input is a sequence of steps of 34
// bytes: an action byte (bits 0-1: send, update, end, or a schedule update; bit 2 pauses the
// events; bits 3-4 choose the zone: 0, 3, 99 or 100; bit 5 sends on a scene node), a byte of handle choice (the last handle
// sent, or the byte itself) and eight record words, 4 bytes each, little-endian (word 0 the kind).
// Every record goes through the script layer's send, update and end over a table of every alias
// the events form; no name table may be read outside its rows and nothing may crash.

#include "fuzz/fuzz_support.h"
#include "source/ai_script/bifuncs.h"
#include "source/sound/soundevents.h"
#include "tests/support/sound_event_bed.h"

#include <cstring>

namespace fuzz_aems_records {

shooter_test::SoundEventBed& Bed() {
    static shooter_test::SoundEventBed* bed = new shooter_test::SoundEventBed();
    return *bed;
}

ISceneNode& Node() {
    static ISceneNode* node = new ISceneNode();
    return *node;
}

s32 Word(const uint8_t* p) {
    return s32(u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24);
}

} // namespace fuzz_aems_records

SHOOTER_FUZZ_TARGET(aems_records, data, size) {
    Bed();
    Kvt3SoundEvent::InitStaticData();
    g_SoundMan.m_schedule.Shutdown();
    g_SoundMan.m_schedule.Init();
    constexpr size_t kStep = 34;
    static const int kZones[] = {0, 3, 99, 100};
    int last = 0;
    for (size_t at = 0; at + kStep <= size; at += kStep) {
        const uint8_t action = data[at];
        const int handle = data[at + 1] == 0xFF ? last : data[at + 1];
        s32 record[8];
        for (int i = 0; i < 8; i++)
            record[i] = Word(data + at + 2 + 4 * i);
        Kvt3SoundEvent::Pause((action & 4) != 0);
        g_SoundMan.m_soundZone = kZones[(action >> 3) & 3];
        CVector3 position(1.0f, 2.0f, 3.0f);
        switch (action & 3) {
        case 0: last = SendSoundEvent(record, (action & 0x20) ? &Node() : nullptr, position); break;
        case 1: UpdateSoundEvent(record, handle); break;
        case 2: EndSoundEvent(record, handle); break;
        default: g_SoundMan.m_schedule.Update(1.0f); break;
        }
    }
    Kvt3SoundEvent::Pause(false);
    g_SoundMan.m_soundZone = 0;
    shooter_test::SoundEventBed::Sent().clear();
}

SHOOTER_FUZZ_SEEDS(aems_records, seeds) {
    auto step = [](std::vector<uint8_t>& out, uint8_t action, uint8_t handle, std::initializer_list<s32> words) {
        out.push_back(action);
        out.push_back(handle);
        s32 w[8] = {};
        int i = 0;
        for (s32 v : words)
            w[i++] = v;
        for (s32 v : w)
            for (int b = 0; b < 4; b++)
                out.push_back(uint8_t(u32(v) >> (8 * b)));
    };
    std::vector<uint8_t> each;
    step(each, 0, 0, {1, 9, 0, 100, 0, 5});        // a shot
    step(each, 0, 0, {3, 1, 4, 200, 7});           // an impact on concrete
    step(each, 8, 0, {4, 8, 7, 1, 0, 3});          // a step, zone 3
    step(each, 0, 0, {6, 44, 0, 2});               // a reload
    step(each, 0, 0, {8, 2, 1, 0, 6});             // a voice line
    step(each, 0, 0, {15, 1, 0, 0, 6});            // a death cry
    step(each, 0, 0, {16, 1, 2, 0, 1, 7});         // a vehicle without a node
    step(each, 0x20, 0, {16, 4, 0, 0, 0, 0});      // an idling tank
    step(each, 1, 0xFF, {16, 2, 0, 0, 0, 1});      // it moves
    step(each, 1, 0xFF, {16, 0, 0, 2, 0, 4});      // it falls silent
    step(each, 0x20, 0, {16, 2, 6, 0, 1, 0});      // a plane flying by
    step(each, 1, 0xFF, {16, 1, 2, 0, 1, 7});      // its update
    step(each, 3, 0, {});                          // a schedule update
    step(each, 2, 0xFF, {1, 9});                   // an end
    seeds.add("each_kind", each);
    std::vector<uint8_t> hostile;
    step(hostile, 0, 0, {1, -1});                  // negative gun type
    step(hostile, 0, 0, {1, 0x7FFFFFFF});          // a huge one
    step(hostile, 24, 0, {4, 8, 7});               // zone 100
    step(hostile, 4, 0, {3, 1, 0, 0, -5});         // paused, negative surface
    step(hostile, 0, 0, {8, -3, -7});              // negative AI state and voice
    step(hostile, 0, 0, {2, 1});                   // kind 2
    step(hostile, 0x20, 0, {16, 4, 9, 0, 0, 0});   // vehicle type 9
    step(hostile, 0x20, 0, {16, 4, 0, 0, 0, 0});   // a tank, then a state and a type beyond the tables
    step(hostile, 1, 0xFF, {16, 7, 0x7FFFFFFF, 0, 0, 3});
    seeds.add("hostile", hostile);
}
