#pragma once
// Variables the game publishes to the render methods by name, through the graphics library's
// loader. Registering a name that already stands for the same address adds nothing, so a class
// start that runs twice leaves one entry; a registration the loader refuses is reported. Main
// thread.

// True when `name` stands for `address` afterwards.
bool RegisterRenderVariable(const char* name, void* address);
