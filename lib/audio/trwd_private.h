#pragma once
// What the music library's map and engine files share and nobody else uses.
#include "lib/audio/trwd.h"

const TRWDGLUE& TRWDI_glue();
// The busy marker for an API call: true when it was idle and is now held.
bool TRWDI_take();
// Frees the marker and the current project.
void TRWDI_release();
bool TRWDI_matches(const TRWDPROJECT& p, u32 handle);
TRWDPROJECT* TRWDI_switchvoice(u32 key);
