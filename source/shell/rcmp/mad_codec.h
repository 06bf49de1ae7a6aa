#pragma once
// The MAD video codec: turns a movie's video chunks ("MADk" key, "MADm" predicted and kept as the
// next reference, "MADe" predicted and dropped) into YUV 4:2:0 pictures, skipping chunks when its
// caller is late. It is the movie stream framework's codec (rcmp.h), created when the first video
// chunk arrives and destroyed with its decoder.
//
// Chunk layout (offsets from the id): size at 4 (see rcmp.h), frame time at 12 (milliseconds per
// frame, signed 16.16, little-endian), width at 16 and height at 18 (16-bit little-endian) - these
// three from the first chunk only -, quantiser at 21 (signed 8-bit, every chunk), bits from 24.
// A first chunk whose width or height is 0 or not a multiple of 16, or whose frame time is 0 or
// less, refuses the movie: one message, and no frame ever.
//
// Frames: a pool of (the decoder's frame count + 2) pictures, allocated once, at the first chunk,
// through the framework's allocation hook (the movie player's heap). Any picture size whose pool
// that memory holds plays; a pool it does not hold (or a picture above 2 GiB) refuses the movie
// with one message naming the size and the bytes the pool would need.
// A frame handed out carries one hold for the caller. The reference (the last key or kept frame)
// is held separately by the codec, so a caller's releases never free it; a caller that holds at
// most its frame count of frames therefore never finds the pool empty, and no decode ever writes
// into the reference. An empty pool gives the system abort message and a null frame.
//
// Damaged pictures (see mad_decode.h) are finished from the reference (mid-grey without one),
// with one message per movie. A predicted first chunk predicts from mid-grey.

#include "source/shell/rcmp/mad_decode.h"
#include "source/shell/rcmp/rcmp.h"

namespace RCMP {

// Chunk ids read as big-endian numbers of their four characters.
constexpr u32 MAD_CHUNK_m = 0x4D41446D; // "MADm"
constexpr u32 MAD_CHUNK_e = 0x4D414465; // "MADe"
constexpr u32 MAD_CHUNK_k = 0x4D41446B; // "MADk"

constexpr int MAD_HEADER_SIZE = 24;
constexpr int MAD_SHAPE_HEADER_SIZE = 16;
constexpr u8 MAD_SHAPE_KIND = 108;

// The pool link of a frame: the frame is always on exactly one of the codec's two lists.
struct MAD_FRAME_LINK {
    MAD_FRAME_LINK* m_pNext = this;
    MAD_FRAME_LINK* m_pPrev = this;
};

// One picture of the pool: a shape of kind 108 (width and height big-endian at 4 and 6, nothing
// else in its 16-byte header), then the Y, U and V planes.
class MAD_FRAME : public FRAME, public MAD_FRAME_LINK {
public:
    MAD_FRAME(int width, int height);
    // Bytes of the picture buffer of a w x h frame: the shape header and the three planes.
    static u64 Bytes(int width, int height);
    ~MAD_FRAME() override;
    MAD_FRAME(const MAD_FRAME&) = delete;
    MAD_FRAME& operator=(const MAD_FRAME&) = delete;

    const u8* GetShape() const override { return m_Shape; }
    // The picture's pixel data, found the way every shape reader finds it.
    u8* Pixels() const;
    MAD_PICTURE Picture() const;

    u8* m_Shape = nullptr;     // null when its allocation failed
    s32 m_iRefCount = 0;       // the callers' holds
    s32 m_iReferenceHolds = 0; // 1 while the frame is the codec's reference
};

// A circular doubly linked list of frames with a head node.
class MAD_FRAME_LIST {
public:
    MAD_FRAME_LIST() = default;
    MAD_FRAME_LIST(const MAD_FRAME_LIST&) = delete;
    MAD_FRAME_LIST& operator=(const MAD_FRAME_LIST&) = delete;

    bool Empty() const { return m_Head.m_pNext == &m_Head; }
    MAD_FRAME* Front() const { return Empty() ? nullptr : static_cast<MAD_FRAME*>(m_Head.m_pNext); }
    int Count() const;
    bool Contains(const MAD_FRAME* frame) const;
    void PushBack(MAD_FRAME* frame); // the frame must be on no list
    static void Unlink(MAD_FRAME* frame);

private:
    MAD_FRAME_LINK m_Head;
};

class MAD_CODEC_INTERNAL : public CODEC {
public:
    MAD_CODEC_INTERNAL() = default;
    ~MAD_CODEC_INTERNAL() override;

    int Init(DECODER* decoder, CHUNK* chunk) override;
    FRAME* GetFrame(unsigned int target) override;
    int GetCurrentFrameNumber() override { return m_iFrameNumber; }
    float GetFrameRate() override { return m_fFrameRate; }
    void ReleaseFrame(FRAME* frame) override;

    float m_fFrameRate = 0.0f;
    s32 m_iFrameTime = 0;
    s32 m_bFirstChunk = 1;
    s32 m_iWidth = 0;
    s32 m_iHeight = 0;
    MAD_FRAME* m_pReference = nullptr;
    s32 m_iFrameNumber = 0;
    MAD_FRAME_LIST m_UsedFrames;
    MAD_FRAME_LIST m_FreeFrames;
    DECODER* m_pDecoder = nullptr;
    s32 m_bRefused = 0;        // the first chunk refused the movie: no frames
    s32 m_bReportedDamage = 0; // a damaged picture has been reported

private:
    void GetNextChunk(CHUNK** chunk);
    void ReleaseChunk(CHUNK* chunk);
    MAD_FRAME* DecodeChunk(CHUNK* chunk);
    bool SetUp(CHUNK* chunk);
    MAD_FRAME* CreateKorM();
    MAD_FRAME* CreateE();
    MAD_FRAME* TakeFreeFrame();
    void DropReference();
    void Recycle(MAD_FRAME* frame);
};

// A new codec through the allocation hook (null when it fails).
CODEC* MAD_CODEC_create();
// True for the ids "MADm", "MADe" and "MADk" (big-endian numbers of their characters).
bool MAD_CODEC_is_chunk_for_codec(unsigned int id);
// The chunk's first four bytes as a big-endian number; "MADk" for a null chunk.
u32 GetChunkType(const CHUNK* chunk);

// What the chunk callback does with a video chunk while the decoder has no codec yet: gives the
// decoder `codec` (a new MAD codec when none is given) with the chunk as its first. A codec whose Init
// refuses is destroyed and the chunk handed back to the stream: false, and the callback's slot must be
// left empty, so that the decoder's next fetch tries again with the next video chunk.
bool ChooseCodecForChunk(DECODER* decoder, CHUNK* chunk, CODEC* codec = nullptr);

} // namespace RCMP
