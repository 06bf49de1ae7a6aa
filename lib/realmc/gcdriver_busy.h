#pragma once
// The driver's repetition of card calls that answer busy (private to the driver's files).

#include "lib/realmc/gcdriver.h"
#include "lib/system/thread.h"

namespace Realmc::gcdriver_busy {

// Calls `call` until it answers something other than busy, sleeping 1 ms between tries when
// `sleep`; after BUSY_RETRIES busy answers the busy answer stands.
template <typename Call> s32 RetryBusy(Call call, bool sleep = true) {
    s32 r = call();
    for (int busy = 1; r == CARD_RESULT_BUSY && busy < GCDriver::BUSY_RETRIES; ++busy) {
        if (sleep) THREAD_yield(1);
        r = call();
    }
    return r;
}

// The same, with the console's result converted to the driver's.
template <typename Call> s32 CardCall(Call call, bool sleep = true) {
    return GCDriver::ConvertCardResult(RetryBusy(call, sleep));
}

} // namespace Realmc::gcdriver_busy
