#pragma once
// AI doodads (placeholder of the AI subsystem): the small handle a game object holds from
// construction on, through which it reaches its AI object. The player's doodad creates no AI object
// yet (`GetAIObject` answers null), so a player without one skips its AI update; the calls are
// counted (tests). Main thread.

class ISceneNode;
class CAIObject;
class CPlayerObject;

class CAIDoodad {
public:
    virtual ~CAIDoodad() = default;
    // The scene node that embeds the doodad; null for the base.
    virtual ISceneNode* GetSceneNode() { return nullptr; }
    virtual CAIObject* GetAIObject() = 0;
};

class CAIPlayerDoodad : public CAIDoodad {
public:
    // Ties the doodad to its player (the AI object the filter would create comes with the AI).
    void Init(CPlayerObject* player);
    // The AI objects go.
    void CleanUp();
    ISceneNode* GetSceneNode() override;
    CAIObject* GetAIObject() override { return m_pAIObject; }

    CPlayerObject* m_pPlayer = nullptr;
    CAIObject* m_pAIObject = nullptr;
    int m_inits = 0;
    int m_cleanUps = 0;
};
