#pragma once
// A character's blob shadow on the ground (placeholder of the display subsystem): the class set-up,
// and per shadow its caster, its alpha and its enabled word; updates and releases are counted for
// tests, nothing is projected yet. A soldier embeds one, names itself as the caster in its set-up,
// updates it every frame and releases it in its clean-up. Main thread.

class CAnimObject;

class CCharacterShadow {
public:
    // Class set-up at start-up (the animated-object class calls it).
    static void InitClass() { ++s_initCount; }
    static inline int s_initCount = 0;

    void SetShadowCaster(CAnimObject* caster) { m_pCaster = caster; }
    CAnimObject* GetShadowCaster() const { return m_pCaster; }
    void Update(float ticks) {
        (void)ticks;
        ++m_updates;
    }
    // Gives up the projector and forgets the caster.
    void Release() {
        m_pCaster = nullptr;
        ++m_releases;
    }
    bool IsDrawEnabled() const { return m_enabled != 0; }

    int m_enabled = 1;
    float m_alpha = 0.0f;
    int m_updates = 0;
    int m_releases = 0;

private:
    CAnimObject* m_pCaster = nullptr;
};
