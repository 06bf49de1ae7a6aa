// The shared scratch buffers of the blenders.

#include "lib/prismanim/animmemory.h"
#include "lib/prismanim/fnanim.h"

namespace PrismAnim {

ScratchBuffer ScratchBufferHelper::mScratchBuffers[ScratchBufferHelper::kBuffers] = {};

ScratchBuffer* ScratchBuffer::GetScratchBuffer(int i) {
    return i >= 0 && i < ScratchBufferHelper::kBuffers ? &ScratchBufferHelper::mScratchBuffers[i] : nullptr;
}

void* ScratchBuffer::AcquireBuffer(u32 size) {
    // A block that is already large enough is handed out again as it stands, so its users share
    // the same bytes.
    if (!mpBuffer || mSize < size) {
        // Allocating before freeing means a failed request leaves the old block, its size and the
        // user count as they were.
        void* larger = AnimMalloc(size, "PrismAnim Scratch Buffer");
        if (!larger) return nullptr;
        if (mpBuffer) AnimFree(mpBuffer, mSize);
        mpBuffer = larger;
        mSize = size;
    }
    ++mUsers;
    return mpBuffer;
}

void ScratchBuffer::FreeBuffer() {
    --mUsers;
    if (mUsers <= 0 && mpBuffer) {
        AnimFree(mpBuffer, mSize);
        mpBuffer = nullptr;
        mSize = 0;
    }
}

} // namespace PrismAnim
