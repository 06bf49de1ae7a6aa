/*
 * Hands out two folder names fixed when this file is compiled.
 */
#include "tests/support/test_paths.h"

namespace shooter_test {

const char* SourceDir() {
    return SHOOTER_SOURCE_DIR;
}

const char* BinaryDir() {
    return SHOOTER_BINARY_DIR;
}

} // namespace shooter_test
