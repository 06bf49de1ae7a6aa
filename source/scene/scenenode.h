#pragma once
// The scene node base (placeholder of the scene layer): what a node needs so that the scene can
// hold it and a caller can take it out of the scene's lists again. Main thread.

class CScene;

class ISceneNode {
public:
    ISceneNode() = default;
    // A copy is a node of its own: it is in no scene, and assigning keeps the target's place.
    ISceneNode(const ISceneNode&) {}
    ISceneNode& operator=(const ISceneNode&) { return *this; }
    virtual ~ISceneNode();
    // Takes the node out of the scene list it is on, if any.
    void Detach();
    CScene* Scene() const { return m_pScene; }

private:
    friend class CScene;
    CScene* m_pScene = nullptr;
};
