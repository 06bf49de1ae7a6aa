#pragma once
// The registrations the graphics device makes at start-up (the library's texture-reference, model
// and primitive-state types, the global matrices, every render method's name) and the compartment
// class's, so that model objects written by the tools link in a test or benchmark as in the game.
// Once per program; main thread.

namespace tools::world {

// Starts the graphics library on a FIFO of its own, then registers the types.
void RegisterLikeTheDevice();
// The registrations alone, for a program that has started the graphics library itself.
void RegisterDeviceTypes();

} // namespace tools::world
