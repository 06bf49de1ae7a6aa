// The graphics-library test fixture (device, render context, journal, allocation ledger), shared
// with the library's own tests; the character meshes draw over it.
#include "tests/prism/prism_fixture.cpp"
