#pragma once
// The movie stream player: opens a movie as a chunk stream (lib/system/stream.h), hands its video
// chunks to a decoder whose codec is chosen at the first video chunk (mad_codec.h), plays its sound
// chunks through the audio library's stream channels (lib/audio/sndstrm.h), and keeps a movie clock
// that follows the sound. The movie player asks once per display pass whether it is time for the
// next frame (`IsTimeForDecode`) and then fetches the frame for the clock's position (`GetFrame`).
//
// Chunks are routed by their id read as a little-endian number: "M..." (low byte 0x4D) to the
// video tap, "SC..." (low half 0x4353) to the sound tap when the sound plays, dropped otherwise;
// everything else is dropped by the default filter. Only the codec's own ids reach the codec: any
// other "M" chunk is handed back unread.
//
// Sound modes: 0 plays the sound; any other value (forced to 1 when the sound system is not
// running) drops the sound chunks, and the clock is the processor's time base alone. A sound
// channel that cannot be made leaves the movie silent on the processor clock as well.
//
// Clock: `AV_MS_TIMER` accumulates `OSGetTime` at a 4.12 fixed-point speed (4096 normal, 0 paused).
// Movie time is the timer's milliseconds minus a base; whenever the sound's play position (less the
// output latency) rises above the highest one seen, the smoothed drift between the two moves, and a
// drift beyond 264 ms pulls the base by an eighth of it.
//
// Memory: the player, its buffers, chunks, decoder, codec, frames, timer and sound channel all come
// from the framework's hooks (`rcmp_sys`); while a hook is missing the player opens nothing (one
// message) and `GetFirstFrame` gives null.
//
// Threads: the movie player's thread (the main thread). The stream's reads and the sound run on the
// file system's and the audio library's threads; the sound position is read inside the sound
// system's critical section, and a fetch that finds the video tap empty runs the synchronous tasks
// and yields a tick before it looks again.

#include "lib/system/stream.h"
#include "platform/os/os.h"
#include "platform/types.h"
#include "source/shell/rcmp/rcmp.h"

namespace RCMP {

class AV_SUBTITLE_ARRAY;

// A movie position in frames as a frame index: truncated; 0 below 1 and for NaN, saturated above.
inline u32 FramePositionToIndex(float position) {
    if (!(position > 0.0f)) return 0;
    if (position >= 4294967296.0f) return 0xFFFFFFFFu;
    return static_cast<u32>(position);
}

// Milliseconds of the processor time base at a settable speed.
class AV_MS_TIMER : public HOOKED {
public:
    AV_MS_TIMER(); // reading now, nothing accumulated, normal speed

    // Adds the time since the last reading at the current speed.
    void Update();
    // The accumulated time in milliseconds.
    s64 Milliseconds() const;

    static constexpr u32 kNormalSpeed = 4096;

    OSTime m_Last = 0;
    u64 m_Accumulated = 0;
    u32 m_uSpeed = kNormalSpeed;
};

// The movie's sound: an audio-library stream channel on the sound tap, playing one request.
class AUDIO_PLAYER : public HOOKED {
public:
    // Without a running sound system nothing is made (a debugger stop) and the handle stays -1.
    AUDIO_PLAYER(STREAMHANDLE tap, int request);
    ~AUDIO_PLAYER();
    AUDIO_PLAYER(const AUDIO_PLAYER&) = delete;
    AUDIO_PLAYER& operator=(const AUDIO_PLAYER&) = delete;

    void StartSound();             // releases the request's start hold
    void SetSpeed(unsigned speed); // pitch multiplier, 4.12
    void SetVol(unsigned volume);  // 0 to 127
    // The position (ms) of the request the channel is playing; false when there is none. The caller
    // holds the sound system's critical section.
    bool PlayPosition(int* milliseconds) const;

    float m_fUnused = 1.0f;
    void* m_pBuffer = nullptr;
    s32 m_iStream = -1;
    s32 m_iRequest = -1;
};

class AV_PLAYER : public HOOKED {
public:
    enum LOAD_ENUM : s32 { LOAD_STREAM = 0, LOAD_BACKGROUND = 1, LOAD_MEMORY = 2 };
    enum SOUND_ENUM : s32 { SOUND_ON = 0, SOUND_OFF = 1 };

