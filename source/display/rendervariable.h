#pragma once
// Variables the game publishes to the render methods by name, through the graphics library's
// loader. Registering a name that already stands for the same address adds nothing, so a class
// start that runs twice leaves one entry; a registration the loader refuses is reported. Main
// thread.

// True when `name` stands for `address` afterwards. `size` is the bytes at `address`: what a model's
// counted reads through the variable may reach.
bool RegisterRenderVariable(const char* name, void* address, unsigned size);
