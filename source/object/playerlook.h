#pragma once
// The player's look controls, as far as other subsystems need them: the turn-rate multiplier that
// the profile's turn-rate setting (0-1) gives the look speed and the look stick's response curve.
// Any thread; no state.
//
// The player's own look (`CPlayerObject::AttemptUpdateFacing`, `RebuildViewMatrix`,
// `UpdateEyeHeightServo`, in playerlook.cpp) keeps heading and pitch as they are for now: the look
// stick, aim mode, leaning and recoil are not read yet.

// 0.5-2.5: x + 0.5 below 0.5, 1 + 3 (x - 0.5) from 0.5 on (so the default setting 0.5 gives 1).
float TurnRateToTurnRateMultiplier(float turnRate);
