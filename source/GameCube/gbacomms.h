#pragma once
// The handheld link's four port threads and the per-frame port loop.
//
// Each controller port has a link thread (priority 8, a one-entry message queue) that runs one
// command at a time through the handheld-link library (platform/link/link.h):
//   1  end the thread
//   2  reset the handheld once; the result is the library's answer            (1000 ms)
//   3  reset it until it answers, pausing between tries                        (500 ms)
//   4  resume: poll the status, write 0x50000000 and a tick value; the port
//      opens when the handheld echoes the tick                                 (1000 ms)
//   5  exchange contexts: write 0x30000000 and the 8 words of the console's
//      context, read the handheld's 8 back; the port opens when they match     (500 ms)
//   6  probe the port: a handheld (result 0), a controller or another device
//      (its type, result 1), nothing (result 1); a busy port is probed again   (1000 ms)
//   7  boot the handheld: without a boot image (this build has none) as 8      (1000 ms)
//   8  reset the handheld and read its context (below), then `OpenCallback`    (1000 ms)
//   10 send the port's packet: write 0x10000000, wait for the reply 0x20, write
//      the 128 packet words                                                    (500 ms)
// The limits are per command, in milliseconds of the console's timer. Every step checks the
// handheld's status first and every wait polls with a 1 ms sleep (an alarm) until the command's
// limit, so a silent or hostile handheld costs at most one limit per attempt. Results: 0 success,
// 1 refused (the handheld answered out of turn), 3 timeout or abort, else the library's error. An
// abort (set from outside) ends the command with 3 and closes the port.
//
// Reading a handheld's context (8): its status must become 0x28 with its initial code, which must
// be the version word 0x4954564B ("ITVK") or 0x424F524B; the version word is written back (the
// status must become 0x30), then 0x60000000, and up to 8 context words are read while the status
// is 0x38. `OpenCallback` then decides: a handheld whose context names this port, this console and
// the current session resumes (4); one that still holds this port's previous session is reset (3)
// and starts over; any other (a fresh one, one from another run) gets a new console context with
// the current session id (5).
//
// The loop (`GBAComms_Loop`, main thread, once per frame) only sends to a port whose thread is
// idle: a handheld whose last command failed is forgotten (probed again next frame); an open one
// gets a copy of the frame's packet (10), one not yet open the boot (7); a port with a controller
// keeps its buttons, and one whose controller is gone is forgotten and reset (`PADReset`); a port
// with nothing known is probed (6). Then, when the library reports port 1 not ready, it is started
// again with new host and session ids. The main thread reads a port's flags only while it is idle;
// the packet is copied into the port's record before message 10, so the thread never reads the
// buffer the next frame rebuilds.

#include "platform/os/os.h"
#include "platform/pad/pad.h"
#include "source/GameCube/gbalink.h"

constexpr int GBA_PORTS = 4;
constexpr OSPriority GBA_THREAD_PRIORITY = 8;
constexpr u32 GBA_THREAD_STACK_BYTES = 4096;
constexpr int GBA_CONTEXT_BYTES = 32;
constexpr int GBA_CONTEXT_WORDS = GBA_CONTEXT_BYTES / 4;

constexpr u32 GBA_VERSION_WORD = 0x4954564B; // "ITVK"
constexpr u32 GBA_OTHER_INITIAL_CODE = 0x424F524B;
constexpr s32 GBA_DEVICE_HANDHELD = 0x40000;

enum EGBAMessage : int {
    GBA_MSG_END = 1,
    GBA_MSG_RESET_ONCE = 2,
    GBA_MSG_RESET_UNTIL_ANSWERED = 3,
    GBA_MSG_RESUME = 4,
    GBA_MSG_EXCHANGE_CONTEXTS = 5,
    GBA_MSG_PROBE = 6,
    GBA_MSG_BOOT = 7,
    GBA_MSG_READ_CONTEXT = 8,
    GBA_MSG_SEND_PACKET = 10,
};

constexpr u8 GBA_RESULT_OK = 0;
constexpr u8 GBA_RESULT_REFUSED = 1;
constexpr u8 GBA_RESULT_TIMEOUT = 3;

// One port's link record and thread.
struct GBAPortRecord {
    u8 port;
    u8 busy;        // set while a command runs
    u8 abort;       // set from outside to end the command running
    u8 result;      // of the last command
    u8 packetSent;
    u8 opened;      // the handshake is complete: packets may go
    u8 reply;       // the handheld's reply to the last packet command
    u8 contextWords;                        // words of the handheld's context read (0-8)
    u8 handheldContext[GBA_CONTEXT_BYTES];  // as read, big-endian words
    u32 lastSession;                        // the session of the last context accepted
    s32 deviceType;                         // 0: nothing known; GBA_DEVICE_HANDHELD; else what answered
    u8 probed;                              // `lastProbe` holds an answer
    u32 lastProbe;                          // the last probe's answer (for the debug messages)
    u8 packet[GBA_PACKET_BYTES];            // the packet this port sends
    void (*callback)(GBAPortRecord* port);  // after a context read (OpenCallback)
    // The console's context for the port: +0 u8 1 when made for a boot, +1 u8 port, +2 u8 0,
    // +3 u8 1, +4 u32 host id, +8 u32 session, +12 u32 the tick it was made at, the rest 0.
    u8 consoleContext[GBA_CONTEXT_BYTES];

    // The thread and its queue.
    OSThread thread;
    OSMessageQueue queue;
    OSMessage slot;
    alignas(32) u8 stack[GBA_THREAD_STACK_BYTES];
};

// Starts the library, the host and session ids and the four port threads (once; again only after
// `GBAComms_Shutdown`).
void GBAComms_Init();
// The per-frame port loop over the controllers' states of the frame (four records).
void GBAComms_Loop(const PADStatus* pads);
// Ends the four threads (abort, message 1, join). Main thread.
void GBAComms_Shutdown();
bool GBAComms_Started();

u8* GBAComms_GetCommsBuffer();
int GBAComms_GetPacketCounter();
void GBAComms_IncPacketCounter();
// The counter := the tick count mod 16.
void GBAComms_ResetPacketCounter();

u32 GBAComms_GetHostId();
u32 GBAComms_GetSessionId();
// A port's record (read it while the port is idle).
const GBAPortRecord& GBAComms_GetPort(int port);
// Whether a controller answered on the port in the last loop, and its buttons.
bool GBAComms_InputValid(int port);
u16 GBAComms_InputButtons(int port);

// Decides how a port goes on after its handheld's context was read (see above). Port thread.
void OpenCallback(GBAPortRecord* port);
