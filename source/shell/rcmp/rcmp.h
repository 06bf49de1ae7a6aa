#pragma once
// The movie stream framework's seams (namespace RCMP): the memory hooks, the chunk and frame
// records, the codec interface, the decoder that hands a codec its chunks through two callbacks, and
// the video display interface. The stream player, its sound and clock (avplayer.h), the subtitles
// (subtitles.h, vd_subtitle.h) and the display (gchw_vd.h) sit on top of these.
//
// Threads: the movie player's thread only (the main thread); nothing here locks.
//
// Memory: every framework object (chunks, decoders, codecs, frames and their pictures) comes from
// `rcmp_sys`'s allocation hook and goes back through its free hook, so that a movie can live in a
// heap of its own. `SetREALDefaults` points the hooks at the system heap. While a hook is missing,
// allocations give null: `new` of a framework object then yields null, and callers test for it.
//
// Chunks: a chunk is used in place where the stream keeps it. `m_pData` is the chunk's first byte
// (its id), `m_uSize` the size field of its header; only its low 24 bits count (the stream reader
// keeps the top byte for itself), and the bytes [m_pData, m_pData + those 24 bits) are readable;
// nothing past them may be.
//
// Frames: a frame that `GetFrame` hands out carries one hold for the caller, given back with
// `ReleaseFrame` (the codec owns the memory; a frame outlives no codec).

#include "platform/types.h"

#include <cstddef>

namespace RCMP {

// Allocation hook: (label, size, alignment (0: the default), alignment offset, memory class); the
// block is such that its address plus the offset is a multiple of the alignment. Null on failure.
typedef void* (*ALLOC_HOOK)(const char* label, int size, int alignment, int alignmentOffset, int memoryClass);
typedef void (*FREE_HOOK)(void* block);

class RCMP_SYSTEM {
public:
    RCMP_SYSTEM() = default;
    virtual ~RCMP_SYSTEM() = default;

    // Hooks = the system heap's aligned allocation and release (MEM_allocalign, MEM_free); class 0.
    void SetREALDefaults();

    // Through the hooks; null (nothing done for Free) while the hook is missing or size is negative.
    void* Alloc(const char* label, int size, int alignment = 0, int alignmentOffset = 0);
    void Free(void* block);

    ALLOC_HOOK m_pAlloc = nullptr;
    FREE_HOOK m_pFree = nullptr;
    s32 m_iMemoryClass = 0;
};

// Constructed at start-up with both hooks null.
extern RCMP_SYSTEM rcmp_sys;

// Base of the framework's objects: `new` and `delete` go through `rcmp_sys` (label empty). `new`
// gives null, constructing nothing, when the hook does.
struct HOOKED {
    static void* operator new(size_t size) noexcept { return rcmp_sys.Alloc("", static_cast<int>(size)); }
    static void operator delete(void* block) { rcmp_sys.Free(block); }
};

class DECODER;
class STREAMER; // the stream's side of the chunk callbacks; opaque here

struct CHUNK : HOOKED {
    void* m_pStreamEntry = nullptr; // the chunk as the stream holds it (handed back on release)
    const u8* m_pData = nullptr;    // the chunk's first byte: its id, header included
    u32 m_uSize = 0;                // the header's size field (its low 24 bits: the bytes readable)
};

// The size a chunk header states: its little-endian size field, low 24 bits (the stream reader
// keeps the top byte for itself).
inline u32 ChunkSizeFromHeader(const void* header) {
    const u8* b = static_cast<const u8*>(header);
    return u32(b[4]) | (u32(b[5]) << 8) | (u32(b[6]) << 16);
}

// A decoded picture as a codec hands it out.
class FRAME : public HOOKED {
public:
    virtual ~FRAME() = default;
    // The picture as a shape (a 16-byte header with the width and height big-endian at 4 and 6, the
    // pixel data at 16 unless bit 28 of the word at 12 says otherwise); null when there is none.
    virtual const u8* GetShape() const { return nullptr; }
    u32 m_uKind = 1; // frame kind word; not read by this system
};

typedef void (*GETCHUNK_CALLBACK)(DECODER* decoder, STREAMER* streamer, CHUNK** slot);
typedef void (*RELEASECHUNK_CALLBACK)(DECODER* decoder, STREAMER* streamer, CHUNK* chunk);

// What a decoder is made over: where its chunks come from, and how many frames its caller holds at
// a time (the codec's pool is sized from it).
struct CODEC_IDATA {
    STREAMER* m_pStreamer = nullptr;
    GETCHUNK_CALLBACK m_pGetChunk = nullptr;
    RELEASECHUNK_CALLBACK m_pReleaseChunk = nullptr;
    u32 m_uFrameCount = 2;
};

// The value by which a codec's Init accepts the decoder.
constexpr int CODEC_INIT_ACCEPTED = 2;

// The codec interface, virtual operations in slot order.
class CODEC : public HOOKED {
public:
    virtual ~CODEC() = default;
    virtual int Init(DECODER* decoder, CHUNK* chunk) = 0;
    // The picture for the target frame number (skipping when late), or null at the end.
    virtual FRAME* GetFrame(unsigned int target) = 0;
    virtual int GetCurrentFrameNumber() = 0;
    virtual float GetFrameRate() = 0;
    virtual void ReleaseFrame(FRAME* frame) = 0;
};

// Hands a codec its chunks and its caller's requests. Made through the hooks (`new DECODER(&idata)`,
// null when the hook fails); destroying it destroys the codec and its frames and gives a chunk still
// pending back to the stream.
class DECODER : public HOOKED {
public:
    explicit DECODER(const CODEC_IDATA* idata);
    virtual ~DECODER();
    DECODER(const DECODER&) = delete;
    DECODER& operator=(const DECODER&) = delete;

    // Makes `codec` the decoder's codec with `chunk` as its first chunk; the codec's Init answer.
    int ChooseCodec(CODEC* codec, CHUNK* chunk);
    void FreeChosenCodec();

    // Without a codec, first asks the stream for a chunk (which chooses the codec); null while there
    // is still none.
    FRAME* GetFrame(unsigned int target);
    void ReleaseFrame(FRAME* frame);
    int GetCurrentFrameNumber();  // 0 without a codec
    float GetFrameRate();         // 0 without a codec

    // The pending chunk first, then the stream's next; null at the end of the stream.
    CHUNK* GetChunk();
    void ReleaseChunk(CHUNK* chunk);

    CHUNK* m_pPendingChunk = nullptr;
    CODEC_IDATA m_IData;
    CODEC* m_pCodec = nullptr;
};

// A video display: shows decoded frames as a picture placed on the screen. `Draw` holds the frame it
// is given until a different one comes (it then gives the old one back to the decoder) or the display
// is destroyed, so a caller may hand it the same frame on every pass.
class VIDEO_DRIVER : public HOOKED {
public:
    virtual ~VIDEO_DRIVER() = default;
    virtual void SetPosition(float x, float y, float z) = 0;
    virtual void SetScale(float x, float y) = 0;
    virtual void Draw(FRAME* frame) = 0;
    virtual void ReDraw() = 0;
    // The display is done with what it was drawing (nothing to wait for by default).
    virtual void CompleteDraw() {}
};

} // namespace RCMP
