// The outputs: a WAV file or SDL audio, fed one frame at a time from the audio frame.
#include "platform/audio/audio_host.h"
#include "platform/audio/audio_internal.h"
#include "platform/audio/audio_ring.h"

#include "platform/os/host.h"
#include "platform/sdl/sdl_library.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace platform::audio_detail {
namespace {

// Takes each rendered frame, folds four channels to stereo where needed, and either appends it to
// a WAV file or pushes it into a ring that SDL's callback drains. One process-wide state object
// records which output is open. The public calls and the frame entry lock its mutex, and the WAV
// and SDL helpers they call rely on that lock without taking it. An output becomes current only
// once its opening has fully succeeded, so frames arriving before that, or after closing, are
// dropped.
constexpr u32 kWavHeaderBytes = 44;
constexpr u32 kWavFrameBytes = 4;                    // 16-bit stereo
constexpr u64 kWavMaxData = 0xFFFFFFFFull - 36;      // the RIFF size is 32 bits
constexpr u32 kWavHeaderEvery = 200;                 // frames between header updates (1 s)
constexpr u32 kSdlBufferSamples = 512;
constexpr u32 kRingFrames = 16;

// Writes byte by byte, so the file is little-endian on any host. Bits above the low 16 are
// dropped.
void put_le16(u8* p, u32 v) {
    p[0] = u8(v);
    p[1] = u8(v >> 8);
}
void put_le32(u8* p, u32 v) {
    put_le16(p, v & 0xFFFF);
    put_le16(p + 2, v >> 16);
}

// Fills all 44 bytes. The size at offset 4 counts everything after itself, hence 36 + dataBytes:
// one 640-byte frame gives 676 there and 640 at offset 40. The caller keeps dataBytes within
// kWavMaxData, or the 32-bit casts would wrap.
void wav_header(u8* h, u64 dataBytes) {
    memcpy(h, "RIFF", 4);
    put_le32(h + 4, u32(36 + dataBytes));
    memcpy(h + 8, "WAVEfmt ", 8);
    put_le32(h + 16, 16);
    put_le16(h + 20, 1); // PCM
    put_le16(h + 22, 2);
    put_le32(h + 24, AX_SAMPLE_RATE);
    put_le32(h + 28, AX_SAMPLE_RATE * kWavFrameBytes);
    put_le16(h + 32, kWavFrameBytes);
    put_le16(h + 34, 16);
    memcpy(h + 36, "data", 4);
    put_le32(h + 40, u32(dataBytes));
}

// True when `h` is the header this writer puts out (whatever its sizes say).
bool our_wav_header(const u8* h) {
    u8 expected[kWavHeaderBytes];
    wav_header(expected, 0);
    // Compares bytes 0-3 and 8-39, leaving out the two size fields at 4-7 and 40-43, which differ
    // from file to file.
    return memcmp(h, expected, 4) == 0 && memcmp(h + 8, expected + 8, 32) == 0;
}

// dataBytes counts only sample data written in full, and the header sizes and the seek back to the
// end are both derived from it.
struct Wav {
    FILE* file = nullptr;
    std::string path;
    u64 dataBytes = 0;
    u32 sinceHeader = 0;
    bool stopped = false; // a write failed or the file is full: reported once, nothing more written
    bool failed = false;  // a write failed
};

// The mutex guards the fields below it. device and ring are set together by open_sdl and taken out
// together on closing, so a non-zero device implies a ring.
struct Outputs {
    std::mutex mutex;
    enum class Kind { None, Wav, Sdl } kind = Kind::None;
    Wav wav;
    SDL_AudioDeviceID device = 0;
    std::unique_ptr<AudioRing> ring;
    std::string driver;
    u64 frames = 0;
};

Outputs& outputs() {
    static Outputs* o = new Outputs; // a frame may still come while the program exits
    return *o;
}

// Rewrites the header in place, flushes it, then seeks back behind the data. Without that last
// seek the next frame would overwrite the start of the samples. The flush also pushes out buffered
// samples, so a full disk may first show up here.
bool write_header(Wav& w) {
    u8 h[kWavHeaderBytes];
    wav_header(h, w.dataBytes);
    long end = long(kWavHeaderBytes + w.dataBytes);
    return fseek(w.file, 0, SEEK_SET) == 0 && fwrite(h, 1, sizeof h, w.file) == sizeof h && fflush(w.file) == 0 &&
           fseek(w.file, end, SEEK_SET) == 0;
}

// Leaves w.file open and positioned for the next frame on success, and null on failure. Starting
// from a fresh Wav clears the stopped and failed marks of an earlier file.
bool open_wav(Wav& w, const std::string& path, bool append, std::string* error) {
    w = Wav{};
    w.path = path;
    if (append) {
        // "r+b" neither creates nor truncates, so a missing file falls through to the creation
        // below and a foreign one can be examined first.
        if (FILE* f = fopen(path.c_str(), "r+b")) {
            u8 h[kWavHeaderBytes];
            long size = -1;
            bool ours = fread(h, 1, sizeof h, f) == sizeof h && our_wav_header(h) && fseek(f, 0, SEEK_END) == 0 &&
                        (size = ftell(f)) >= long(kWavHeaderBytes);
            if (ours) {
                // The file's length counts, not the header: the run before may have ended without
                // its last header update.
                w.file = f;
                // Rounds down to whole sample frames: a 1046-byte file holds 1002 data bytes, of
                // which 1000 are kept, and the file is cut to 1044.
                w.dataBytes = std::min<u64>(u64(size) - kWavHeaderBytes, kWavMaxData) / kWavFrameBytes * kWavFrameBytes;
                // A ragged tail (part of a sample frame) goes.
                if (ftruncate(fileno(f), off_t(kWavHeaderBytes + w.dataBytes)) == 0 && write_header(w)) return true;
                w.file = nullptr;
            }
            fclose(f);
            host_error("audio: %s is not a WAV file this program wrote; writing it anew", path.c_str());
        }
    }
    // "w+b" empties whatever the file held.
    w.file = fopen(path.c_str(), "w+b");
    if (!w.file) {
        *error = "cannot create the audio file " + path + ": " + strerror(errno);
        return false;
    }
    if (!write_header(w)) {
        *error = "cannot write the audio file " + path + ": " + strerror(errno);
        fclose(w.file);
        w.file = nullptr;
        return false;
    }
    return true;
}

void write_wav(Wav& w, const s16* stereo) {
    if (!w.file || w.stopped) return;
    constexpr u32 bytes = kFrame * kWavFrameBytes;
    // Checked for a whole frame in advance, so the sizes never overflow. Reaching the limit sets
    // stopped but not failed, so audio_output_failed stays false.
    if (w.dataBytes + bytes > kWavMaxData) {
        host_error("audio: %s has reached the largest size a WAV file can have; the rest is not written",
                   w.path.c_str());
        w.stopped = true;
        return;
    }
    u8 data[bytes];
    // The cast to u16 keeps the bit pattern: -2 becomes 0xFFFE and is stored as FE FF.
    for (u32 i = 0; i < kFrame * 2; ++i)
        put_le16(data + 2 * i, u16(stereo[i]));
    if (fwrite(data, 1, bytes, w.file) != bytes) {
        host_error("audio: cannot write %s: %s", w.path.c_str(), strerror(errno));
        w.stopped = w.failed = true;
        return;
    }
    // Counted only after a complete write, so the header never claims a partly written frame.
    w.dataBytes += bytes;
    if (++w.sinceHeader >= kWavHeaderEvery) {
        w.sinceHeader = 0;
        if (!write_header(w)) {
            host_error("audio: cannot update %s: %s", w.path.c_str(), strerror(errno));
            w.stopped = w.failed = true;
        }
    }
}

void close_wav(Wav& w) {
    if (!w.file) return;
    if (!write_header(w)) host_error("audio: cannot finish %s: %s", w.path.c_str(), strerror(errno));
    fclose(w.file);
    w.file = nullptr;
}

// SDL, which `open_sdl` has loaded before any other use.
const SdlLibrary& audio_sdl() {
    return *sdl_library(nullptr);
}

// SDL's thread: only the ring.
void sdl_pull(void* ring, Uint8* stream, int bytes) {
    // SDL gives the length in bytes and the ring takes stereo pairs of 4 bytes: 2048 bytes are 512
    // pairs.
    static_cast<AudioRing*>(ring)->pull(reinterpret_cast<s16*>(stream), u32(bytes) / 4);
}

bool open_sdl(Outputs& o, std::string* error) {
    std::string sdlError;
    if (!sdl_library(&sdlError)) {
        *error = "no sound device (" + sdlError + ")";
        return false;
    }
    // Must come before SDL is initialised, or SDL may install its own handlers for interrupt and
    // termination signals.
    audio_sdl().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (audio_sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        *error = std::string("no sound device (") + audio_sdl().SDL_GetError() + ")";
        return false;
    }
    auto ring = std::make_unique<AudioRing>(kRingFrames * kFrame, kSdlBufferSamples + 2 * kFrame);
    SDL_AudioSpec want{}, have{};
    want.freq = int(AX_SAMPLE_RATE);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kSdlBufferSamples;
    want.callback = sdl_pull;
    // A raw pointer to the ring object, which stays valid when the unique_ptr is moved into
    // Outputs. The ring must outlive the device.
    want.userdata = ring.get();
    // With no changes allowed (the final 0), SDL converts for the hardware itself and the callback
    // still gets 32000 Hz s16 stereo.
    SDL_AudioDeviceID device = audio_sdl().SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0); // opens paused
    if (device == 0) {
        *error = std::string("cannot open the sound device (") + audio_sdl().SDL_GetError() + ")";
        audio_sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // The device's own buffer sets how much the ring holds back before it plays.
    u32 buffer = have.samples ? have.samples : kSdlBufferSamples;
    // Done while the device is still paused, before the callback starts pulling. A 1024-sample
    // buffer gives a ring of 4096 samples and a threshold of 1344; a 512-sample one gives 2560 and
    // 832.
    ring->resize(std::max(kRingFrames * kFrame, 4 * buffer), buffer + 2 * kFrame);
    o.ring = std::move(ring);
    o.device = device;
    o.driver = audio_sdl().SDL_GetCurrentAudioDriver() ? audio_sdl().SDL_GetCurrentAudioDriver() : "";
    audio_sdl().SDL_PauseAudioDevice(device, 0);
    OSReport("audio: SDL audio on the \"%s\" driver, %u Hz, %u-sample buffer\n", o.driver.c_str(), AX_SAMPLE_RATE,
             buffer);
    return true;
}

} // namespace

