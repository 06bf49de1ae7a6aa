// Object fades: the fade timer and the opacity and shadow scale it gives.
#include "source/staticmesh/objectfade.h"

#include <algorithm>

void CObjectFadeManager::Start(EMode mode, float duration, float delayShare) {
    m_mode = mode;
    m_time = 0.0f;
    // A negative (or not-a-number) duration counts as 0.
    m_duration = duration > 0.0f ? duration : 0.0f;
    m_delayShare = delayShare;
}

void CObjectFadeManager::StartFadeOut(float duration, float delayShare) {
    Start(FADING_OUT, duration, delayShare);
}

void CObjectFadeManager::StartFadeIn(float duration, float delayShare) {
    Start(FADING_IN, duration, delayShare);
}

void CObjectFadeManager::Update(float step) {
    if (m_mode == NOT_FADING) return;
    m_time += step;
    if (m_mode == FADING_IN && m_time > m_duration) m_mode = NOT_FADING;
}

bool CObjectFadeManager::AreFading() const {
    return m_mode != NOT_FADING && m_time > Delay();
}

bool CObjectFadeManager::HalfDone() const {
    const float s = m_delayShare;
    return m_time > (s + (1.0f - s) * 0.5f) * m_duration;
}

float CObjectFadeManager::FadeValue() const {
    if (m_mode == NOT_FADING) return 1.0f;
    const float delay = Delay();
    float progress = 0.0f;
    if (m_time > delay) {
        // An empty visible part (duration 0 or share 1) would divide by zero: the fade is complete.
        const float visible = (1.0f - m_delayShare) * m_duration;
        progress = visible > 0.0f ? std::min((m_time - delay) / visible, 1.0f) : 1.0f;
    }
    return m_mode == FADING_IN ? progress : 1.0f - progress;
}

float CObjectFadeManager::GetShadowAlphaScale() const {
    const float delay = Delay();
    // With no delay (share 0 or duration 0) the shadow is gone as soon as the fade shows.
    if (!(delay > 0.0f)) return 0.0f;
    return 1.0f - std::min((m_time - delay) / delay, 1.0f);
}
