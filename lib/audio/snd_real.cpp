// Glue to the system library: the per-frame task, the exit function and the abort-message hook.
#include "lib/audio/snddrv.h"
#include "lib/audio/sndbank.h"
#include "lib/audio/sndmix.h"
#include "lib/audio/sndstrm.h"
#include "lib/audio/sndpktplay.h"
#include "lib/audio/sndplatform.h"
#include "lib/audio/sndplatform_host.h"
#include "lib/audio/sndsys.h"
#include "lib/audio/sndutil.h"
#include "lib/audio/sndvoice.h"

#include "lib/system/real.h"
#include "lib/system/synctask.h"

#include <algorithm>

namespace {

bool s_taskRegistered = false;

} // namespace

int SNDREAL_systemtask(int, int) {
    SNDSYS_service();
    return 0;
}

void SNDREAL_abortmsg(char*) {}

void SNDREAL_exithandler() {
    Snd::System::Restore();
}

int SNDSYS_vectortoreal() {
    // The hook goes into the applied copy too: after start-up the platform puts that copy back.
    sndgs.opts.settings.abortmsg = SNDREAL_abortmsg;
    sndgs.applied.abortmsg = SNDREAL_abortmsg;
    if (!s_taskRegistered) {
        SYNCTASK_add(SNDREAL_systemtask, 0, 1);
        s_taskRegistered = true;
    }
    REAL_addexit(SNDREAL_exithandler);
    return 0;
}

void SNDSYSI_hostreset() {
    SNDDRV_hostreset(); // the driver thread ends first: it reads the state cleared below
    MIX_hostreset();
    SNDBANKI_hostreset();
    SNDSTRMI_hostreset();
    sndgs = SNDGLOBALS{};
    s_taskRegistered = false;
    std::fill(std::begin(SNDIrandseed), std::end(SNDIrandseed), 0u);
    sndvoicecounter = 0;
    std::fill(std::begin(sndvoicereserved), std::end(sndvoicereserved), static_cast<s16>(0));
    sndaram = SNDARAMSTATE{};
    sndgroupkey = 0;
    sndpps = SNDPPS{};
    sndspkrtable = nullptr;
    SNDMEMI_restore();
    Snd::pheap = nullptr;
    Snd::heapsize = 0;
    Snd::outputmode = Snd::OUTPUT_MONO;
    Snd::gMutexLockFn = Snd::DefaultMutexLockFn;
    Snd::gMutexUnlockFn = Snd::DefaultMutexUnlockFn;
    Snd::CODASetNew(nullptr);
    Snd::CODASetDelete(nullptr);
}
