// The presenter's queue and thread.
#include "platform/vi/presenter.h"

#include "platform/image/digest.h"
#include "platform/image/png_io.h"
#include "platform/image/yuv.h"
#include "platform/os/host.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>

namespace platform {
namespace {

constexpr size_t kMaxQueued = 4; // frames a lossless presenter may be behind before the retrace waits

struct Picture {
    u32 width, height, strideBytes, displayWidth, displayHeight;
    u64 number;
    bool black;
    std::vector<u8> yuv;
};

struct Presenter {
    std::mutex mutex;
    std::condition_variable changed;
    std::thread thread;
    bool running = false;
    bool quit = false;
    bool busy = false; // a picture is being presented outside the lock
    PresenterConfig config;
    std::deque<Picture> queue;
    u64 nextNumber = 0;
    std::atomic<u64> failures{0};
    FILE* digests = nullptr; // the digest file, written on the presenter thread only
    std::atomic<u64> digestFailures{0};
    // The last picture converted, kept on the presenter thread: a frame shown on several retraces
    // (the game runs at half the video rate) is converted once.
    std::vector<u8> lastYuv;
    std::vector<u8> lastRgb;
    u32 lastWidth = 0, lastHeight = 0;
    u64 lastDigest = 0;
};

Presenter& presenter() {
    static Presenter* p = new Presenter; // may be used by threads still running at exit
    return *p;
}

// A dump or a digest file wants every frame; a window only the newest.
bool keeps_every_frame(const PresenterConfig& config) {
    return !config.dumpDir.empty() || !config.digestFile.empty();
}

void digest_failed(Presenter& p, const char* what) {
    if (p.digestFailures++ == 0)
        host_error("presenter: cannot %s frame digest file %s: %s", what, p.config.digestFile.c_str(),
                   strerror(errno));
}

// One line per frame, flushed at once: a run that stops or restarts leaves whole lines behind, and
// a full disc shows up at the frame it hits.
void write_digest(Presenter& p, u64 number, u64 digest) {
    errno = 0;
    if (fprintf(p.digests, "%06llu %016llx\n", static_cast<unsigned long long>(number),
                static_cast<unsigned long long>(digest)) < 0 ||
        fflush(p.digests) != 0)
        digest_failed(p, "write");
}

void present(Presenter& p, Picture& picture) {
    const bool dump =
        !p.config.dumpDir.empty() && (p.config.dumpEvery <= 1 || picture.number % p.config.dumpEvery == 0);
    // A frame neither dumped, digested nor shown (dumping every Nth frame only) is not converted.
    if (!dump && !p.digests && !p.config.sink) return;
    RgbFrame frame;
    frame.width = picture.width;
    frame.height = picture.height;
    frame.displayWidth = picture.displayWidth;
    frame.displayHeight = picture.displayHeight;
    frame.number = picture.number;
    u64 digest = 0;
    if (picture.black) {
        frame.rgb.assign(size_t(picture.width) * picture.height * 3, 0);
        if (p.digests) digest = rgb_digest(frame.rgb.data(), frame.width, frame.height);
    } else {
        if (picture.width != p.lastWidth || picture.height != p.lastHeight || picture.yuv != p.lastYuv) {
            p.lastRgb.resize(size_t(picture.width) * picture.height * 3);
            yuv422_to_rgb(picture.yuv.data(), picture.width, picture.height, picture.strideBytes,
                          p.lastRgb.data());
            p.lastDigest = p.digests ? rgb_digest(p.lastRgb.data(), picture.width, picture.height) : 0;
            p.lastYuv.swap(picture.yuv);
            p.lastWidth = picture.width;
            p.lastHeight = picture.height;
        }
        digest = p.lastDigest;
        frame.rgb.swap(p.lastRgb); // lent to the frame, taken back below: no copy
    }
    if (dump) {
        char name[32];
        snprintf(name, sizeof name, "/frame_%06llu.png", static_cast<unsigned long long>(frame.number));
        std::string error;
        if (!write_png_rgb(p.config.dumpDir + name, frame.rgb.data(), frame.width, frame.height, &error)) {
            if (p.failures++ == 0) host_error("presenter: %s", error.c_str());
        }
    }
    if (p.digests) write_digest(p, frame.number, digest);
    if (p.config.sink) p.config.sink(frame, p.config.sinkContext);
    if (!picture.black) p.lastRgb.swap(frame.rgb);
}

void presenter_thread() {
    pthread_setname_np(pthread_self(), "presenter");
    Presenter& p = presenter();
    std::unique_lock<std::mutex> lock(p.mutex);
    for (;;) {
        p.changed.wait(lock, [&] { return p.quit || !p.queue.empty(); });
        if (p.queue.empty()) break; // quit with nothing left
        Picture picture = std::move(p.queue.front());
        p.queue.pop_front();
        p.busy = true;
        lock.unlock();
        present(p, picture);
        lock.lock();
        p.busy = false;
        p.changed.notify_all();
    }
}

} // namespace

bool presenter_start(const PresenterConfig& config, std::string* error) {
    presenter_stop();
    if (!config.dumpDir.empty()) {
        struct stat st;
        // The directory and any missing parents.
        for (size_t at = 1; at != std::string::npos;) {
            at = config.dumpDir.find('/', at);
            const std::string part = config.dumpDir.substr(0, at);
            if (at != std::string::npos) ++at;
            if (stat(part.c_str(), &st) == 0) continue;
            if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
                if (error) *error = "cannot create frame dump directory " + part + ": " + strerror(errno);
                return false;
            }
        }
        if (stat(config.dumpDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            if (error) *error = "frame dump path is not a directory: " + config.dumpDir;
            return false;
        }
    }
    FILE* digests = nullptr;
    if (!config.digestFile.empty()) {
        digests = fopen(config.digestFile.c_str(), config.appendDigests ? "a" : "w");
        if (!digests) {
            if (error) *error = "cannot open frame digest file " + config.digestFile + ": " + strerror(errno);
            return false;
        }
    }
    Presenter& p = presenter();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.config = config;
    p.nextNumber = config.firstFrameNumber;
    p.failures = 0;
    p.digests = digests;
    p.digestFailures = 0;
    p.lastWidth = p.lastHeight = 0; // the cached digest belongs to the last run's file only
    p.lastYuv.clear();
    p.quit = false;
    p.running = true;
    p.thread = std::thread(presenter_thread);
    return true;
}

void presenter_stop() {
    Presenter& p = presenter();
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        if (!p.running) return;
        p.quit = true;
        p.changed.notify_all();
    }
    p.thread.join();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.running = false;
    if (p.digests) {
        errno = 0;
        if (fclose(p.digests) != 0) digest_failed(p, "close");
        p.digests = nullptr;
    }
}

