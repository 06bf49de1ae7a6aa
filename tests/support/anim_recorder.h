#pragma once
// Recording clients of the animation library for tests: an event handler that keeps every event
// reported to it (with a Csis event's identifier and parameters), and a state test that keeps
// every state it was asked about and matches one byte of the state block.

#include "lib/prismanim/channels.h"

#include <cstring>
#include <vector>

namespace anim_test {

class RecordingHandler : public PrismAnim::EventHandler {
public:
    struct Event {
        u32 handler;
        float time;    // the event's own time
        float now;     // the time the step reached
        const void* data;
        u8 raw[8];     // a raw event's data bytes
        u16 eventId;   // Csis events only
        std::vector<s32> parameters;
    };

    // `csis`: the data of each event is a CsisEventData.
    explicit RecordingHandler(bool csis = false) : m_csis(csis) {}

    void HandleEvent(const void* event, const void* data, float time) override {
        const auto* record = static_cast<const PrismAnim::EventRecord*>(event);
        Event e{record->handler, record->time, time, data, {}, 0, {}};
        std::memcpy(e.raw, record->data, sizeof e.raw);
        if (m_csis && data) {
            const auto* csis = static_cast<const PrismAnim::CsisEventData*>(data);
            e.eventId = csis->eventId;
            e.parameters.assign(csis->parameters, csis->parameters + csis->count);
            e.data = csis->userData;
        }
        events.push_back(std::move(e));
    }

    std::vector<float> Times() const {
        std::vector<float> times;
        for (const Event& e : events)
            times.push_back(e.time);
        return times;
    }

    std::vector<Event> events;

private:
    bool m_csis;
};

// A handler table of MAX_EVENT_HANDLERS entries, all null but those set.
struct HandlerTable {
    PrismAnim::EventHandler* entries[PrismAnim::MAX_EVENT_HANDLERS] = {};
    PrismAnim::EventHandler** get() { return entries; }
};

class RecordingStateTest : public PrismAnim::StateTest {
public:
    RecordingStateTest(int offset, u8 value) : m_offset(offset), m_value(value) {}

    bool Test(const PrismAnim::State& state) const override {
        asked.push_back(state);
        return state.bytes[m_offset] == m_value;
    }

    mutable std::vector<PrismAnim::State> asked;

private:
    int m_offset;
    u8 m_value;
};

} // namespace anim_test
