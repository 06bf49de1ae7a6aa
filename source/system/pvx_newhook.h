#pragma once
// A hook every global operator new calls with the size asked for, before it allocates: benchmarks
// and tests count the allocations of a stretch of code with it (null, the default: none). Any
// thread; the hook must not allocate.

#include <atomic>
#include <cstddef>

using PvxNewHook = void (*)(std::size_t size);
extern std::atomic<PvxNewHook> g_pvxNewHook;
