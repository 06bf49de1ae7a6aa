// The handheld link's port threads, their commands and the per-frame port loop.
#include "source/GameCube/gbacomms.h"

#include "platform/bytes.h"
#include "lib/system/thread.h"
#include "platform/link/link.h"
#include "source/system/debugmsg.h"

#include <cstring>

namespace {

constexpr OSTime kPollTicks = OSMillisecondsToTicks(1);
constexpr OSTime kResetPauseTicks = OSMillisecondsToTicks(20);

constexpr u8 kStatusInitialCode = 0x28; // the handheld's initial code is out
constexpr u8 kStatusAccepted = 0x30;    // the version word was taken; nothing out
constexpr u8 kStatusContextWord = 0x38; // a context word is out
constexpr u32 kReadContextCommand = 0x60000000;
constexpr u32 kWriteContextCommand = 0x30000000;
constexpr u32 kResumeCommand = 0x50000000;
constexpr u32 kPacketCommand = 0x10000000;
constexpr u32 kPacketReply = 0x20;

// Shared by the port threads and the frame loop. `busy` divides them: the loop leaves a record
// alone while its thread has it set.
GBAPortRecord s_ports[GBA_PORTS];
bool s_started = false;
u32 s_hostId = 0;
u32 s_sessionId = 0;
int s_packetCounter = 0;
alignas(32) u8 s_commsBuffer[GBA_PACKET_BYTES];
bool s_inputValid[GBA_PORTS] = {};
u16 s_inputButtons[GBA_PORTS] = {};

OSTime LimitOf(int message) {
    switch (message) {
    case GBA_MSG_RESET_UNTIL_ANSWERED:
    case GBA_MSG_EXCHANGE_CONTEXTS:
    case GBA_MSG_SEND_PACKET: return OSMillisecondsToTicks(500);
    default: return OSMillisecondsToTicks(1000);
    }
}

// One command's course: every step answers false once the command has ended with `result`.
class Command {
public:
    // The deadline is set once, so the limit covers all steps of a command together. Sending a
    // packet has 500 ms for the command word, the reply and every packet word, not 500 ms for
    // each.
    Command(GBAPortRecord& port, OSTime limit) : m_port(port), m_deadline(OSGetTime() + limit) {}

    // Starts as success and changes when a step fails. A handler can therefore simply return after
    // a step answered false, since the reason is already stored here.
    u8 result = GBA_RESULT_OK;

