#pragma once
// The checked byte access lives in the host layer (platform/bytes.h), where device code uses it
// too; this name stays for the code that includes it from here.

#include "platform/bytes.h"
