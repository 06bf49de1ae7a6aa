// The output pose and the three scratch poses.
#include "source/Character/posebuffer.h"

#include "source/system/debugmsg.h"

namespace Norv {
namespace Character {

namespace {

// Lends static scratch poses for the lifetime of an object: the constructor marks the first
// unmarked buffer and the destructor finds it again by address. Buffers are not cleared between
// holders, so a pose must be written before it is read.
alignas(32) float g_outputPose[PoseBuffer::kFloats];
alignas(32) float g_scratchPoses[PoseBuffer::kTemporaries][PoseBuffer::kFloats];
bool g_scratchInUse[PoseBuffer::kTemporaries];

} // namespace

PoseBuffer::PoseBuffer() {
    for (int i = 0; i < kTemporaries; ++i)
        if (!g_scratchInUse[i]) {
            g_scratchInUse[i] = true;
            m_pBuffer = g_scratchPoses[i];
            return;
        }
    DebugMsg("PoseBuffer: all %d scratch poses are in use; the request is refused\n", kTemporaries);
}

PoseBuffer::~PoseBuffer() {
    // A refused object holds null, which matches no buffer, so it clears no mark.
    for (int i = 0; i < kTemporaries; ++i)
        if (m_pBuffer == g_scratchPoses[i]) g_scratchInUse[i] = false;
}

float* PoseBuffer::Output() {
    return g_outputPose;
}

int PoseBuffer::InUse() {
    int n = 0;
    for (bool used : g_scratchInUse)
        n += used ? 1 : 0;
    return n;
}

} // namespace Character
} // namespace Norv
