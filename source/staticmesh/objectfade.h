#pragma once
// Object fades: a timer that fades a game object in or out. Static objects fade when scripts tell
// them to; a soldier fades out after death. The owner embeds one manager, advances it in its update,
// draws itself with `FadeValue` as its opacity, and a fading soldier hands `GetShadowAlphaScale` to
// its shadow.
//
// A fade has a delay share s (0-1): for the first T = s x duration of the fade nothing visible
// changes; the opacity then runs linearly over the remaining (1 - s) x duration. A fade-in ends by
// itself once its time passes the duration; a fade-out never does: it stays at opacity 0 until its
// owner acts (a soldier is removed, a static object hidden) or a new fade starts. Times are in
// whatever unit the owner steps the fade with. A negative duration counts as 0; a fade whose visible
// part (or, for the shadow, whose delay) is empty is complete once its delay is over.
//
// Main thread.

class CObjectFadeManager {
public:
    enum EMode : int { NOT_FADING = 0, FADING_IN = 1, FADING_OUT = 2 };

    CObjectFadeManager() = default;

    // Starts a fade of `duration` whose first `delayShare` of the time shows nothing yet.
    void StartFadeOut(float duration, float delayShare);
    void StartFadeIn(float duration, float delayShare);
    // Advances the fade by `step`; a fade-in ends once its time exceeds the duration.
    void Update(float step);

    // A fade is running and its delay is over.
    bool AreFading() const;
    // Half-way through the visible part of the fade (whatever the mode).
    bool HalfDone() const;
    // The opacity: 1 when not fading, else the fade's progress (a fade-out's complement).
    float FadeValue() const;
    // The shadow's scale during the fade: 1 at the end of the delay, running down to 0 over a time as
    // long as the delay. Asked only while `AreFading`.
    float GetShadowAlphaScale() const;

    EMode Mode() const { return m_mode; }
    float Time() const { return m_time; }

private:
    void Start(EMode mode, float duration, float delayShare);
    float Delay() const { return m_delayShare * m_duration; }

    EMode m_mode = NOT_FADING;
    float m_time = 0.0f;
    float m_duration = 0.0f;
    float m_delayShare = 0.0f;
};
