// The turn-rate multiplier of the player's look controls.
#include "source/object/playerlook.h"

float TurnRateToTurnRateMultiplier(float turnRate) {
    if (turnRate < 0.5f) return turnRate + 0.5f;
    return 1.0f + 3.0f * (turnRate - 0.5f);
}
