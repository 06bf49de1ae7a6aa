// Placeholder bodies of the scene graph.
#include "source/scene/scene.h"

#include "source/object/playerobject.h"
#include "source/object/skybox.h"
#include "source/object/worldobject.h"

void CScene::Add(ISceneNode& node, ISceneNode*) {
    if (node.m_pScene == this) return;
    if (node.m_pScene) node.m_pScene->Remove(node);
    node.m_pScene = this;
    node.m_pPrevNode = m_pLastNode;
    node.m_pNextNode = nullptr;
    if (m_pLastNode)
        m_pLastNode->m_pNextNode = &node;
    else
        m_pFirstNode = &node;
    m_pLastNode = &node;
    ++m_numNodes;
}

void CScene::Unlink(ISceneNode& node) {
    if (node.m_pPrevNode)
        node.m_pPrevNode->m_pNextNode = node.m_pNextNode;
    else
        m_pFirstNode = node.m_pNextNode;
    if (node.m_pNextNode)
        node.m_pNextNode->m_pPrevNode = node.m_pPrevNode;
    else
        m_pLastNode = node.m_pPrevNode;
    node.m_pPrevNode = nullptr;
    node.m_pNextNode = nullptr;
    node.m_pScene = nullptr;
    --m_numNodes;
}

void CScene::Remove(ISceneNode& node) {
    if (node.m_pScene != this) return;
    Unlink(node);
    // Compared as nodes: a node that is being destroyed is no longer a player or world object.
    for (int i = 0; i < MAX_PLAYERS; ++i) {
        if (m_playerNodes[i] == &node) {
            m_players[i] = nullptr;
            m_playerNodes[i] = nullptr;
            --m_numPlayers;
        }
    }
    if (m_pWorldNode == &node) {
        m_pWorld = nullptr;
        m_pWorldNode = nullptr;
    }
    if (m_pSkyBoxNode == &node) {
        m_pSkyBox = nullptr;
        m_pSkyBoxNode = nullptr;
    }
}

void CScene::AddPlayer(CPlayerObject* player) {
    if (!player) return;
    int index = player->m_playerIndex;
    if (index < 0 || index >= MAX_PLAYERS) return;
    Add(*player);
    if (!m_players[index]) ++m_numPlayers;
    m_players[index] = player;
    m_playerNodes[index] = player;
}

void CScene::SetWorld(CWorldObject* world) {
    if (world == m_pWorld) return;
    if (m_pWorld) Remove(*m_pWorld);
    if (world) Add(*world);
    m_pWorld = world;
    m_pWorldNode = world;
}

void CScene::SetCamera(CCamera* camera) {
    m_pCamera = camera;
}

void CScene::SetSkyBox(CSkyBox* skyBox) {
    if (skyBox) Add(*skyBox);
    m_pSkyBox = skyBox;
    m_pSkyBoxNode = skyBox;
}

void CScene::Reset() {
    while (m_pFirstNode)
        Unlink(*m_pFirstNode);
    for (int i = 0; i < MAX_PLAYERS; ++i) {
        m_players[i] = nullptr;
        m_playerNodes[i] = nullptr;
    }
    m_numPlayers = 0;
    m_pWorld = nullptr;
    m_pWorldNode = nullptr;
    m_pCamera = nullptr;
    m_pSkyBox = nullptr;
    m_pSkyBoxNode = nullptr;
}

CPlayerObject* CScene::GetPlayer(int index) const {
    return index >= 0 && index < MAX_PLAYERS ? m_players[index] : nullptr;
}
