// Recorder classes for tests and benchmarks.
#include "tools/script/class_builder.h"

#include <algorithm>

namespace tools::script {

// Turns plain descriptions of machines, states and handlers into a class model whose handlers can
// report their calls to a built-in. For each machine, one code builder lays out the entry code,
// the event handlers and the message handlers state by state, and the state refers to each piece
// by its label. The block is finished only after the last state. simple_recorder_class wraps a
// list of event ids in a single state and takes the same path.
ClassModel recorder_class(const std::string& name, const std::vector<RecorderMachine>& machines,
                          BifTable& bifs, uint32_t classId) {
    ClassModel c;
    c.name = name;
    c.classId = classId;
    for (const RecorderMachine& rm : machines) {
        Machine m;
        m.globals = rm.globals;
        m.initialState = rm.initialState;
        CodeBuilder b(0, &bifs);
        for (size_t s = 0; s < rm.states.size(); s++) {
            const RecorderState& rs = rm.states[s];
            // The state index is part of the label because the states of a machine share one
            // builder: state 1 gets s1_entry, s1_h0 and s1_m0.
            std::string entry = "s" + std::to_string(s) + "_entry";
            b.label(entry);
            if (rs.entry) rs.entry(b);
            b.brk();
            State state = State::own(CodeRef(entry), rs.parent, rs.level);
            std::vector<RecorderHandler> handlers = rs.handlers;
            // Stable, so handlers of the same event keep the caller's order. Labels are numbered
            // after the sort: events 41 and 40 become s0_h1 and s0_h0.
            std::stable_sort(
                handlers.begin(), handlers.end(),
                [](const RecorderHandler& a, const RecorderHandler& z) { return a.event < z.event; });
            for (size_t h = 0; h < handlers.size(); h++) {
                const RecorderHandler& rh = handlers[h];
                std::string label = "s" + std::to_string(s) + "_h" + std::to_string(h);
                b.label(label);
                if (rh.record) {
                    // Four words go on the stack, as many as kRecordPop removes, so the extra code
                    // starts with the stack as it was.
                    b.push_int(rh.event).lw(0).lw(1).push_int(static_cast<int32_t>(s));
                    b.builtin(kRecordBuiltIn, kRecordPop, kRecordArgs);
                }
                if (rh.then) rh.then(b);
                b.brk();
                state.events.push_back({rh.event, rh.priority, rh.flags, CodeRef(label)});
            }
            for (size_t k = 0; k < rs.messages.size(); k++) {
                const RecorderMessage& rm = rs.messages[k];
                std::string label = "s" + std::to_string(s) + "_m" + std::to_string(k);
                b.label(label);
                if (rm.record) {
                    b.push_int(rm.message).lw(0).lw(1).lw(2).lw(3).push_int(static_cast<int32_t>(s));
                    b.builtin(kRecordMessageBuiltIn, kRecordMessagePop, kRecordMessageArgs);
                }
                if (rm.then) rm.then(b);
                b.brk();
                state.messages.push_back(
                    {rm.message, rm.filterKind, rm.filterWord, rm.flags, CodeRef(label)});
            }
            m.states.push_back(std::move(state));
        }
        m.code = b.finish();
        c.machines.push_back(std::move(m));
    }
    return c;
}

ClassModel simple_recorder_class(const std::string& name, const std::vector<uint16_t>& events, BifTable& bifs,
                                 uint32_t classId) {
    RecorderState state;
    // An id listed twice gives two handlers.
    for (uint16_t e : events)
        state.handlers.push_back({e, 1, 1, {}, true});
    return recorder_class(name, {RecorderMachine{0, 0, {state}}}, bifs, classId);
}

} // namespace tools::script
