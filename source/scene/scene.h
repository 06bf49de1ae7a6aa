#pragma once
// The scene graph (placeholder of the scene layer): four player slots, the world object, the
// current camera, the sky box and the node list, with the calls the game loop makes. The list is
// linked through the nodes' scene-owned links (scenenode.h) in insertion order. Nothing is updated
// or drawn yet, and nothing is queued (the scene is never locked here). Main thread.

#include "source/scene/scenenode.h"

class CPlayerObject;
class CWorldObject;
class CCamera;
class CSkyBox;
class CDrawContext;
class CFog;

class CScene {
public:
    static constexpr int MAX_PLAYERS = 4;

    CScene() = default;
    CScene(const CScene&) = delete;
    CScene& operator=(const CScene&) = delete;
    ~CScene() { Reset(); }

    // Puts the player into the slot of its player index (0-3; others are ignored) and the list.
    void AddPlayer(CPlayerObject* player);
    // Replaces the world object: the old one leaves the list, the new one joins it.
    void SetWorld(CWorldObject* world);
    void SetCamera(CCamera* camera);
    // Stores the sky box and puts it in the list.
    void SetSkyBox(CSkyBox* skyBox);
    // Appends a node to the list (a node in another scene leaves that one first); `parent` has no
    // effect.
    void Add(ISceneNode& node, ISceneNode* parent = nullptr);
    // Takes a node of this scene out of the list (and out of the player, world and sky box fields,
    // so that nothing keeps a removed node); other nodes are ignored.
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
    int NumNodes() const { return m_numNodes; }
    bool IsNodeInScene(const ISceneNode* node) const { return node && node->m_pScene == this; }
    // Walk: for (ISceneNode* n = GetNodesBegin(); n != GetNodesEnd(); n = n->GetNextNode()).
    ISceneNode* GetNodesBegin() const { return m_pFirstNode; }
    ISceneNode* GetNodesEnd() const { return nullptr; }

private:
    void Unlink(ISceneNode& node);

    CPlayerObject* m_players[MAX_PLAYERS] = {};
    ISceneNode* m_playerNodes[MAX_PLAYERS] = {}; // the same objects as nodes
    int m_numPlayers = 0;
    CWorldObject* m_pWorld = nullptr;
    ISceneNode* m_pWorldNode = nullptr;
    CCamera* m_pCamera = nullptr;
    CSkyBox* m_pSkyBox = nullptr;
    ISceneNode* m_pSkyBoxNode = nullptr;
    ISceneNode* m_pFirstNode = nullptr;
    ISceneNode* m_pLastNode = nullptr;
    int m_numNodes = 0;
};
