#pragma once
// The arc of a co-op vehicle gun shared by two players: player 0 aims over the half [pi - H, H],
// player 1 over [-H, H - pi], H the gun's yaw limit (radians). With H = pi the halves meet at 0
// and at +-pi. Below pi / 2 a half would be empty: the yaw is then held at its middle (pi / 2 for
// player 0, -pi / 2 for player 1), where the halves meet at H = pi / 2. Pure; any thread.

namespace coop_gun {

void SharedArc(int playerIndex, float yawLimit, float& low, float& high);

} // namespace coop_gun
