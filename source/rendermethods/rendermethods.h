#pragma once
// The game's render methods. Each is a static object in a file of its own that registers itself on
// the graphics library's method list (rendermethod.h); a static library only brings a file into a
// program when something refers to it, so `kRenderMethods` refers to every method, and the link
// of every program keeps the table (`render_methods_linked`, named to the linker in
// CMakeLists.txt). Add a new method to the table.

#include "lib/prism/rendermethod.h"

namespace RenderMethods {

extern Prism::RenderMethod* const kRenderMethods[];
extern const int kNumRenderMethods;

} // namespace RenderMethods
