#pragma once
// A character's blob shadow on the ground (placeholder of the display subsystem): the class set-up,
// and per shadow its caster, its alpha and its enabled word; updates, draws and releases are counted
// for tests, nothing is projected yet. A soldier embeds one, names itself as the caster in its
// set-up, updates it every frame and releases it in its clean-up. Main thread.

class CAnimObject;
class CDrawContext;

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
    void Draw(CDrawContext& context) {
        (void)context;
        ++m_draws;
        m_drawnAlpha = m_alpha;
    }
    // Gives up the projector and forgets the caster.
    void Release() {
        m_pCaster = nullptr;
        ++m_releases;
    }
    bool IsDrawEnabled() const { return m_enabled != 0; }

    int m_enabled = 1;
    float m_alpha = 1.0f;
    CAnimObject* m_pCaster = nullptr;
    int m_updates = 0;
    int m_draws = 0;
    int m_releases = 0;
    float m_drawnAlpha = 1.0f; // the alpha of the latest draw
};
