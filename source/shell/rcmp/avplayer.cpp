// The movie stream player: opening the streams, starting the decoder, the sound and the clock,
// fetching video chunks, and the clock's synchronisation with the sound.

#include "source/shell/rcmp/avplayer.h"

#include "lib/audio/snd.h"
#include "lib/audio/sndpatch.h"
#include "lib/audio/sndstrm.h"
#include "lib/system/asyncfile.h"
#include "lib/system/filesys.h"
#include "lib/system/real.h"
#include "lib/system/synctask.h"
#include "lib/system/thread.h"
#include "platform/bytes.h"
#include "source/shell/rcmp/mad_codec.h"
#include "source/system/debugmsg.h"

#include <algorithm>
#include <cstdlib>

namespace RCMP {

namespace {

// The filters look only at the start of a chunk id. Read little-endian, the first character is the
// low byte, and the characters "S" (0x53) and "C" (0x43) give 0x4353 in the low half.
constexpr u32 kVideoMask = 0xFF;
constexpr u32 kVideoValue = 0x4D; // "M"
constexpr u32 kSoundMask = 0xFFFF;
constexpr u32 kSoundValue = 0x4353; // "SC"
constexpr int kOpenPriority = 152, kOpenGreedyPriority = 52;
constexpr int kPlayPriority = 151, kPlayGreedyPriority = 51;
constexpr int kSoundRequests = 1, kSoundPackets = 30;

// A full ring that holds nothing for the video can only be emptied by the sound playing. The fetch
// then waits an audio frame at a time, and gives up when the sound has taken nothing for two
// seconds (a sound that never starts or plays, or a file whose sound runs far ahead of its video).
constexpr int kStallWaitMs = 5;
constexpr int kStallGiveUpPasses = 400;

// Clock sums are formed in 64 bits and clamped here, so a value out of range sticks at the limit
// instead of wrapping to the other sign: 3000000000 becomes 2147483647.
s32 saturate32(s64 v) {
    return static_cast<s32>(std::clamp<s64>(v, INT32_MIN, INT32_MAX));
}

// The default sound position source, used while `m_pSoundPosition` is null. It has the same
// signature as that hook, so `SyncedAudioTime` calls either one alike.
bool readChannelPosition(AV_PLAYER* player, int* milliseconds) {
    return player->m_pAudioPlayer != nullptr && player->m_pAudioPlayer->PlayPosition(milliseconds);
}

} // namespace

// --- the clock ----------------------------------------------------------------------------------

AV_MS_TIMER::AV_MS_TIMER() : m_Last(OSGetTime()) {}

// The whole stretch since the last reading is scaled by the speed in force now, so the speed may
// change only right after an update. At 8192, 1000 ticks add 2000; at 0 they add nothing.
void AV_MS_TIMER::Update() {
    const OSTime now = OSGetTime();
    const u64 elapsed = static_cast<u64>(now - m_Last);
    if (m_uSpeed == kNormalSpeed)
        m_Accumulated += elapsed;
    else
        m_Accumulated += (elapsed * m_uSpeed) >> 12;
    // Moves on even while paused; otherwise the paused stretch would be added in one jump on
    // resuming.
    m_Last = now;
}

// The time base ticks at a quarter of the bus clock, so a millisecond is the bus clock divided by
// 4000: 40500 ticks for a 162 MHz bus. Ticks are kept and divided only here, so updates shorter
// than a millisecond are not lost.
s64 AV_MS_TIMER::Milliseconds() const {
    return static_cast<s64>(m_Accumulated / (OS_BUS_CLOCK / 4000));
}

// --- the sound ----------------------------------------------------------------------------------

AUDIO_PLAYER::AUDIO_PLAYER(STREAMHANDLE tap, int request) {
    if (!SNDSYS_inited()) {
        DebugMsg("AUDIO_PLAYER: the sound system is not running\n");
        DEBUG_break();
        return;
    }
    SNDPLAYOPTS opts;
    SNDplaysetdef(&opts);
    // The buffer must be sized with the same request and packet counts that `SNDSTRM_createtap` is
    // given below.
    const int size = SNDSTRM_overheadtap(kSoundRequests, kSoundPackets);
    m_pBuffer = rcmp_sys.Alloc("AV::audiobuff", size);
    if (m_pBuffer == nullptr) return;
    m_iStream = SNDSTRM_createtap(tap, &opts, kSoundRequests, kSoundPackets, m_pBuffer, size);
    // Any failure is stored as -1, the value the other methods test for. The buffer stays until
    // the destructor frees it.
    if (m_iStream < 0) {
        m_iStream = -1;
        return;
    }
    // The sound is queued here but is not meant to be heard until `StartSound` clears its hold,
    // once the first frame and the clock are ready.
    const int id = SNDSTRM_queuerequestid(m_iStream, -1, request);
    m_iRequest = id >= 0 ? id : -1;
    m_fUnused = 1.0f;
}

// The channel works in the buffer, so it is destroyed before the buffer is freed. Without a buffer
// no channel was ever made.
AUDIO_PLAYER::~AUDIO_PLAYER() {
    if (m_pBuffer == nullptr) return;
    if (m_iStream >= 0) SNDSTRM_destroy(m_iStream);
    rcmp_sys.Free(m_pBuffer);
}

void AUDIO_PLAYER::StartSound() {
    if (m_iRequest < 0) return;
    SNDSYS_entercritical();
    SNDSTRM_modifyhold(m_iRequest, 0);
    SNDSYS_leavecritical();
}

// Takes the same 4.12 number as the timer, so sound and clock change pace together.
void AUDIO_PLAYER::SetSpeed(unsigned speed) {
    if (m_iStream < 0) return;
    SNDSYS_entercritical();
    SNDSTRM_pitchmult(m_iStream, static_cast<int>(speed));
    SNDSYS_leavecritical();
}

void AUDIO_PLAYER::SetVol(unsigned volume) {
    if (m_iStream < 0) return;
    SNDSYS_entercritical();
    SNDSTRM_vol(m_iStream, static_cast<int>(std::min(volume, 127u)));
    SNDSYS_leavecritical();
}

// False is an ordinary answer, for instance when nothing is queued; the caller then runs on the
// timer alone. `milliseconds` is written only on success.
bool AUDIO_PLAYER::PlayPosition(int* milliseconds) const {
    if (m_iStream < 0) return false;
    SNDSTRMSTATUS status;
    if (SNDSTRM_status(m_iStream, &status) != 0 || status.queued == 0) return false;
    SNDSTRMREQUESTSTATUS request;
    if (SNDSTRM_requeststatus(status.first, &request) != 0) return false;
    *milliseconds = request.position;
    return true;
}

// --- opening and closing ------------------------------------------------------------------------

AV_PLAYER::AV_PLAYER(const char* video, int videoBufferSize, const char* audio, int audioBufferSize, LOAD_ENUM load,
                     SOUND_ENUM sound) {
    Init(video, 0, videoBufferSize, audio, 0, audioBufferSize, load, sound);
}

AV_PLAYER::~AV_PLAYER() {
    Close();
}

STREAMHANDLE AV_PLAYER::OpenStream(void* buffer, int size, int filters, int taps) {
    if (buffer == nullptr) return nullptr;
    STREAMHANDLE stream = STREAM_create(2, filters, taps, buffer, size);
    if (stream == nullptr) DebugMsg("AV_PLAYER: a stream buffer of %d bytes is too small\n", size);
    return stream;
}

// Streamed and in-memory sources get their stream request at once. A background load yields only a
// load id here; `GetFirstFrame` turns it into a request when it collects the data.
void AV_PLAYER::Queue(STREAMHANDLE stream, const void* source, u32 length, s32* request, s32* load) {
    if (stream == nullptr || source == nullptr) return;
    switch (m_eLoadMode) {
    case LOAD_STREAM:
        *request = STREAM_queuefile(stream, static_cast<const char*>(source), 0, 0);
        break;
    case LOAD_BACKGROUND:
        *load = ASYNCFILE_load(static_cast<const char*>(source), rcmp_sys.m_iMemoryClass);
        break;
    case LOAD_MEMORY:
        *request = STREAM_queuemem(stream, source, length, 0);
        break;
    }
}

void AV_PLAYER::Init(const void* video, u32 videoLength, int videoBufferSize, const void* audio, u32 audioLength,
                     int audioBufferSize, LOAD_ENUM load, SOUND_ENUM sound) {
    // Lets Init be called again on a player in use: everything held is released and the ids and
    // clock fields start from zero.
    Close();
    if (!SNDSYS_inited()) sound = SOUND_OFF;
    if (load != LOAD_STREAM && load != LOAD_BACKGROUND && load != LOAD_MEMORY) load = LOAD_STREAM;
    m_eLoadMode = load;
    m_eSoundMode = sound;
    m_pVideoSource = video;
    m_pAudioSource = audio;
    // Returns with both stream handles null, which keeps `GetFirstFrame` from making a decoder or
    // a sound channel.
    if (rcmp_sys.m_pAlloc == nullptr || rcmp_sys.m_pFree == nullptr) {
        DebugMsg("AV_PLAYER: the movie framework's memory hooks are not set: nothing opened\n");
        DEBUG_break();
        return;
    }
    const int soundTarget = m_eSoundMode == SOUND_ON ? 2 : STREAM_DISCARD;

    // With one file, a single stream serves two taps: pictures on tap 1, sound on tap 2.
    // `m_hAudioStream` is then only a second handle on the video stream and owns nothing.
    if (audio == nullptr) {
        m_pVideoStreamBuffer = rcmp_sys.Alloc("AV::VideoStreamBuffer", videoBufferSize);
        m_hVideoStream = OpenStream(m_pVideoStreamBuffer, videoBufferSize, 3, 2);
        if (m_hVideoStream == nullptr) return;
        m_hAudioStream = STREAM_taphandle(m_hVideoStream, 2);
        STREAM_setpriority(m_hVideoStream, kOpenPriority, kOpenGreedyPriority);
        STREAM_setfilter(m_hVideoStream, 1, kVideoMask, kVideoValue, 1);
        STREAM_setfilter(m_hVideoStream, 2, kSoundMask, kSoundValue, soundTarget);
        // A zero mask and value match every id, so this entry catches whatever the two before it
        // did not take.
        STREAM_setfilter(m_hVideoStream, 3, 0, 0, STREAM_DISCARD2);
    } else {
        m_bSeparateAudio = 1;
        m_pVideoStreamBuffer = rcmp_sys.Alloc("AV::VideoStreamBuffer", videoBufferSize);
        m_pAudioStreamBuffer = rcmp_sys.Alloc("AV::AudioStreamBuffer", audioBufferSize);
        m_hVideoStream = OpenStream(m_pVideoStreamBuffer, videoBufferSize, 2, 1);
        m_hAudioStream = OpenStream(m_pAudioStreamBuffer, audioBufferSize, 2, 1);
        // Nothing is queued unless both streams exist. Whatever was made stays in the members
        // until Close releases it.
        if (m_hVideoStream == nullptr || m_hAudioStream == nullptr) return;
        for (STREAMHANDLE s : {m_hVideoStream, m_hAudioStream})
            STREAM_setpriority(s, kOpenPriority, kOpenGreedyPriority);
        STREAM_setfilter(m_hVideoStream, 1, kVideoMask, kVideoValue, 1);
        STREAM_setfilter(m_hVideoStream, 2, 0, 0, STREAM_DISCARD2);
        STREAM_setfilter(m_hAudioStream, 1, kSoundMask, kSoundValue, m_eSoundMode == SOUND_ON ? 1 : STREAM_DISCARD);
        STREAM_setfilter(m_hAudioStream, 2, 0, 0, STREAM_DISCARD2);
    }

    Queue(m_hVideoStream, video, videoLength, &m_iVideoRequest, &m_iVideoLoad);
    if (m_bSeparateAudio) Queue(m_hAudioStream, audio, audioLength, &m_iAudioRequest, &m_iAudioLoad);
}

// The order matters. The decoder goes first because handing back a pending chunk needs the video
// stream alive, and the sound channel goes before the stream it taps. The buffers are freed last,
// after the streams that use them.
void AV_PLAYER::Close() {
    delete m_pDecoder; // its codec and frames, and a chunk still pending
    m_pDecoder = nullptr;
    delete m_pAudioPlayer;
    m_pAudioPlayer = nullptr;
    delete m_pTimer;
    m_pTimer = nullptr;
    if (m_hVideoStream != nullptr) STREAM_destroy(m_hVideoStream);
    // With one file this handle is a tap of the stream just destroyed, so destroying it too would
    // release the same stream twice.
    if (m_bSeparateAudio && m_hAudioStream != nullptr) STREAM_destroy(m_hAudioStream);
    m_hVideoStream = m_hAudioStream = nullptr;
    for (s32* load : {&m_iVideoLoad, &m_iAudioLoad}) {
        if (*load > 0) ASYNCFILE_cancel(*load);
        *load = 0;
    }
    if (m_pVideoLoadBuffer != nullptr || m_pAudioLoadBuffer != nullptr) {
        // Background-loaded buffers came from the file library's allocation callback.
        FILESYSOPTS opts{};
        opts.size = sizeof opts;
        FILESYS_getopts(&opts);
        for (void** loaded : {&m_pVideoLoadBuffer, &m_pAudioLoadBuffer}) {
            if (*loaded != nullptr && opts.mfree != nullptr) opts.mfree(*loaded);
            *loaded = nullptr;
        }
    }
    rcmp_sys.Free(m_pVideoStreamBuffer);
    rcmp_sys.Free(m_pAudioStreamBuffer);
    m_pVideoStreamBuffer = m_pAudioStreamBuffer = nullptr;
    m_pVideoSource = m_pAudioSource = nullptr;
    m_bSeparateAudio = 0;
    m_iVideoRequest = m_iAudioRequest = 0;
    m_iDecodeDelay = m_iFrameNumber = 0;
    m_fTargetPosition = 0.0f;
    m_iTimeBase = m_iAudioHighMark = m_iDrift = 0;
    m_bAudioPresent = 0;
    m_pStreamer = nullptr;
    m_pSubtitles = nullptr;
    m_pCurrentFrame = nullptr;
}

// --- starting -------------------------------------------------------------------------------------

FRAME* AV_PLAYER::GetFirstFrame(unsigned frameCount, int decodeDelay) {
    for (STREAMHANDLE s : {m_hVideoStream, m_hAudioStream})
        if (s != nullptr) STREAM_setpriority(s, kPlayPriority, kPlayGreedyPriority);

    struct Load {
        s32* id;
        void** buffer;
        STREAMHANDLE stream;
        s32* request;
    };
    for (const Load& l : {Load{&m_iVideoLoad, &m_pVideoLoadBuffer, m_hVideoStream, &m_iVideoRequest},
                          Load{&m_iAudioLoad, &m_pAudioLoadBuffer, m_hAudioStream, &m_iAudioRequest}}) {
        // Skips sources that were not background loaded, whose id is still 0, and loads that could
        // not be started.
        if (*l.id <= 0) continue;
        int size = 0;
        ASYNCFILE_release(*l.id, l.buffer, &size);
        *l.id = 0;
        if (*l.buffer != nullptr && size > 0 && l.stream != nullptr)
            *l.request = STREAM_queuemem(l.stream, *l.buffer, static_cast<u32>(size), 0);
    }
    // In a single file the sound comes from the same queued request as the video.
    if (!m_bSeparateAudio) m_iAudioRequest = m_iVideoRequest;

    if (m_eSoundMode == SOUND_ON && m_hAudioStream != nullptr) {
        m_pAudioPlayer = new AUDIO_PLAYER(m_hAudioStream, m_iAudioRequest);
        // When this is false the clock ignores the sound and, with one file, `GetRCMPChunk` throws
        // the sound chunks away itself.
        m_bAudioPresent = m_pAudioPlayer != nullptr && m_pAudioPlayer->m_iStream >= 0;
    } else {
        m_bAudioPresent = 0;
    }

    if (rcmp_sys.m_pAlloc != nullptr && rcmp_sys.m_pFree != nullptr && m_hVideoStream != nullptr) {
        m_pStreamer = this;
        CODEC_IDATA idata;
        // The decoder only carries this pointer; the static callbacks cast it back to `AV_PLAYER`.
        idata.m_pStreamer = reinterpret_cast<STREAMER*>(m_pStreamer);
        idata.m_pGetChunk = StaticGetRCMPChunk;
        idata.m_pReleaseChunk = StaticReleaseRCMPChunk;
        idata.m_uFrameCount = frameCount;
        m_pDecoder = new DECODER(&idata);
    }
    // Decoded before the timer is made, so the time spent on the first frame does not count as
    // movie time.
    m_pCurrentFrame = m_pDecoder != nullptr ? m_pDecoder->GetFrame(0) : nullptr;

    m_pTimer = new AV_MS_TIMER();
    if (m_pTimer != nullptr) {
        m_pTimer->Update();
        // Movie time is the timer minus this base, so it starts at about 0.
        m_iTimeBase = saturate32(m_pTimer->Milliseconds());
    }
    m_iDrift = 0;
    m_iDecodeDelay = decodeDelay;
    m_iAudioHighMark = 0;
    if (m_pAudioPlayer != nullptr) m_pAudioPlayer->StartSound();
    SetSpeed(AV_MS_TIMER::kNormalSpeed);
    return m_pCurrentFrame;
}

// --- chunks ---------------------------------------------------------------------------------------

void AV_PLAYER::StaticGetRCMPChunk(DECODER* decoder, STREAMER* streamer, CHUNK** slot) {
    reinterpret_cast<AV_PLAYER*>(streamer)->GetRCMPChunk(decoder, slot);
}

void AV_PLAYER::StaticReleaseRCMPChunk(DECODER*, STREAMER* streamer, CHUNK* chunk) {
    reinterpret_cast<AV_PLAYER*>(streamer)->ReleaseRCMPChunk(chunk);
}

// Loops until it has a video chunk or must give up. A null slot on return means no chunk: end of
// stream, a stall that lasted too long, no memory or no codec.
void AV_PLAYER::GetRCMPChunk(DECODER* decoder, CHUNK** slot) {
    *slot = nullptr;
    if (m_hVideoStream == nullptr) return;
    // With one file and no sound channel to play them, the sound chunks routed to the sound tap are
    // handed back here, or they would fill the ring.
    const bool drainSound = !m_bSeparateAudio && m_eSoundMode == SOUND_ON && !m_bAudioPresent;
    int stalledPasses = 0;
    // -1 matches no count of waiting chunks, so the first stalled pass always starts a fresh
    // count.
    int soundWaiting = -1;
    for (;;) {
        if (drainSound)
            while (void* sound = STREAM_get(m_hAudioStream))
                STREAM_release(m_hAudioStream, sound);
        void* entry = STREAM_get(m_hVideoStream);
        SYNCTASK_run(0);
        if (entry != nullptr) {
            const u8* data = static_cast<const u8*>(entry);
            // The id is read big-endian here, unlike in the stream filters. A chunk the codec does
            // not know is released at once, or it would keep its place in the ring.
            if (!MAD_CODEC_is_chunk_for_codec(load_be_u32(data))) {
                STREAM_release(m_hVideoStream, entry);
                continue;
            }
            CHUNK* chunk = new CHUNK();
            if (chunk == nullptr) {
                STREAM_release(m_hVideoStream, entry);
                return;
            }
            // The chunk points into the ring rather than copying it, so the data is valid only
            // until `ReleaseRCMPChunk` returns the entry.
            chunk->m_pStreamEntry = entry;
            chunk->m_pData = data;
            // The size is the little-endian word after the id: bytes 10 20 00 00 give 0x2010, or
            // 8208.
            chunk->m_uSize = load_le_u32(data + 4);
            *slot = chunk;
            if (decoder != nullptr && decoder->m_pCodec == nullptr && !ChooseCodecForChunk(decoder, chunk))
                *slot = nullptr;
            return;
        }
        // Tested only after the tap came up empty, so chunks still waiting at the end of the file
        // are delivered first.
        if (STREAM_isendofstream(m_hVideoStream)) return;
        if (STREAM_state(m_hVideoStream) == STREAM_STALLED) {
            // A changed count means the sound is still moving, which restarts the wait. With a
            // separate sound file the count is fixed at 0, so the limit runs without a break.
            const int waiting = m_bSeparateAudio ? 0 : STREAM_gettable(m_hAudioStream);
            if (waiting != soundWaiting) {
                soundWaiting = waiting;
                stalledPasses = 0;
            } else if (++stalledPasses > kStallGiveUpPasses) {
                DebugMsg("AV_PLAYER: the movie stream is full of sound that does not play: the movie ends\n");
                return;
            }
            THREAD_yield(kStallWaitMs);
        } else {
            // Only an unbroken stall counts towards giving up; ordinary waiting for the disc has
            // no limit.
            stalledPasses = 0;
            soundWaiting = -1;
            THREAD_yieldticks(1);
        }
    }
}

void AV_PLAYER::ReleaseRCMPChunk(CHUNK* chunk) {
    if (chunk == nullptr) return;
    // The ring entry goes back before the chunk that holds its address is deleted.
    if (m_hVideoStream != nullptr && chunk->m_pStreamEntry != nullptr)
        STREAM_release(m_hVideoStream, chunk->m_pStreamEntry);
    delete chunk;
}

// --- playing --------------------------------------------------------------------------------------

FRAME* AV_PLAYER::GetFrame(float position) {
    if (m_pDecoder == nullptr) return nullptr;
    m_pCurrentFrame = m_pDecoder->GetFrame(FramePositionToIndex(position));
    // Takes the decoder's own number, not the index asked for, because `IsTimeForDecode` measures
    // the next frame from it.
    m_iFrameNumber = m_pDecoder->GetCurrentFrameNumber();
    return m_pCurrentFrame;
}

s32 AV_PLAYER::SyncToSound(s32 t, s32 a) {
    // A position that has not risen is ignored. Comparing an old reading with a timer that kept
    // running would look like drift.
    if (a <= m_iAudioHighMark) return t;
    m_iAudioHighMark = a;
    // Each reading keeps about seven eighths of the old drift and adds the new difference. A
    // steady 33 ms settles at 264 and is left alone, while a steady 40 ms passes the limit at the
    // 13th reading.
    m_iDrift = saturate32(static_cast<s64>(m_iDrift) - m_iDrift / 8 + (static_cast<s64>(a) - t));
    if (std::abs(static_cast<s64>(m_iDrift)) > kDriftLimit) {
        const s32 step = m_iDrift / 8;
        // Lowering the base raises movie time, and `t` gets the same step so this call agrees with
        // the next. With `t` 1000, `a` 1300 and no earlier drift, the drift is 300, the step 37
        // and the result 1037.
        m_iTimeBase = saturate32(static_cast<s64>(m_iTimeBase) - step);
        m_iDrift = 0;
        t = saturate32(static_cast<s64>(t) + step);
    }
    return t;
}

s32 AV_PLAYER::SyncedAudioTime() {
    if (m_pTimer == nullptr) return 0;
    m_pTimer->Update();
    const s32 t = saturate32(m_pTimer->Milliseconds() - m_iTimeBase);
    if (!m_bAudioPresent) return t;
    SOUNDPOSITION_FUNC read = m_pSoundPosition != nullptr ? m_pSoundPosition : readChannelPosition;
    int position = 0;
    // Position and latency are read under one lock, so they belong to the same moment.
    SNDSYS_entercritical();
    const bool known = read(this, &position);
    const int latency = SNDPROFILE_outputlatency();
    SNDSYS_leavecritical();
    if (!known) return t;
    // The latency is taken off because sound already played into the output is not yet heard:
    // position 500 with latency 40 counts as 460.
    return SyncToSound(t, saturate32(static_cast<s64>(position) - latency));
}

bool AV_PLAYER::IsTimeForDecode() {
    const s32 t = SyncedAudioTime();
    // A clock pulled below the movie's start counts as its start, not as a time past its end.
    const s64 ahead = std::max<s64>(static_cast<s64>(t) + m_iDecodeDelay, 0);
    // Without a decoder the rate is 0, and so is the target position.
    const float rate = m_pDecoder != nullptr ? m_pDecoder->GetFrameRate() : 0.0f;
    // At 500 ms with a decode delay of 40 and 30 frames a second, the target is 0.54 * 30 = 16.2,
    // so the next frame is due if the current one is 15 or lower.
    m_fTargetPosition = static_cast<float>(static_cast<u32>(std::min<s64>(ahead, UINT32_MAX))) * 0.001f * rate;
    return m_fTargetPosition >= static_cast<float>(m_iFrameNumber + 1);
}

void AV_PLAYER::SetSpeed(unsigned speed) {
    speed = std::min(speed, kMaxSpeed);
    if (m_pAudioPlayer != nullptr) m_pAudioPlayer->SetSpeed(speed);
    if (m_pTimer != nullptr) {
        // Books the time so far at the old speed before the new one takes effect.
        m_pTimer->Update();
        m_pTimer->m_uSpeed = speed;
    }
}

void AV_PLAYER::SetVol(unsigned volume) {
    // The volume is not remembered: before `GetFirstFrame` has made the sound channel, the call
    // has no effect.
    if (m_pAudioPlayer != nullptr) m_pAudioPlayer->SetVol(volume);
}

} // namespace RCMP
