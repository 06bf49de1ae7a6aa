#pragma once
// The frame an impact effect is placed with: up is the bullet's direction reflected about the
// surface normal; the other axes are built with the world x axis, or with the z axis when up lies
// within `parallel` (absolute cosine) of x. Position: the contact point.

#include "lib/system/vmath.h"

inline CMatrix MakeImpactFrame(const CVector3& direction, const CVector3& normal, const CVector3& point,
                               float parallel) {
    CVector3 up = direction - normal * (2.0f * normal.Dot(direction));
    up.Normalize();
    CVector3 right, front;
    if (up.x > parallel || up.x < -parallel) {
        right = up.Cross(CVector3(0.0f, 0.0f, 1.0f));
        right.Normalize();
        front = up.Cross(right);
        front.Normalize();
    } else {
        front = up.Cross(CVector3(1.0f, 0.0f, 0.0f));
        front.Normalize();
        right = front.Cross(up);
        right.Normalize();
    }
    CMatrix m;
    m.GetSlot(0);
    m.SetRight(right);
    m.SetFront(front);
    m.SetUp(up);
    m.SetPos(point);
    return m;
}
