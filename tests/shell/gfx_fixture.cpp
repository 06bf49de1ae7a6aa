// The 2-D drawing tests' fixture (the screen, the sprite and font classes, the graphics journal),
// shared with the drawing tests of the shell.
#include "tests/gfx/gfx_fixture.cpp"
