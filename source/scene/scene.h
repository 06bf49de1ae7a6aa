#pragma once
// The scene graph (placeholder of the scene layer): four player slots, the world object, the
// current camera, the sky box and the list of nodes, with the calls the game loop makes. Nothing
// is updated or drawn yet, and nothing is queued (the scene is never locked here). Main thread.

#include "source/scene/scenenode.h"

#include <vector>

class CPlayerObject;
class CWorldObject;
class CCamera;
class CSkyBox;
class CDrawContext;
class CFog;

class CScene {
public:
    static constexpr int MAX_PLAYERS = 4;

    // Puts the player into the slot of its player index (0-3; others are ignored) and the list.
    void AddPlayer(CPlayerObject* player);
    void SetWorld(CWorldObject* world);
    void SetCamera(CCamera* camera);
    void SetSkyBox(CSkyBox* skyBox);
    // Adds a node to the list (once); `parent` is not used yet.
    void Add(ISceneNode& node, ISceneNode* parent = nullptr);
    void Remove(ISceneNode& node);
    // Removes every node and clears the player slots, world, camera and sky box.
    void Reset();
    void Shutdown() { Reset(); }
    void Update(float ticks) { (void)ticks; }
    void Draw(CDrawContext& context, CFog& fog) {
        (void)context;
        (void)fog;
    }

    CPlayerObject* GetPlayer(int index) const;
    CWorldObject* GetWorld() const { return m_pWorld; }
    CCamera* GetCamera() const { return m_pCamera; }
    CSkyBox* GetSkyBox() const { return m_pSkyBox; }
    int NumPlayers() const { return m_numPlayers; }
    bool Contains(const ISceneNode& node) const;
    const std::vector<ISceneNode*>& Nodes() const { return m_nodes; }

private:
    CPlayerObject* m_players[MAX_PLAYERS] = {};
    int m_numPlayers = 0;
    CWorldObject* m_pWorld = nullptr;
    CCamera* m_pCamera = nullptr;
    CSkyBox* m_pSkyBox = nullptr;
    std::vector<ISceneNode*> m_nodes;
};
