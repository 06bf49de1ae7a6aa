// Animated textures (placeholder): frames of a shape file stepped one at a time and rebound to the
// texture references that show them.
#include "source/gfx/animshape.h"

#include "lib/prism/shape.h"
#include "lib/prism/tar.h"

#include <algorithm>

u32 HexStrToInt(const char* text) {
    u32 value = 0;
    for (const char* c = text; c && *c; ++c) {
        value <<= 4;
        if (*c >= '0' && *c <= '9')
            value += static_cast<u32>(*c - '0');
        else if (*c >= 'a' && *c <= 'f')
            value += static_cast<u32>(*c - 'a' + 10);
        else if (*c >= 'A' && *c <= 'F')
            value += static_cast<u32>(*c - 'A' + 10);
    }
    return value;
}

AnimShape::AnimShape(ShapeFile& file) {
    Init(file);
}

void AnimShape::Init(ShapeFile& file) {
    m_pFile = &file;
    SHAPE_name(&file, 0, m_name);
    m_name[4] = '\0';
    m_id = HexStrToInt(m_name);
    m_numFrames = std::max(0, file.count.get());
    m_state = STATE_LOOP;
    m_frameRate = 30.0f;
    m_position = -1.0f;
    m_lastUpdateFrame = -1;
    m_swapPending = 0;
    m_hasWorkImages = 0;
    m_pFront = nullptr;
    m_pBack = nullptr;
}

void AnimShape::Update(float ticks) {
    (void)ticks;
}

void AnimShape::StepToNextFrame() {
    if (m_numFrames <= 0) return;
    const int previous = m_position < 0.0f ? -1 : static_cast<int>(m_position);
    const int frame = (previous + 1) % m_numFrames;
    m_position = static_cast<float>(frame);
    if (frame != previous) Decompress(frame);
}

void AnimShape::Decompress(int frame) {
    m_pBack = SHAPE_entry(m_pFile, frame);
    m_swapPending = 1;
}

void AnimShape::RegisterTAR(Prism::TAR& tar) {
    m_tars.push_back(&tar);
}

void AnimShape::UnRegisterTAR(Prism::TAR& tar) {
    const auto it = std::find(m_tars.begin(), m_tars.end(), &tar);
    if (it != m_tars.end()) m_tars.erase(it);
}

void AnimShape::RebindTARs() {
    if (!m_swapPending) return;
    std::swap(m_pFront, m_pBack);
    m_swapPending = 0;
    for (Prism::TAR* tar : m_tars)
        tar->SwapShape(m_pFront);
}
