// Placeholder bodies of the scene graph.
#include "source/scene/scene.h"

#include "source/display/camera.h"
#include "source/object/playerobject.h"
#include "source/object/skybox.h"
#include "source/object/worldobject.h"

#include <algorithm>

ISceneNode::~ISceneNode() {
    Detach();
}

void ISceneNode::Detach() {
    if (m_pScene) m_pScene->Remove(*this);
}

void CScene::Add(ISceneNode& node, ISceneNode*) {
    if (node.m_pScene == this) return;
    node.Detach();
    node.m_pScene = this;
    m_nodes.push_back(&node);
}

void CScene::Remove(ISceneNode& node) {
    if (node.m_pScene != this) return;
    m_nodes.erase(std::remove(m_nodes.begin(), m_nodes.end(), &node), m_nodes.end());
    node.m_pScene = nullptr;
    for (CPlayerObject*& player : m_players) {
        if (player == &node) {
            player = nullptr;
            --m_numPlayers;
        }
    }
    if (m_pWorld == &node) m_pWorld = nullptr;
    if (m_pSkyBox == &node) m_pSkyBox = nullptr;
}

bool CScene::Contains(const ISceneNode& node) const {
    return node.m_pScene == this;
}

void CScene::AddPlayer(CPlayerObject* player) {
    if (!player) return;
    int index = player->m_playerIndex;
    if (index < 0 || index >= MAX_PLAYERS) return;
    Add(*player);
    if (!m_players[index]) ++m_numPlayers;
    m_players[index] = player;
}

void CScene::SetWorld(CWorldObject* world) {
    if (world) Add(*world);
    m_pWorld = world;
}

void CScene::SetCamera(CCamera* camera) {
    m_pCamera = camera;
}

void CScene::SetSkyBox(CSkyBox* skyBox) {
    if (skyBox) Add(*skyBox);
    m_pSkyBox = skyBox;
}

void CScene::Reset() {
    for (ISceneNode* node : m_nodes)
        node->m_pScene = nullptr;
    m_nodes.clear();
    for (CPlayerObject*& player : m_players)
        player = nullptr;
    m_numPlayers = 0;
    m_pWorld = nullptr;
    m_pCamera = nullptr;
    m_pSkyBox = nullptr;
}

CPlayerObject* CScene::GetPlayer(int index) const {
    return index >= 0 && index < MAX_PLAYERS ? m_players[index] : nullptr;
}

#include "source/scene/destructorqueue.h"

int CDestructorQueue::s_resetCount = 0;
