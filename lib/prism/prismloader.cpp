// The model loader cache (placeholder).
#include "lib/prism/prismloader.h"

int Norv::PrismLoader::s_shutdownCount = 0;
