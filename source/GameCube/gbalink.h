#pragma once
// The handheld link's start-up and per-frame hooks, as the main program calls them.
//
// Placeholder until the link exists: no handheld is attached on the host, so nothing is probed or
// sent. `Init` runs once per program run (never on the front end), `Update` once per frame. Main
// thread.

namespace GBALink {
void Init();
void Update();
bool IsInitialised();
} // namespace GBALink
