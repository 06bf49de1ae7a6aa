// The heads-up display (placeholder).
#include "source/UserInterface/headsupdisplay.h"

int CHeadsUpDisplay::s_shutdowns = 0;

void UpdateXFilesText(float) {}
