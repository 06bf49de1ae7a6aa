#pragma once
// What an AI object's perception answers until sight, vision searches and collision probes come with
// the AI's perception (the operations are `CAIObject`'s, with their placeholder bodies in
// aiperception.cpp): each search and test answers what a test set here, records how it was asked,
// and finds nothing by default; the computed status values read 0. Main thread only.

#include "lib/system/vmath.h"

#include <vector>

class CAITarget;

struct SAIPerceptionAnswers {
    // What the searches find: none by default.
    const CAITarget* fieldOfViewList = nullptr;
    const CAITarget* lineOfSightList = nullptr;
    const CAITarget* corpse = nullptr;
    const CAITarget* fieldOfViewObject = nullptr;
    const CAITarget* lineOfSightObject = nullptr;
    bool inLineOfSight = false;
    bool inFieldOfView = false; // without a scene node
    bool occluded = false;      // with a scene node
    bool reachable = false;
    // The collision probe per direction (-1 free) and whether the point there is on the path mesh.
    float collisionAnswers[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    bool onMeshAnswers[8] = {true, true, true, true, true, true, true, true};

    // How they were asked.
    struct SCalls {
        int fieldOfViewList = 0;
        int lineOfSightList = 0;
        int corpse = 0;
        int fieldOfViewObject = 0;
        int lineOfSightObject = 0;
        int inLineOfSight = 0;
        float lastRange = 0.0f;
        int inFieldOfView = 0;
        float lastHalfAngle = 0.0f;
        CVector3 lastPosition{0.0f, 0.0f, 0.0f}; // of the field-of-view and reachability queries
        int reachable = 0;
    } calls;
    struct SProbe {
        int direction;
        float distance;
        int style; // -1 for a path-mesh query
    };
    std::vector<SProbe> probes;
};