    bool Fail(u8 why) {
        result = why;
        return false;
    }
    // Waits one poll interval; false after an abort or once the limit has passed.
    bool Wait(OSTime interval = kPollTicks) {
        if (m_port.abort) return Fail(GBA_RESULT_TIMEOUT);
        const OSTime left = m_deadline - OSGetTime();
        if (left <= 0) return Fail(GBA_RESULT_TIMEOUT);
        // The sleep is cut to the time left: with a 20 ms interval and 5 ms to go, the thread
        // sleeps 5 ms.
        THREAD_yield64(interval < left ? interval : left); // an alarm resumes the thread
        // The abort flag can be set during the sleep, so it is tested again before another
        // transfer starts.
        return !m_port.abort || Fail(GBA_RESULT_TIMEOUT);
    }
    // Repeats a transfer while the handheld does not answer.
    template <typename Transfer> bool Repeat(Transfer transfer) {
        for (;;) {
            if (m_port.abort) return Fail(GBA_RESULT_TIMEOUT);
            const s32 answer = transfer();
            if (answer == GBA_READY) return true;
            // Only "not ready" and "busy" are worth another try. Any other answer ends the command
            // and becomes its result.
            if (answer != GBA_NOT_READY && answer != GBA_BUSY) return Fail(static_cast<u8>(answer));
            if (!Wait()) return false;
        }
    }
    bool Status(u8& status) {
        return Repeat([&] { return GBAGetStatus(m_port.port, &status); });
    }
    // Polls the status until it passes `accept`.
    template <typename Accept> bool AwaitStatus(Accept accept) {
        for (;;) {
            u8 status = 0;
            if (!Status(status)) return false;
            if (accept(status)) return true;
            if (!Wait()) return false;
        }
    }
    bool AwaitStatusIs(u8 wanted) {
        return AwaitStatus([wanted](u8 status) { return status == wanted; });
    }
    bool ReadWord(u32& word) {
        u8 bytes[4] = {};
        u8 status = 0;
        if (!Repeat([&] { return GBARead(m_port.port, bytes, &status); })) return false;
        // The four bytes travel with the highest first, so the value comes out the same whatever
        // the byte order of the machine.
        word = load_be_u32(bytes);
        return true;
    }
    // Waits for the handheld to put a word out, then reads it.
    bool AwaitWord(u32& word) {
        return AwaitStatus([](u8 status) { return (status & GBA_STATUS_WORD_FOR_CONSOLE) != 0; }) && ReadWord(word);
    }
    // Waits for the handheld to have taken the previous word, then writes.
    bool WriteWord(u32 word) {
        if (!AwaitStatus([](u8 status) { return (status & GBA_STATUS_WORD_FOR_HANDHELD) == 0; })) return false;
        u8 bytes[4];
        store_be_u32(bytes, word);
        u8 status = 0;
        return Repeat([&] { return GBAWrite(m_port.port, bytes, &status); });
    }
    bool Reset() {
        u8 status = 0;
        return Repeat([&] { return GBAReset(m_port.port, &status); });
    }

private:
    GBAPortRecord& m_port;
    OSTime m_deadline;
};

void Post(GBAPortRecord& port, int message) {
    // The queue has a single slot and the send does not block: a message posted while another
    // still waits is dropped instead of stalling the sender.
    OSSendMessage(&port.queue, reinterpret_cast<OSMessage>(static_cast<uintptr_t>(message)), OS_MESSAGE_NOBLOCK);
}

u32 ContextWord(const u8* context, int index) {
    // `index` counts words, not bytes: index 2 reads bytes 8 to 11, where `MakeConsoleContext`
    // stores the session id.
    return load_be_u32(context + 4 * index);
}

// The layout must agree with `OpenCallback`, which recognises the console's own context by byte 1
// (port), byte 3 (the value 1), word 1 (host id) and word 2 (session id). Bytes not set here stay
// zero.
void MakeConsoleContext(GBAPortRecord& port) {
    u8* c = port.consoleContext;
    std::memset(c, 0, GBA_CONTEXT_BYTES);
    c[0] = 0; // made for a boot: never, this build has no boot image
    c[1] = port.port;
    c[3] = 1;
    store_be_u32(c + 4, s_hostId);
    store_be_u32(c + 8, s_sessionId);
    store_be_u32(c + 12, OSGetTick());
}

// --- the commands --------------------------------------------------------------------------------

// What a probe found, for the debug messages: said once per port and change.
const char* Describe(u32 type) {
    // `Probe` compares the returned pointers, not the texts, so each kind of device must keep
    // exactly one return statement with its own wording.
    if (type == 0 || (type & SI_ERROR_NO_RESPONSE)) return "nothing answers";
    if (type == SI_GBA) return "a handheld";
    if (type == SI_GC_CONTROLLER || type == SI_GC_WAVEBIRD) return "a controller";
    return "another device";
}

// Decides what the frame loop does with the port next. No answer leaves `deviceType` as it was, so
// an empty port is probed again; a handheld gets its context read; any other device stores its raw
// type, which stops the probing and has the loop read the pad status instead.
void Probe(GBAPortRecord& port, Command& command) {
    for (;;) {
        const u32 type = SIProbe(port.port);
        if (type & SI_ERROR_BUSY) {
            // When the limit passes here, `Wait` has already set the timeout result, and the
            // device type stays unchanged.
            if (!command.Wait()) return;
            continue;
        }
        if (!port.probed || Describe(type) != Describe(port.lastProbe))
            DebugMsg("GBA: port %d: %s\n", port.port, Describe(type));
        port.probed = 1;
        port.lastProbe = type;
        if (type == 0 || (type & SI_ERROR_NO_RESPONSE)) {
            command.result = GBA_RESULT_REFUSED;
        } else if (type == SI_GBA) {
            port.deviceType = GBA_DEVICE_HANDHELD;
            port.opened = 0;
            command.result = GBA_RESULT_OK;
        } else {
            port.deviceType = static_cast<s32>(type);
            command.result = GBA_RESULT_REFUSED;
        }
        return;
    }
}

// The steps depend on each other: the reset makes the handheld put out its initial code, that code
// must be read and recognised before the version word is written, and the context is requested
// only after the version word was accepted.
void ReadContext(GBAPortRecord& port, Command& command) {
    if (!command.Reset() || !command.AwaitStatusIs(kStatusInitialCode)) return;
    u32 code = 0;
    if (!command.ReadWord(code)) return;
    if (code != GBA_VERSION_WORD && code != GBA_OTHER_INITIAL_CODE) {
        DebugMsg("GBA: port %d: the handheld runs another program (initial code 0x%08X)\n", port.port, code);
        command.Fail(GBA_RESULT_REFUSED);
        return;
    }
    if (!command.WriteWord(GBA_VERSION_WORD) || !command.AwaitStatusIs(kStatusAccepted) ||
        !command.WriteWord(kReadContextCommand))
        return;
    std::memset(port.handheldContext, 0, GBA_CONTEXT_BYTES);
    // Counts the words as they arrive. The handheld may stop early, for instance after none at
    // all; the rest then stays zero, and `OpenCallback` takes the context as the console's own
    // only if the count is complete.
    port.contextWords = 0;
    while (port.contextWords < GBA_CONTEXT_WORDS) {
        u8 status = 0;
        if (!command.Status(status)) return;
        if (status != kStatusContextWord) break;
        u32 word = 0;
        if (!command.ReadWord(word)) return;
        store_be_u32(port.handheldContext + 4 * port.contextWords++, word);
    }
    // Runs on the port's thread and posts the next command before this one returns, so
    // `PortThread` finds it waiting and the port never looks idle in between.
    if (port.callback) port.callback(&port);
}

void ExchangeContexts(GBAPortRecord& port, Command& command) {
    if (!command.WriteWord(kWriteContextCommand)) return;
    for (int i = 0; i < GBA_CONTEXT_WORDS; ++i)
        if (!command.WriteWord(ContextWord(port.consoleContext, i))) return;
    for (int i = 0; i < GBA_CONTEXT_WORDS; ++i) {
        u32 word = 0;
        if (!command.AwaitWord(word)) return;
        store_be_u32(port.handheldContext + 4 * i, word);
    }
    port.contextWords = GBA_CONTEXT_WORDS;
    // The handheld sends back what it received; one differing byte refuses the link, so both sides
    // hold the same context once the port counts as opened.
    if (std::memcmp(port.handheldContext, port.consoleContext, GBA_CONTEXT_BYTES) != 0) {
        DebugMsg("GBA: port %d: the handheld did not take the console's context\n", port.port);
        command.Fail(GBA_RESULT_REFUSED);
        return;
    }
    // Taken from the context that was really sent, because `StartIds` may have changed the current
    // session id since it was made.
    port.lastSession = ContextWord(port.consoleContext, 2);
    port.opened = 1;
    DebugMsg("GBA: port %d: handheld linked (new session)\n", port.port);
}

void Resume(GBAPortRecord& port, Command& command) {
    u8 status = 0;
    // The status value itself is not used; the transfer only has to succeed before the resume
    // command goes out.
    if (!command.Status(status) || !command.WriteWord(kResumeCommand)) return;
    const u32 tick = OSGetTick();
    u32 echo = 0;
    if (!command.WriteWord(tick) || !command.AwaitWord(echo)) return;
    // The current tick serves as a changing test word: only a handheld that returns exactly this
    // value counts as still linked.
    if (echo != tick) {
        command.Fail(GBA_RESULT_REFUSED);
        return;
    }
    port.lastSession = s_sessionId;
    port.opened = 1;
    DebugMsg("GBA: port %d: handheld linked (session resumed)\n", port.port);
}

// Uses its own loop instead of `Repeat` to pause 20 ms between resets, at most about 25 tries in
// its 500 ms. On success the port is still a handheld that is not opened, so the frame loop has
// its context read again.
void ResetUntilAnswered(GBAPortRecord& port, Command& command) {
    for (;;) {
        u8 status = 0;
        const s32 answer = GBAReset(port.port, &status);
        if (answer == GBA_READY) return;
        if (answer != GBA_NOT_READY && answer != GBA_BUSY) {
            command.Fail(static_cast<u8>(answer));
            return;
        }
        if (!command.Wait(kResetPauseTicks)) return;
    }
}

void SendPacket(GBAPortRecord& port, Command& command) {
    u32 reply = 0;
    if (!command.WriteWord(kPacketCommand) || !command.AwaitWord(reply)) return;
    port.reply = static_cast<u8>(reply);
    // The whole word is compared although only its low byte is kept: 0x120 would store 0x20 in
    // `reply` and still be refused.
    if (reply != kPacketReply) {
        command.Fail(GBA_RESULT_REFUSED);
        return;
    }
    for (int i = 0; i < GBA_PACKET_WORDS; ++i)
        if (!command.WriteWord(load_be_u32(port.packet + 4 * i))) return;
    // Set only after the last word was taken, so a packet that broke off halfway never counts as
    // sent.
    port.packetSent = 1;
}

void Run(GBAPortRecord& port, int message, Command& command) {
    switch (message) {
    case GBA_MSG_RESET_ONCE: {
        u8 status = 0;
        // A single try: even a "busy" answer becomes the result at once.
        command.result = static_cast<u8>(GBAReset(port.port, &status));
        break;
    }
    case GBA_MSG_RESET_UNTIL_ANSWERED: ResetUntilAnswered(port, command); break;
    case GBA_MSG_RESUME: Resume(port, command); break;
    case GBA_MSG_EXCHANGE_CONTEXTS: ExchangeContexts(port, command); break;
    case GBA_MSG_PROBE: Probe(port, command); break;
    case GBA_MSG_BOOT: // no boot image in this build: the handheld must already run the program
    case GBA_MSG_READ_CONTEXT: ReadContext(port, command); break;
    case GBA_MSG_SEND_PACKET: SendPacket(port, command); break;
    default: command.Fail(GBA_RESULT_REFUSED); break;
    }
}

// Each port has one thread running this loop. It takes a command, runs it against a fresh deadline
// and leaves the outcome in the record, where the frame loop reads it once `busy` is clear.
void* PortThread(void* param) {
    GBAPortRecord& port = *static_cast<GBAPortRecord*>(param);
    for (;;) {
        OSMessage message = nullptr;
        // Looks without blocking first: a follow-up command posted by the callback runs straight
        // away with `busy` still set. Only an empty queue marks the port idle and clears the abort
        // flag.
        if (!OSReceiveMessage(&port.queue, &message, OS_MESSAGE_NOBLOCK)) {
            port.busy = 0;
            port.abort = 0;
            OSReceiveMessage(&port.queue, &message, OS_MESSAGE_BLOCK);
        }
        const int command = static_cast<int>(reinterpret_cast<uintptr_t>(message));
        if (command == GBA_MSG_END) {
            port.busy = 0;
            return nullptr;
        }
        port.busy = 1;
        port.packetSent = 0;
        Command course(port, LimitOf(command));
        Run(port, command, course);
        port.result = course.result;
        // An abort overrides even a command that finished well, and closes the link so that no
        // packet is posted on it.
        if (port.abort) {
            port.result = GBA_RESULT_TIMEOUT;
            port.opened = 0;
        }
    }
}

// With new ids, a handheld that still holds an older context fails the resume test in
// `OpenCallback` and has to take a new one.
void StartIds() {
    s_hostId = OSGetTick();
    s_sessionId = OSGetTick();
}

} // namespace

