#pragma once
// Builders of recorder classes over the class writer, for tests and benchmarks of script objects,
// events, timers and messages. A recorder class has machines of states with parents and levels; each
// state has event handlers {event, priority, flags} whose code hands the event id, the data word,
// the sender word and the index of the declaring state to the built-in "Record", and message
// handlers {message, filter kind, filter word, flags} whose code hands the message id, data, sender,
// proxy, sender's trigger and state to "RecordMessage" (rows of the given bif table, bound by
// `ScriptHost`); then each runs whatever extra code it asks for and BREAKs. Entry code runs its
// extra code and BREAKs. Host tool code.

#include "tools/script/bif_writer.h"
#include "tools/script/class_writer.h"
#include "tools/script/code_writer.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tools::script {

// Code added to a handler after its record, or to a state's entry code.
using CodeExtra = std::function<void(CodeBuilder&)>;

// The row of the recording built-in: 4 arguments (event, data, sender, state), no result.
constexpr const char* kRecordBuiltIn = "Record";
constexpr int16_t kRecordPop = 4;
constexpr int16_t kRecordArgs = 4;
// The row of messages: 6 arguments (message, data, sender, proxy, trigger, state), no result.
constexpr const char* kRecordMessageBuiltIn = "RecordMessage";
constexpr int16_t kRecordMessagePop = 6;
constexpr int16_t kRecordMessageArgs = 6;

struct RecorderHandler {
    uint16_t event = 0;
    uint8_t priority = 1;
    uint8_t flags = 1;   // bit 0 handles, bit 1 runs after a state change, bit 2 ends the search
    CodeExtra then = {}; // after the record, before BREAK
    bool record = true;  // false: only `then`
};

struct RecorderMessage {
    uint16_t message = 0;
    uint8_t filterKind = 0;
    uint32_t filterWord = 0; // bits 31..16 group or category key, bits 15..0 sender mode
    uint8_t flags = 1;       // bit 0 listens, bit 1 runs after a state change, bit 2 ends the search
    CodeExtra then = {};
    bool record = true;
};

struct RecorderState {
    uint16_t parent = BS_NO_STATE;
    uint8_t level = 0;
    std::vector<RecorderHandler> handlers = {}; // any order: the writer gets them sorted by event id
    CodeExtra entry = {};                       // the entry code before its BREAK
    std::vector<RecorderMessage> messages = {}; // in this order
};

struct RecorderMachine {
    uint16_t globals = 0;
    uint16_t initialState = 0;
    std::vector<RecorderState> states = {};
};

// A class of the machines, whose handlers record through `bifs` (rows are added as needed).
ClassModel recorder_class(const std::string& name, const std::vector<RecorderMachine>& machines,
                          BifTable& bifs, uint32_t classId = 0);
// A class of one machine with one root state handling `events` at priority 1, flags 1.
ClassModel simple_recorder_class(const std::string& name, const std::vector<uint16_t>& events, BifTable& bifs,
                                 uint32_t classId = 0);

} // namespace tools::script