void output_frame(const s16* samples, u32 channels) {
    Outputs& o = outputs();
    std::lock_guard<std::mutex> lock(o.mutex);
    if (o.kind == Outputs::Kind::None) return;
    s16 folded[kFrame * 2];
    const s16* stereo = samples;
    if (channels == 4) {
        // Rear pair at half level into the front pair.
        for (u32 k = 0; k < kFrame; ++k) {
            // Summed in 32 bits because the result can leave the s16 range: front 30000 with rear
            // 10000 makes 35000.
            folded[2 * k] = dsp_adpcm::clamp16(s32(samples[4 * k]) + (s32(samples[4 * k + 2]) >> 1));
            folded[2 * k + 1] = dsp_adpcm::clamp16(s32(samples[4 * k + 1]) + (s32(samples[4 * k + 3]) >> 1));
        }
        stereo = folded;
    }
    // Counts frames handed over, including those a stopped WAV file no longer writes.
    ++o.frames;
    if (o.kind == Outputs::Kind::Wav)
        write_wav(o.wav, stereo);
    else if (o.ring)
        o.ring->push(stereo, kFrame);
}

} // namespace platform::audio_detail

namespace platform {

using namespace audio_detail;

bool audio_output_open(const std::string& choice, bool append, std::string* error) {
    // Runs before the lock is taken, because closing locks the same non-recursive mutex.
    audio_output_close();
    Outputs& o = outputs();
    std::lock_guard<std::mutex> lock(o.mutex);
    o.frames = 0;
    if (choice == "none" || choice.empty()) return true;
    // A bare "wav:" without a file name is rejected as an unknown output.
    if (choice.rfind("wav:", 0) == 0 && choice.size() > 4) {
        if (!open_wav(o.wav, choice.substr(4), append, error)) return false;
        o.kind = Outputs::Kind::Wav;
        return true;
    }
    if (choice == "sdl") {
        if (!open_sdl(o, error)) return false;
        o.kind = Outputs::Kind::Sdl;
        return true;
    }
    *error = "unknown audio output " + choice + " (none, sdl or wav:FILE)";
    return false;
}

// The WAV file is finished under the lock, while the SDL device and ring are only moved out there
// and shut down afterwards, so a frame needing the mutex need not wait for the device. The local
// ring lives until the function returns, after the callback has ended. A second call finds nothing
// open and does nothing.
void audio_output_close() {
    Outputs& o = outputs();
    SDL_AudioDeviceID device = 0;
    std::unique_ptr<AudioRing> ring;
    {
        std::lock_guard<std::mutex> lock(o.mutex);
        if (o.kind == Outputs::Kind::Wav) close_wav(o.wav);
        device = o.device;
        o.device = 0;
        ring = std::move(o.ring);
        o.driver.clear();
        o.kind = Outputs::Kind::None;
    }
    if (device) {
        audio_sdl().SDL_CloseAudioDevice(device); // returns once SDL's callback has finished
        audio_sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
        OSReport("audio: %llu frames played, %llu underruns, %llu overruns\n",
                 static_cast<unsigned long long>(o.frames), static_cast<unsigned long long>(ring->underruns()),
                 static_cast<unsigned long long>(ring->overruns()));
    }
}

// The frame count survives closing until the next open, whereas underruns and overruns read as
// zero once the ring is gone.
AudioOutputStats audio_output_stats() {
    Outputs& o = outputs();
    std::lock_guard<std::mutex> lock(o.mutex);
    AudioOutputStats s;
    s.frames = o.frames;
    if (o.ring) {
        s.underruns = o.ring->underruns();
        s.overruns = o.ring->overruns();
    }
    return s;
}

bool audio_output_failed() {
    Outputs& o = outputs();
    std::lock_guard<std::mutex> lock(o.mutex);
    // Closing resets kind, so a failure has to be queried while the WAV output is still open.
    return o.kind == Outputs::Kind::Wav && o.wav.failed;
}

std::string audio_output_driver() {
    Outputs& o = outputs();
    std::lock_guard<std::mutex> lock(o.mutex);
    return o.driver;
}

} // namespace platform
