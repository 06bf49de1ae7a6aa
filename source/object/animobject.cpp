// Class starts of the animated objects and soldiers (placeholder).
#include "source/object/animobject.h"

CScreen* CAnimObject::s_pScreen = nullptr;
bool CSoldierObject::s_bClassReady = false;