// Picks the next step from the context just read. The current host and session ids allow a resume.
// A context of the port's last session leads to a reset, with `lastSession` cleared so that the
// next read cannot take this branch again. Anything else, including an incomplete context, gets a
// new context.
void OpenCallback(GBAPortRecord* port) {
    const u8* context = port->handheldContext;
    const bool ours = port->contextWords == GBA_CONTEXT_WORDS && context[1] == port->port && context[3] == 1;
    const u32 session = ContextWord(context, 2);
    if (ours && ContextWord(context, 1) == s_hostId && session == s_sessionId) {
        Post(*port, GBA_MSG_RESUME);
    } else if (ours && port->lastSession != 0 && session == port->lastSession) {
        port->lastSession = 0; // start over with a context of the current session
        Post(*port, GBA_MSG_RESET_UNTIL_ANSWERED);
    } else {
        MakeConsoleContext(*port);
        Post(*port, GBA_MSG_EXCHANGE_CONTEXTS);
    }
}

void GBAComms_Init() {
    if (s_started) return;
    GBAInit();
    s_hostId = OSGetTick();
    for (int i = 0; i < GBA_PORTS; ++i) {
        GBAPortRecord& port = s_ports[i];
        port = GBAPortRecord{};
        port.port = static_cast<u8>(i);
        port.callback = OpenCallback;
        OSInitMessageQueue(&port.queue, &port.slot, 1);
        // The stack grows downwards, so its end is passed as the start address. The thread is
        // created suspended and runs only after the resume; without the detach attribute it can be
        // joined in `GBAComms_Shutdown`.
        OSCreateThread(&port.thread, PortThread, &port, port.stack + sizeof port.stack, sizeof port.stack,
                       GBA_THREAD_PRIORITY, 0);
        OSResumeThread(&port.thread);
    }
    GBAComms_ResetPacketCounter();
    s_sessionId = OSGetTick();
    for (int i = 0; i < GBA_PORTS; ++i) {
        s_inputValid[i] = false;
        s_inputButtons[i] = 0;
    }
    // Set last: the frame loop posts nothing before this, so no command runs without valid ids.
    s_started = true;
}

