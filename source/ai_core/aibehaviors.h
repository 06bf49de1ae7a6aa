#pragma once
// The behaviours a soldier's AI object owns, as the rest of the game reaches them: the weapon
// behaviours (weaponbehaviors.h), the scripted behaviour (scriptedbehavior.h), the mounted-gun
// behaviour (mmgbehavior.h), the buddy behaviours (buddybehaviors.h) and the cover-point behaviour
// (coverpointbehavior.h).

#include "source/ai_core/aibehavior.h"
#include "source/ai_core/buddybehaviors.h"
#include "source/ai_core/coverpointbehavior.h"
#include "source/ai_core/mmgbehavior.h"
#include "source/ai_core/navpoints.h"
#include "source/ai_core/scriptedbehavior.h"
#include "source/ai_core/weaponbehaviors.h"
