// The framework's memory hooks and the decoder between a codec and the chunk stream.

#include "source/shell/rcmp/rcmp.h"

#include "lib/system/mem.h"

namespace RCMP {

// Supplies the framework's memory through replaceable hooks and passes chunks between a stream's
// callbacks and a codec. While a decoder has no codec, GetFrame asks the stream for a chunk, and
// that callback may install a codec through ChooseCodec. The codec then draws chunks with
// GetChunk, which hands over the single pending one before asking for more.
RCMP_SYSTEM rcmp_sys;

namespace {
void* realAlloc(const char* label, int size, int alignment, int alignmentOffset, int memoryClass) {
    return MEM_allocalign(label, size, alignment, alignmentOffset, memoryClass);
}
void realFree(void* block) {
    MEM_free(block);
}
} // namespace

void RCMP_SYSTEM::SetREALDefaults() {
    m_pAlloc = realAlloc;
    m_pFree = realFree;
    m_iMemoryClass = 0;
}

void* RCMP_SYSTEM::Alloc(const char* label, int size, int alignment, int alignmentOffset) {
    if (m_pAlloc == nullptr || size < 0) return nullptr;
    return m_pAlloc(label, size, alignment, alignmentOffset, m_iMemoryClass);
}

void RCMP_SYSTEM::Free(void* block) {
    if (block != nullptr && m_pFree != nullptr) m_pFree(block);
}

DECODER::DECODER(const CODEC_IDATA* idata) {
    if (idata != nullptr) m_IData = *idata;
}

DECODER::~DECODER() {
    // The codec goes first, while the decoder and its callbacks can still serve its destructor.
    FreeChosenCodec();
    if (m_pPendingChunk != nullptr) {
        CHUNK* chunk = m_pPendingChunk;
        m_pPendingChunk = nullptr;
        ReleaseChunk(chunk);
    }
}

int DECODER::ChooseCodec(CODEC* codec, CHUNK* chunk) {
    // Both members are set before Init runs, so Init can already take this chunk through GetChunk.
    // An earlier codec is not deleted here; call FreeChosenCodec first.
    m_pPendingChunk = chunk;
    m_pCodec = codec;
    return codec != nullptr ? codec->Init(this, chunk) : 0;
}

void DECODER::FreeChosenCodec() {
    delete m_pCodec;
    m_pCodec = nullptr;
}

FRAME* DECODER::GetFrame(unsigned int target) {
    if (m_pCodec == nullptr) {
        if (m_pPendingChunk == nullptr && m_IData.m_pGetChunk != nullptr)
            m_IData.m_pGetChunk(this, m_IData.m_pStreamer, &m_pPendingChunk);
        // The callback may have set m_pCodec, hence the second test.
        if (m_pCodec == nullptr) return nullptr;
    }
    return m_pCodec->GetFrame(target);
}

void DECODER::ReleaseFrame(FRAME* frame) {
    if (m_pCodec != nullptr && frame != nullptr) m_pCodec->ReleaseFrame(frame);
}

int DECODER::GetCurrentFrameNumber() {
    return m_pCodec != nullptr ? m_pCodec->GetCurrentFrameNumber() : 0;
}

float DECODER::GetFrameRate() {
    return m_pCodec != nullptr ? m_pCodec->GetFrameRate() : 0.0f;
}

CHUNK* DECODER::GetChunk() {
    if (m_pPendingChunk != nullptr) {
        CHUNK* chunk = m_pPendingChunk;
        // Clearing the slot passes the chunk to the caller, so it is handed out once.
        m_pPendingChunk = nullptr;
        return chunk;
    }
    CHUNK* chunk = nullptr;
    if (m_IData.m_pGetChunk != nullptr) m_IData.m_pGetChunk(this, m_IData.m_pStreamer, &chunk);
    return chunk;
}

void DECODER::ReleaseChunk(CHUNK* chunk) {
    if (chunk != nullptr && m_IData.m_pReleaseChunk != nullptr)
        m_IData.m_pReleaseChunk(this, m_IData.m_pStreamer, chunk);
}

} // namespace RCMP
