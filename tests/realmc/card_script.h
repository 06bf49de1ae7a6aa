#pragma once
// A scripted game side for the card library's rule-following tasks, in step mode
// (`GCInterface::SetStepMode`): once per frame it runs the card thread's pass and fetches one
// message with the frame's elapsed time, as the game does. It answers prompts by their text id,
// answers the space check's questions (kind 23), serves the load's and the save's requests (kinds
// 26, 27 and 28) with `Read` and `Write` on its buffer, runs faults at given frames or when a given
// prompt or message arrives, and records every message for tables of expected sequences.
//
// The trace is one word per message, in order:
//   11[1,2]   prompt 11 offering options 1 and 2 (a prompt without options: 27)
//   q:NAME    the space check asks about NAME;      f:NAME  the list found NAME
//   open      a file was opened;  read, write, verify  the task asks the game to do so
//   r=0, w=0  the game's own read or write finished with that result
//   k5=24     a task's completion message: kind 5, result 24
// Links with lib_realmc (and whatever the test needs); main thread of a console test.

#include "lib/realmc/realmc.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace card_script {

struct Event {
    s32 kind = 0;
    s32 result = 0;
    s32 textId = 0;
    std::vector<s32> options; // option ids of a prompt
    std::string text;         // a prompt's text, anything outside ASCII as '?'
    std::string name;         // found file (kinds 23 and 25)
    u32 atMs = 0;             // game time when it was fetched
    int frame = 0;
};

class CardScript {
public:
    explicit CardScript(Realmc::Interface* library, int frameMs = 16);

    // The next arrival of prompt `textId` is answered with the option whose id is `optionId`;
    // answers queue up in order, and the last one keeps answering later arrivals. Option id 0
    // leaves the prompt unanswered.
    CardScript& answer(s32 textId, s32 optionId);
    // The same with a user message sent as it is (whatever the prompt offers).
    CardScript& answer_raw(s32 textId, Realmc::UserMessage message);
    // The answer to every space question (default UMSG_OPTION_2: the file's space does not count).
    CardScript& space_answer(Realmc::UserMessage message);
    // Runs `fault` once, before the prompt is answered, when prompt `textId` next arrives.
    CardScript& on_prompt(s32 textId, std::function<void()> fault);
    // Runs `fault` once when a message of `kind` next arrives (before it is served).
    CardScript& on_kind(s32 kind, std::function<void()> fault);
    // Runs `fault` at the start of frame `frame` (0 is the first).
    CardScript& at_frame(int frame, std::function<void()> fault);

    // Runs frames until the completion message of `kind` arrives: its result, or -1 when
    // `maxFrames` passed first.
    s32 run(Realmc::MessageKind completion, int maxFrames = 20000);

    const std::vector<Event>& events() const { return m_events; }
    std::string trace() const;
    // Milliseconds of game time from the first arrival of prompt `textId` to the message after it;
    // 0 when there is none.
    u32 shown_ms(s32 textId) const;
    u32 now_ms() const { return m_nowMs; }

    // Served to the load's read (filled) and the save's write (written), whole.
    std::vector<u8> buffer;
    // The load's verification of the read buffer (kind 28): true sends "valid". Default: valid.
    std::function<bool(const std::vector<u8>&)> verify;

private:
    struct Answer {
        s32 optionId;
        Realmc::UserMessage raw; // UMSG_NONE: by option id
    };
    void handle(const Realmc::Message& m);

    Realmc::Interface* m_lib;
    int m_frameMs;
    int m_frame = 0;
    u32 m_nowMs = 0;
    Realmc::OpenFileDescriptor* m_openFile = nullptr;
    Realmc::UserMessage m_spaceAnswer = Realmc::UMSG_OPTION_2;
    std::map<s32, std::deque<Answer>> m_answers;
    std::multimap<s32, std::function<void()>> m_promptFaults;
    std::multimap<s32, std::function<void()>> m_kindFaults;
    std::multimap<int, std::function<void()>> m_frameFaults;
    std::vector<Event> m_events;
};

} // namespace card_script