void presenter_drain() {
    Presenter& p = presenter();
    std::unique_lock<std::mutex> lock(p.mutex);
    p.changed.wait(lock, [&] { return !p.running || (p.queue.empty() && !p.busy); });
}

bool presenter_running() {
    Presenter& p = presenter();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.running && !p.quit;
}

u64 presenter_next_frame_number() {
    Presenter& p = presenter();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.nextNumber;
}

u64 presenter_dump_failures() {
    return presenter().failures.load();
}

u64 presenter_digest_failures() {
    return presenter().digestFailures.load();
}

void presenter_submit(const u8* xfb, u32 fbWidth, u32 xfbHeight, u32 viWidth, u32 viHeight) {
    Presenter& p = presenter();
    if (fbWidth == 0 || xfbHeight == 0) return;
    Picture picture;
    picture.width = fbWidth;
    picture.height = xfbHeight;
    picture.strideBytes = ((fbWidth + 15) & ~15u) * 2;
    picture.displayWidth = viWidth ? viWidth : fbWidth;
    picture.displayHeight = viHeight ? viHeight : xfbHeight;
    picture.black = xfb == nullptr;
    if (xfb) picture.yuv.assign(xfb, xfb + size_t(picture.strideBytes) * xfbHeight);

    std::unique_lock<std::mutex> lock(p.mutex);
    if (!p.running || p.quit) return;
    if (!keeps_every_frame(p.config)) {
        p.queue.clear(); // only the newest picture matters to a window
    } else {
        p.changed.wait(lock, [&] { return p.queue.size() < kMaxQueued || p.quit; });
        if (p.quit) return;
    }
    picture.number = p.nextNumber++;
    p.queue.push_back(std::move(picture));
    p.changed.notify_all();
}

} // namespace platform
