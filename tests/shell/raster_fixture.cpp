// The rasteriser tests' helpers (capture), shared with the pop-up picture.
#include "tests/raster/raster_fixture.cpp"
