// The rasteriser tests' helpers (capture), shared with the rasteriser's own tests.
#include "tests/raster/raster_fixture.cpp"