// Gives each idle port at most one command per call. A port moves from probe to context read to
// packets over several frames, and a failed handheld command sends it back to the probe.
void GBAComms_Loop(const PADStatus* pads) {
    if (!s_started || !pads) return;
    u32 resetMask = 0;
    for (int i = 0; i < GBA_PORTS; ++i) {
        GBAPortRecord& port = s_ports[i];
        if (port.busy) continue;
        if (port.deviceType == GBA_DEVICE_HANDHELD) {
            if (port.result != GBA_RESULT_OK) {
                DebugMsg("GBA: port %d: handheld lost (result %d)\n", i, port.result);
                port.deviceType = 0; // probed again next time
                port.opened = 0;
            } else if (port.opened) {
                // Each port sends from its own copy, so the shared buffer may be refilled for the
                // next frame while the thread is still sending.
                std::memcpy(port.packet, s_commsBuffer, GBA_PACKET_BYTES);
                Post(port, GBA_MSG_SEND_PACKET);
            } else {
                Post(port, GBA_MSG_BOOT);
            }
        } else if (port.deviceType != 0) {
            if (pads[i].err == PAD_ERR_NO_CONTROLLER) {
                port.deviceType = 0;
                s_inputValid[i] = false;
                // Channel bits run down from the highest: port 2 gives 0x80000000 >> 2 =
                // 0x20000000. They are collected so that one `PADReset` call serves all ports.
                resetMask |= PAD_CHAN0_BIT >> i;
            } else if (pads[i].err == PAD_ERR_NONE) {
                // Other pad errors fall through both tests, so a passing fault keeps the last
                // buttons and their valid flag.
                s_inputValid[i] = true;
                s_inputButtons[i] = pads[i].button;
            }
        } else {
            Post(port, GBA_MSG_PROBE);
        }
    }
    if (resetMask) PADReset(resetMask);
    if (GBAGetProcessStatus(1, nullptr) == GBA_NOT_READY) {
        GBAInit();
        StartIds();
    }
}

