// The rasteriser tests' helpers (capture, golden images), shared with the rasteriser's own tests.
#include "tests/raster/raster_fixture.cpp"
