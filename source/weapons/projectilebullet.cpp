// The tracer renderer's class start (placeholder).
#include "source/weapons/projectilebullet.h"

CScreen* CProjectileBullet::s_pScreen = nullptr;
