#pragma once
// Where the library's own memory comes from: the default manager's pool, the manager object, the
// scratch buffers and the native side of loaded banks all go through the graphics library's
// allocation hooks (`PrismInternal::PrismMalloc`/`PrismFree`), so the game accounts for them there
// and every block lies below 4 GiB. Blocks are zeroed; a free passes the size allocated. Null is a
// refusal that every caller checks.

#include "platform/types.h"

namespace PrismAnim {

void* AnimMalloc(u32 size, const char* label);
void AnimFree(void* block, u32 size);

} // namespace PrismAnim
