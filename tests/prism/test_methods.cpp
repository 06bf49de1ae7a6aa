// The test render methods of this program.
#include "tests/prism/test_methods_impl.h"
