// The scripted game side of the card library's tests.
#include "tests/realmc/card_script.h"

#include "lib/realmc/gcinterface.h"
#include "platform/os/os.h"

namespace card_script {

namespace {

// Runs and drops the first hook stored under `key`.
void run_once(std::multimap<s32, std::function<void()>>& hooks, s32 key) {
    auto it = hooks.find(key);
    if (it == hooks.end()) return;
    // The hook is moved out and its entry erased before the call, so a hook that registers another
    // under the same key leaves that one for the next arrival.
    std::function<void()> hook = std::move(it->second);
    hooks.erase(it);
    hook();
}

} // namespace

CardScript::CardScript(Realmc::Interface* library, int frameMs) : m_lib(library), m_frameMs(frameMs) {}

CardScript& CardScript::answer(s32 textId, s32 optionId) {
    m_answers[textId].push_back({optionId, Realmc::UMSG_NONE});
    return *this;
}

CardScript& CardScript::answer_raw(s32 textId, Realmc::UserMessage message) {
    m_answers[textId].push_back({0, message});
    return *this;
}

CardScript& CardScript::space_answer(Realmc::UserMessage message) {
    m_spaceAnswer = message;
    return *this;
}

CardScript& CardScript::on_prompt(s32 textId, std::function<void()> fault) {
    m_promptFaults.emplace(textId, std::move(fault));
    return *this;
}

CardScript& CardScript::on_kind(s32 kind, std::function<void()> fault) {
    m_kindFaults.emplace(kind, std::move(fault));
    return *this;
}

CardScript& CardScript::at_frame(int frame, std::function<void()> fault) {
    m_frameFaults.emplace(frame, std::move(fault));
    return *this;
}

// m_frame and m_nowMs carry on from one call to the next, so the frames given to at_frame() count
// from the script's construction, while maxFrames limits this call alone.
s32 CardScript::run(Realmc::MessageKind completion, int maxFrames) {
    for (int n = 0; n < maxFrames; ++n, ++m_frame) {
        // The search starts afresh after every fault because a fault may register more of them;
        // one added for the current frame still runs in it.
        for (auto it = m_frameFaults.find(m_frame); it != m_frameFaults.end();
             it = m_frameFaults.find(m_frame)) {
            std::function<void()> fault = std::move(it->second);
            m_frameFaults.erase(it);
            fault();
        }
        OSYieldThread(); // a pulled card's callback runs now
        // The card thread steps every 5 ms: three passes per frame at most, none while a message
        // waits.
        for (int pass = 0; pass < 3; ++pass)
            if (!Realmc::GCInterface::RunCardStep()) break;
        // The clock moves before the fetch, so with 16 ms frames a message fetched in frame 0 is
        // stamped 16.
        m_nowMs += u32(m_frameMs);
        Realmc::Message* m = m_lib->GetMessage(m_frameMs);
        if (!m) continue;
        // handle() answers through the library, so the kind and result are read afterwards from a
        // copy that does not depend on the library's own message.
        Realmc::GCMessage copy;
        copy.CopyFrom(*m);
        handle(copy);
        if (copy.kind == completion) {
            // The return skips the loop's increment; without this the next run() would repeat the
            // frame number.
            ++m_frame;
            return copy.result;
        }
    }
    return -1;
}

// The event is stored first, then the hook for the kind runs, then a prompt's own hook, and the
// reply goes out last, so a fault is in place before the library hears the answer.
void CardScript::handle(const Realmc::Message& m) {
    using namespace Realmc;
    Event e;
    e.kind = m.kind;
    e.result = m.result;
    e.atMs = m_nowMs;
    e.frame = m_frame;
    if (m.kind == MSG_PROMPT) {
        e.textId = m.textId;
        for (int i = 0; i < m.optionCount && i < MESSAGE_OPTIONS; ++i)
            e.options.push_back(m.optionIds[i]);
        for (const u16* p = m.text; p && *p; ++p)
            e.text += *p < 0x80 ? char(*p) : '?';
    }
    if ((m.kind == MSG_SPACE_QUESTION || m.kind == MSG_FOUND) && m.foundFile.name) e.name = m.foundFile.name;
    m_events.push_back(e);

    run_once(m_kindFaults, m.kind);
    switch (m.kind) {
    case MSG_PROMPT: {
        run_once(m_promptFaults, m.textId);
        auto it = m_answers.find(m.textId);
        if (it == m_answers.end() || it->second.empty()) break;
        Answer a = it->second.front();
        // Answers queued as 1, 2 give 1, then 2 at the second and every later arrival.
        if (it->second.size() > 1) it->second.pop_front();
        if (a.raw != UMSG_NONE) {
            m_lib->SendMessage(a.raw, 0);
            break;
        }
        // The reply names the option's place, not its id: with options 5 and 9 and answer 9, i is
        // 1 and UMSG_OPTION_1 + 1 is sent. An id the prompt does not offer sends nothing.
        for (size_t i = 0; i < e.options.size(); ++i)
            if (a.optionId != 0 && e.options[i] == a.optionId)
                m_lib->SendMessage(UserMessage(UMSG_OPTION_1 + i), 0);
        break;
    }
    case MSG_SPACE_QUESTION:
        m_lib->SendMessage(m_spaceAnswer, 0);
        break;
    case MSG_OPEN:
        if (m.openFile) m_openFile = m.openFile;
        break;
    case MSG_REQUEST_READ:
        m_lib->Read(m_openFile, buffer.data(), int(buffer.size()));
        break;
    case MSG_READ:
        m_lib->SendMessage(UMSG_READ_DONE, 0);
        break;
    case MSG_REQUEST_WRITE:
        m_lib->Write(m_openFile, buffer.data(), int(buffer.size()));
        break;
    case MSG_WRITE:
        m_lib->SendMessage(UMSG_WRITE_DONE, 0);
        break;
    case MSG_REQUEST_VERIFY:
        // The conditional covers the whole test: no verify function, or one that returns true,
        // gives UMSG_DATA_VALID.
        m_lib->SendMessage(!verify || verify(buffer) ? UMSG_DATA_VALID : UMSG_DATA_DAMAGED, 0);
        break;
    default:
        break;
    }
}

std::string CardScript::trace() const {
    using namespace Realmc;
    std::string out;
    for (const Event& e : m_events) {
        if (!out.empty()) out += ' ';
        switch (e.kind) {
        case MSG_PROMPT:
            out += std::to_string(e.textId);
            if (!e.options.empty()) {
                out += '[';
                for (size_t i = 0; i < e.options.size(); ++i)
                    out += (i ? "," : "") + std::to_string(e.options[i]);
                out += ']';
            }
            break;
        case MSG_SPACE_QUESTION:
            out += "q:" + e.name;
            break;
        case MSG_FOUND:
            out += "f:" + e.name;
            break;
        case MSG_OPEN:
            out += "open";
            break;
        case MSG_REQUEST_READ:
            out += "read";
            break;
        case MSG_REQUEST_WRITE:
            out += "write";
            break;
        case MSG_REQUEST_VERIFY:
            out += "verify";
            break;
        case MSG_READ:
            out += "r=" + std::to_string(e.result);
            break;
        case MSG_WRITE:
            out += "w=" + std::to_string(e.result);
            break;
        default:
            out += "k" + std::to_string(e.kind) + "=" + std::to_string(e.result);
            break;
        }
    }
    return out;
}

u32 CardScript::shown_ms(s32 textId) const {
    using Realmc::MSG_PROMPT;
    // Comparing i + 1 keeps the unsigned bound right for an empty list and leaves out a last
    // prompt with no message after it. A prompt at 32 ms and the next message at 112 ms give 80.
    for (size_t i = 0; i + 1 < m_events.size(); ++i)
        if (m_events[i].kind == MSG_PROMPT && m_events[i].textId == textId)
            return m_events[i + 1].atMs - m_events[i].atMs;
    return 0;
}

} // namespace card_script
