// The save pop-ups' background switch (placeholder).
#include "source/SaveGame/savegamepopupbackground.h"

bool CSaveGamePopup::s_bBackground = false;