void GBAComms_Shutdown() {
    if (!s_started) return;
    for (GBAPortRecord& port : s_ports) {
        // Raised before the end message so that a running command gives up at its next check
        // instead of using its whole time limit.
        port.abort = 1;
        // This send blocks, unlike `Post`: the single slot may be taken, and the end message must
        // not be lost or the join would wait forever.
        OSSendMessage(&port.queue, reinterpret_cast<OSMessage>(static_cast<uintptr_t>(GBA_MSG_END)), OS_MESSAGE_BLOCK);
        OSJoinThread(&port.thread, nullptr);
    }
    s_started = false;
}

bool GBAComms_Started() {
    return s_started;
}

u8* GBAComms_GetCommsBuffer() {
    return s_commsBuffer;
}

int GBAComms_GetPacketCounter() {
    return s_packetCounter;
}

void GBAComms_IncPacketCounter() {
    // Stays within 0 to 15: after 15 comes 0.
    s_packetCounter = (s_packetCounter + 1) & 15;
}

void GBAComms_ResetPacketCounter() {
    // Starts at an arbitrary value from 0 to 15; a tick of 35, for example, gives 3.
    s_packetCounter = static_cast<int>(OSGetTick() % 16);
}

u32 GBAComms_GetHostId() {
    return s_hostId;
}

u32 GBAComms_GetSessionId() {
    return s_sessionId;
}

const GBAPortRecord& GBAComms_GetPort(int port) {
    // A port number out of range yields the record of port 0, so the reference is always valid but
    // may not belong to the port asked for.
    return s_ports[port >= 0 && port < GBA_PORTS ? port : 0];
}

bool GBAComms_InputValid(int port) {
    return port >= 0 && port < GBA_PORTS && s_inputValid[port];
}

u16 GBAComms_InputButtons(int port) {
    // Unplugging a pad clears the valid flag but not the buttons, so check `GBAComms_InputValid`
    // before relying on this value.
    return port >= 0 && port < GBA_PORTS ? s_inputButtons[port] : 0;
}
