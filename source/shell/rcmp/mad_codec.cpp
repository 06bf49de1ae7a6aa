// The MAD codec: chunk headers, the frame pool and the reference, skipping, and the macroblock
// walk over each picture.

#include "source/shell/rcmp/mad_codec.h"

#include "lib/system/real.h"
#include "platform/bytes.h"
#include "source/system/debugmsg.h"

#include <bit>
#include <climits>
#include <cstring>
#include <new>

namespace RCMP {

// --- frames -------------------------------------------------------------------------------------

u64 MAD_FRAME::Bytes(int width, int height) {
    // Three bytes for every two pixels: 320 x 240 takes 16 + 115200 = 115216. The 64-bit product
    // matters because two 16-bit sides can exceed 32 bits.
    return MAD_SHAPE_HEADER_SIZE + static_cast<u64>(width) * 3u * static_cast<u64>(height) / 2u;
}

// Failure shows only as a null m_Shape, which SetUp checks before the frame joins the pool.
MAD_FRAME::MAD_FRAME(int width, int height) {
    const u64 bytes = Bytes(width, height);
    if (bytes > static_cast<u64>(INT_MAX)) return; // more than one allocation can give
    m_Shape = static_cast<u8*>(rcmp_sys.Alloc("MAD_FRAME::m_Shape", static_cast<int>(bytes), 32,
                                              MAD_SHAPE_HEADER_SIZE));
    if (m_Shape == nullptr) return;
    // Clearing the header leaves bit 28 of the word at 12 unset, so Pixels finds the data directly
    // behind the header.
    std::memset(m_Shape, 0, MAD_SHAPE_HEADER_SIZE);
    m_Shape[0] = MAD_SHAPE_KIND;
    store_be_u16(m_Shape + 4, static_cast<u16>(width));
    store_be_u16(m_Shape + 6, static_cast<u16>(height));
}

MAD_FRAME::~MAD_FRAME() {
    rcmp_sys.Free(m_Shape);
}

u8* MAD_FRAME::Pixels() const {
    // Bit 28 of the word at 12 says the data lies at the offset held at 16; the codec's own
    // pictures always follow their header.
    if (load_be_u32(m_Shape + 12) & 0x10000000u) return m_Shape + load_be_u32(m_Shape + 16);
    return m_Shape + MAD_SHAPE_HEADER_SIZE;
}

// Gives pointers into this frame's buffer, not a copy, so the result is valid only while the frame
// lives. At 320 x 240, u lies 76800 bytes after y and v 19200 after u.
MAD_PICTURE MAD_FRAME::Picture() const {
    MAD_PICTURE p;
    p.width = load_be_u16(m_Shape + 4);
    p.height = load_be_u16(m_Shape + 6);
    p.y = Pixels();
    p.u = p.y + p.width * p.height;
    p.v = p.u + p.width * p.height / 4;
    return p;
}

int MAD_FRAME_LIST::Count() const {
    int n = 0;
    for (const MAD_FRAME_LINK* l = m_Head.m_pNext; l != &m_Head; l = l->m_pNext)
        n++;
    return n;
}

bool MAD_FRAME_LIST::Contains(const MAD_FRAME* frame) const {
    // The link is the second base of MAD_FRAME, so its address can differ from the frame's; the
    // cast makes both sides link pointers.
    for (const MAD_FRAME_LINK* l = m_Head.m_pNext; l != &m_Head; l = l->m_pNext)
        if (l == static_cast<const MAD_FRAME_LINK*>(frame)) return true;
    return false;
}

void MAD_FRAME_LIST::PushBack(MAD_FRAME* frame) {
    MAD_FRAME_LINK* link = frame;
    // The old tail is read from m_Head.m_pPrev here and again two lines on, so that field must be
    // overwritten last. In an empty list the tail is the head itself, which needs no special case.
    link->m_pPrev = m_Head.m_pPrev;
    link->m_pNext = &m_Head;
    m_Head.m_pPrev->m_pNext = link;
    m_Head.m_pPrev = link;
}

void MAD_FRAME_LIST::Unlink(MAD_FRAME* frame) {
    MAD_FRAME_LINK* link = frame;
    link->m_pPrev->m_pNext = link->m_pNext;
    link->m_pNext->m_pPrev = link->m_pPrev;
    // Linking the frame to itself means a second Unlink touches no other node.
    link->m_pNext = link->m_pPrev = link;
}

// --- the codec ----------------------------------------------------------------------------------

namespace {

// The single-precision number nearest to 1/65535, by which the frame time is scaled.
const float kFrameTimeScale = std::bit_cast<float>(0x37800080u);

void destroyList(MAD_FRAME_LIST& list) {
    while (MAD_FRAME* frame = list.Front()) {
        // Unlinked before the delete, since the frame's destructor does not take it out of the
        // ring.
        MAD_FRAME_LIST::Unlink(frame);
        delete frame;
    }
}

// A chunk's readable bytes: the low 24 bits of its size field (the stream reader keeps the top byte).
u32 ChunkSize(const CHUNK* chunk) {
    return chunk->m_pData != nullptr ? chunk->m_uSize & 0x00FFFFFFu : 0;
}

// Pictures are coded in 16 x 16 macroblocks, so 240 passes and 180, with 4 left over, does not.
bool sizeUsable(int n) {
    return n > 0 && n % 16 == 0;
}

} // namespace

// Frames that callers still hold are destroyed too, so they must not be used after the codec. The
// reference is on the used list and needs no separate delete.
MAD_CODEC_INTERNAL::~MAD_CODEC_INTERNAL() {
    destroyList(m_UsedFrames);
    destroyList(m_FreeFrames);
}

// Accepts without looking at the chunk; size and frame time are checked when the first GetFrame
// decodes it.
int MAD_CODEC_INTERNAL::Init(DECODER* decoder, CHUNK*) {
    m_pReference = nullptr;
    m_pDecoder = decoder;
    m_iFrameNumber = 0;
    return CODEC_INIT_ACCEPTED;
}

void MAD_CODEC_INTERNAL::GetNextChunk(CHUNK** chunk) {
    *chunk = m_pDecoder != nullptr ? m_pDecoder->GetChunk() : nullptr;
    // Counts each fetch, including skipped chunks and the null at the end, so GetFrame can compare
    // it with `target`.
    m_iFrameNumber++;
}

void MAD_CODEC_INTERNAL::ReleaseChunk(CHUNK* chunk) {
    if (chunk != nullptr && m_pDecoder != nullptr) m_pDecoder->ReleaseChunk(chunk);
}

FRAME* MAD_CODEC_INTERNAL::GetFrame(unsigned int target) {
    if (m_bRefused) return nullptr;
    CHUNK* chunk = nullptr;
    GetNextChunk(&chunk);
    // The first chunk is exempt from skipping because SetUp needs its header.
    if (!m_bFirstChunk) {
        // The chunk just fetched is already counted: target 10 at frame number 7 gives 3 and jumps
        // to a key frame. When early, the unsigned difference turns negative as signed, and
        // nothing is skipped.
        s32 skip = static_cast<s32>(target - static_cast<u32>(m_iFrameNumber));
        if (skip > 2) {
            // More than two frames late: on to the next key frame (the end counts as one).
            while (GetChunkType(chunk) != MAD_CHUNK_k) {
                ReleaseChunk(chunk);
                GetNextChunk(&chunk);
            }
        } else {
            // One or two late: only dropped frames are skipped.
            for (s32 i = 0; i < skip && GetChunkType(chunk) == MAD_CHUNK_e; i++) {
                ReleaseChunk(chunk);
                GetNextChunk(&chunk);
            }
        }
    }
    // At the end of the stream the reference is given up, so its frame can return to the pool.
    if (chunk == nullptr) {
        DropReference();
        return nullptr;
    }
    MAD_FRAME* frame = DecodeChunk(chunk);
    // Decoding is finished with the chunk's bytes here, so it goes back whether or not a frame
    // came out.
    ReleaseChunk(chunk);
    return frame;
}

void MAD_CODEC_INTERNAL::ReleaseFrame(FRAME* base) {
    if (base == nullptr) return;
    MAD_FRAME* frame = static_cast<MAD_FRAME*>(base);
    frame->m_iRefCount--;
    // A frame without callers stays on the used list while it is the reference; DropReference
    // recycles it later.
    if (frame->m_iRefCount <= 0 && frame->m_iReferenceHolds == 0) Recycle(frame);
}

// To the back of the free list (from the used list, or from its place on the free list).
void MAD_CODEC_INTERNAL::Recycle(MAD_FRAME* frame) {
    MAD_FRAME_LIST::Unlink(frame);
    m_FreeFrames.PushBack(frame);
}

void MAD_CODEC_INTERNAL::DropReference() {
    MAD_FRAME* frame = m_pReference;
    if (frame == nullptr) return;
    m_pReference = nullptr;
    frame->m_iReferenceHolds = 0;
    // If a caller still holds the frame, it stays in use, and that caller's last ReleaseFrame
    // recycles it.
    if (frame->m_iRefCount <= 0) Recycle(frame);
}

// The free list must not be empty: Front would give null, and Unlink dereferences it. CreateKorM
// and CreateE check first.
MAD_FRAME* MAD_CODEC_INTERNAL::TakeFreeFrame() {
    MAD_FRAME* frame = m_FreeFrames.Front();
    MAD_FRAME_LIST::Unlink(frame);
    m_UsedFrames.PushBack(frame);
    frame->m_iRefCount = 1;
    return frame;
}

MAD_FRAME* MAD_CODEC_INTERNAL::CreateKorM() {
    if (m_FreeFrames.Empty()) {
        REAL_abortmessage("MAD_CODEC_INTERNAL::CreateIorP() out of frames did you call CODEC::ReleaseFrame( FRAME *Frame )\n");
        return nullptr;
    }
    return TakeFreeFrame();
}

MAD_FRAME* MAD_CODEC_INTERNAL::CreateE() {
    if (m_FreeFrames.Empty()) {
        REAL_abortmessage("MAD_CODEC_INTERNAL::CreateB() out of frames did you call CODEC::ReleaseFrame( FRAME *Frame )\n");
        return nullptr;
    }
    return TakeFreeFrame();
}

// The first chunk fixes the picture size, the frame rate and the pool.
bool MAD_CODEC_INTERNAL::SetUp(CHUNK* chunk) {
    ByteView header(chunk->m_pData, ChunkSize(chunk));
    m_iFrameTime = header.le_s32(12);
    m_iWidth = header.le_u16(16);
    m_iHeight = header.le_u16(18);
    // Tested after the three reads, so one ok() covers them. The time must be above 0 because the
    // next step divides by it.
    if (!header.ok() || !sizeUsable(m_iWidth) || !sizeUsable(m_iHeight) || m_iFrameTime <= 0) {
        DebugMsg("WARNING: MAD movie refused: picture %d x %d, frame time %d (sizes must be multiples of 16 "
                 "above 0, the time above 0)\n",
                 m_iWidth, m_iHeight, m_iFrameTime);
        return false;
    }
    // A frame time of 40 ms is stored as 2621440; scaled it is about 40.0006, giving roughly
    // 24.9996 frames per second.
    m_fFrameRate = 1000.0f / (static_cast<float>(m_iFrameTime) * kFrameTimeScale);

    // The two extra frames are for the reference and the picture being decoded while the caller
    // holds its full count. Without a decoder the pool has 4.
    u32 frames = (m_pDecoder != nullptr ? m_pDecoder->m_IData.m_uFrameCount : 2u) + 2u;
    for (u32 i = 0; i < frames; i++) {
        MAD_FRAME* frame = new MAD_FRAME(m_iWidth, m_iHeight);
        if (frame == nullptr || frame->m_Shape == nullptr) {
            // The failed frame is not on a list yet, so it is deleted separately from those
            // already in the pool.
            delete frame;
            destroyList(m_FreeFrames);
            m_fFrameRate = 0.0f;
            const u64 each = MAD_FRAME::Bytes(m_iWidth, m_iHeight);
            DebugMsg("WARNING: MAD movie refused: pictures of %d x %d need %llu bytes for a pool of %u (%llu "
                     "each), more than the movie's memory gives\n",
                     m_iWidth, m_iHeight, static_cast<unsigned long long>(each * frames), frames,
                     static_cast<unsigned long long>(each));
            return false;
        }
        m_FreeFrames.PushBack(frame);
    }
    return true;
}

MAD_FRAME* MAD_CODEC_INTERNAL::DecodeChunk(CHUNK* chunk) {
    if (m_bFirstChunk) {
        if (!SetUp(chunk)) {
            // m_bFirstChunk stays set, but GetFrame now returns before fetching another chunk.
            m_bRefused = 1;
            return nullptr;
        }
        m_bFirstChunk = 0;
    }

    u32 type = GetChunkType(chunk);
    MAD_FRAME* frame = nullptr;
    int motion = 1;
    if (type == MAD_CHUNK_k) {
        // A key frame needs no reference, so the old one is dropped first and may supply the frame
        // taken next. A predicted chunk has to keep it until decoding is done.
        DropReference();
        frame = CreateKorM();
        motion = 0;
    } else if (type == MAD_CHUNK_m) {
        frame = CreateKorM();
    } else if (type == MAD_CHUNK_e) {
        frame = CreateE();
    }
    // Reached with null for an unknown chunk type as well as for an empty pool; the reference is
    // then not replaced.
    if (frame == nullptr) return nullptr;

    // The header's quantiser and the bits after it; a chunk too short for them has no bits.
    u32 chunkSize = ChunkSize(chunk);
    int quantiser = ByteView(chunk->m_pData, chunkSize).sbyte(21);
    int size = chunkSize > MAD_HEADER_SIZE ? static_cast<int>(chunkSize) - MAD_HEADER_SIZE : 0;
    MAD_PICTURE reference;
    if (m_pReference != nullptr) reference = m_pReference->Picture();
    int damaged = MAD_decodepicture(m_pReference != nullptr ? &reference : nullptr, frame->Picture(),
                                    size > 0 ? chunk->m_pData + MAD_HEADER_SIZE : nullptr, size, motion, quantiser);
    // The result is the index of the first damaged macroblock, or negative for none. At width 320
    // there are 20 across, so index 47 is reported as pixel position (112, 32).
    if (damaged >= 0 && !m_bReportedDamage) {
        int across = m_iWidth / 16;
        DebugMsg("WARNING: MAD picture %d damaged at macroblock (%d, %d): the rest is copied from the reference\n",
                 m_iFrameNumber, damaged % across * 16, damaged / across * 16);
        m_bReportedDamage = 1;
    }

    // Only now may the old reference go, since the decoder was reading from it. The new one
    // carries two separate holds, the caller's and the codec's, and either can end first.
    if (type != MAD_CHUNK_e) {
        DropReference();
        m_pReference = frame;
        frame->m_iReferenceHolds = 1;
    }
    return frame;
}

// --- free functions -----------------------------------------------------------------------------

CODEC* MAD_CODEC_create() {
    return new MAD_CODEC_INTERNAL();
}

bool MAD_CODEC_is_chunk_for_codec(unsigned int id) {
    return id == MAD_CHUNK_m || id == MAD_CHUNK_e || id == MAD_CHUNK_k;
}

u32 GetChunkType(const CHUNK* chunk) {
    // GetFrame's skip loop relies on this: at the end of the stream it must see a key frame, or it
    // would go on fetching.
    if (chunk == nullptr) return MAD_CHUNK_k;
    // Type 0 matches no MAD id, so DecodeChunk gives no frame for such a chunk.
    if (ChunkSize(chunk) < 4) return 0;
    return load_be_u32(chunk->m_pData);
}

// Takes over `codec` in each case: it is deleted when there is no decoder or one already has a
// codec, and otherwise passed to the decoder.
bool ChooseCodecForChunk(DECODER* decoder, CHUNK* chunk, CODEC* codec) {
    if (decoder == nullptr || decoder->m_pCodec != nullptr) {
        delete codec;
        return true;
    }
    if (codec == nullptr) codec = MAD_CODEC_create();
    if (codec == nullptr) return true; // no memory for a codec: the chunk stays pending for the next try
    if (decoder->ChooseCodec(codec, chunk) == CODEC_INIT_ACCEPTED) return true;
    decoder->FreeChosenCodec();
    // The pending pointer is cleared before the chunk is released, so the decoder does not keep
    // pointing at a chunk it has given back.
    decoder->m_pPendingChunk = nullptr;
    decoder->ReleaseChunk(chunk);
    return false;
}

} // namespace RCMP