    // Opens `video` (and `audio`, a separate sound file, unless null) by name; in memory mode the
    // sources are data blocks whose chunks are walked up to their end tag: use Init with their
    // lengths instead.
    AV_PLAYER(const char* video, int videoBufferSize, const char* audio, int audioBufferSize, LOAD_ENUM load,
              SOUND_ENUM sound);
    // Opens nothing; Init opens.
    AV_PLAYER() = default;
    ~AV_PLAYER();
    AV_PLAYER(const AV_PLAYER&) = delete;
    AV_PLAYER& operator=(const AV_PLAYER&) = delete;

    // Closes whatever was open and opens the sources. The lengths count in memory mode only (0: the
    // block's chunks up to the first with the end tag 0).
    void Init(const void* video, u32 videoLength, int videoBufferSize, const void* audio, u32 audioLength,
              int audioBufferSize, LOAD_ENUM load, SOUND_ENUM sound);

    // Starts the movie: the decoder (holding `frameCount` frames for the caller), the sound, the clock.
    // The first frame, carrying one hold for the caller, or null when the movie has none.
    FRAME* GetFirstFrame(unsigned frameCount, int decodeDelay);
    // The frame for a movie position in frames (one hold for the caller), null at the end.
    FRAME* GetFrame(float position);
    // Sets the target position from the clock; true when it has reached the next frame.
    bool IsTimeForDecode();
    // Movie time in milliseconds.
    s32 SyncedAudioTime();
    // The clock's drift correction for a sound position `a` at movie time `t` (both ms); the new t.
    s32 SyncToSound(s32 t, s32 a);
    void SetSpeed(unsigned speed); // capped at 16384 (four times normal)
    void Pause() { SetSpeed(0); }
    void UnPause() { SetSpeed(AV_MS_TIMER::kNormalSpeed); }
    void SetVol(unsigned volume);
    void SetSubtitle(AV_SUBTITLE_ARRAY* subtitles) { m_pSubtitles = subtitles; }

    // Where the clock reads the sound's position (ms); the sound channel's by default. False when
    // there is none to read. Tests drive the clock through it.
    typedef bool (*SOUNDPOSITION_FUNC)(AV_PLAYER* player, int* milliseconds);
    SOUNDPOSITION_FUNC m_pSoundPosition = nullptr;

    static constexpr unsigned kMaxSpeed = 16384;
    static constexpr s32 kDriftLimit = 264;

    AUDIO_PLAYER* m_pAudioPlayer = nullptr;
    void* m_pVideoStreamBuffer = nullptr;
    void* m_pAudioStreamBuffer = nullptr;
    const void* m_pVideoSource = nullptr;
    const void* m_pAudioSource = nullptr;
    s32 m_bSeparateAudio = 0;
    LOAD_ENUM m_eLoadMode = LOAD_STREAM;
    SOUND_ENUM m_eSoundMode = SOUND_ON;
    void* m_pVideoLoadBuffer = nullptr;
    void* m_pAudioLoadBuffer = nullptr;
    s32 m_iVideoLoad = 0;
    s32 m_iAudioLoad = 0;
    STREAMHANDLE m_hVideoStream = nullptr;
    STREAMHANDLE m_hAudioStream = nullptr;
    s32 m_iVideoRequest = 0;
    s32 m_iAudioRequest = 0;
    s32 m_iDecodeDelay = 0;
    s32 m_iFrameNumber = 0;
    float m_fTargetPosition = 0.0f;
    s32 m_iTimeBase = 0;
    s32 m_iAudioHighMark = 0;
    s32 m_bAudioPresent = 0;
    s32 m_iDrift = 0;
    AV_MS_TIMER* m_pTimer = nullptr;
    AV_PLAYER* m_pStreamer = nullptr;
    DECODER* m_pDecoder = nullptr;
    AV_SUBTITLE_ARRAY* m_pSubtitles = nullptr;
    FRAME* m_pCurrentFrame = nullptr;

    // The chunk callbacks handed to the decoder.
    static void StaticGetRCMPChunk(DECODER* decoder, STREAMER* streamer, CHUNK** slot);
    static void StaticReleaseRCMPChunk(DECODER* decoder, STREAMER* streamer, CHUNK* chunk);

private:
    void GetRCMPChunk(DECODER* decoder, CHUNK** slot);
    void ReleaseRCMPChunk(CHUNK* chunk);
    void Close();
    STREAMHANDLE OpenStream(void* buffer, int size, int filters, int taps);
    void Queue(STREAMHANDLE stream, const void* source, u32 length, s32* request, s32* load);
};

} // namespace RCMP
