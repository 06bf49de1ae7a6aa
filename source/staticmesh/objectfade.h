#pragma once
// Object fades (placeholder of the effects subsystem): an object's alpha that runs from 1 to 0 (fade
// out) or 0 to 1 (fade in) over a number of seconds after a delay. `FadeValue` is 1 when the object
// is not fading and has not faded out. Embedded in static objects and soldiers. Main thread.

class CObjectFadeManager {
public:
    void StartFadeOut(float seconds, float delay) { Start(seconds, delay, -1); }
    void StartFadeIn(float seconds, float delay) { Start(seconds, delay, 1); }
    bool AreFading() const { return m_direction != 0; }
    bool HalfDone() const { return m_direction != 0 && m_elapsed * 2.0f >= m_duration; }
    // Advances the fade by `seconds`; a fade ends when its time has run.
    void Update(float seconds) {
        if (m_direction == 0) return;
        if (m_delay > 0.0f) {
            m_delay -= seconds;
            if (m_delay >= 0.0f) return;
            seconds = -m_delay;
            m_delay = 0.0f;
        }
        m_elapsed += seconds;
        const float t = m_duration > 0.0f ? m_elapsed / m_duration : 1.0f;
        if (t >= 1.0f) {
            m_value = m_direction > 0 ? 1.0f : 0.0f;
            m_direction = 0;
            return;
        }
        m_value = m_direction > 0 ? t : 1.0f - t;
    }
    float FadeValue() const { return m_value; }
    float GetShadowAlphaScale() const { return m_value; }

private:
    void Start(float seconds, float delay, int direction) {
        m_direction = direction;
        m_duration = seconds;
        m_delay = delay;
        m_elapsed = 0.0f;
        m_value = direction > 0 ? 0.0f : 1.0f;
    }

    int m_direction = 0; // -1 fading out, 1 fading in, 0 still
    float m_duration = 0.0f;
    float m_delay = 0.0f;
    float m_elapsed = 0.0f;
    float m_value = 1.0f;
};
