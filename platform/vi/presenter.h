#pragma once
// The presenter: shows the video's picture on the host. At every retrace once a render mode is in
// effect, the video hands the presenter a copy of the external frame buffer (or black, while the
// screen is blacked out or no frame buffer is set); the presenter's host thread converts it to RGB,
// writes it as frame_NNNNNN.png into the dump directory when one is set, writes the line
// "NNNNNN DIGEST" (the frame's number as in the file name, the picture's `rgb_digest` in 16 hex
// digits) to the digest file when one is set, and passes it to the frame sink (the host's window)
// when one is set.
//
// The copy is taken at interrupt level at the retrace, so the presenter never reads game memory
// while game code runs, and it never runs game code. With a dump directory or a digest file no
// frame is dropped: the retrace waits while the presenter is more than a few frames behind (on the
// virtual clock this keeps dumps and digests complete and deterministic). Without either only the
// newest frame is kept.
// Start, stop and drain from host threads or a console thread; never from the sink.

#include "platform/types.h"

#include <string>
#include <vector>

namespace platform {

struct RgbFrame {
    u32 width = 0, height = 0;               // the frame buffer's picture
    u32 displayWidth = 0, displayHeight = 0; // its size on the television (for the aspect ratio)
    u64 number = 0;                          // counts presented frames, from the configured first number
    std::vector<u8> rgb;                     // width * height * 3 bytes, rows top to bottom
};
using FrameSink = void (*)(const RgbFrame& frame, void* context);

struct PresenterConfig {
    std::string dumpDir;        // created when missing, with its parents
    u32 dumpEvery = 1;          // only frames whose numbers are multiples of this are dumped
    std::string digestFile;     // one line per frame; flushed line by line, closed by presenter_stop
    bool appendDigests = false; // go on writing the digest file (a restarted run) instead of emptying it
    u64 firstFrameNumber = 0;   // the number of the first frame of this run (frames continue across restarts)
    FrameSink sink = nullptr;   // called on the presenter thread
    void* sinkContext = nullptr;
};

bool presenter_start(const PresenterConfig& config, std::string* error);
void presenter_stop();  // presents what is queued, then stops the thread
void presenter_drain(); // waits until every queued frame has been presented
bool presenter_running();
u64 presenter_next_frame_number(); // the number the next submitted frame will get
u64 presenter_dump_failures();     // frames that could not be written as PNG (the first is reported)
u64 presenter_digest_failures();   // digest lines that could not be written (the first is reported)

// From the video at a retrace: copies the picture at once. `xfb` null presents black.
void presenter_submit(const u8* xfb, u32 fbWidth, u32 xfbHeight, u32 viWidth, u32 viHeight);

} // namespace platform
