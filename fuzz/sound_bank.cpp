// Fuzz target: a sound bank from untrusted bytes. The first byte chooses the path: a bank added
// from memory (the check, its sample data into audio memory, its DSP timbres placed, the patch
// information of every patch, its removal), or a header read by the loader (the check of the
// header alone, then every patch described). Nothing may be read outside the image (placed at the
// end of a poisoned buffer), and the library must be left with no bank held.

#include "fuzz/fuzz_console.h"
#include "fuzz/fuzz_prism.h"
#include "fuzz/fuzz_support.h"
#include "lib/audio/snd.h"
#include "lib/audio/sndbank.h"
#include "lib/audio/sndsys.h"
#include "platform/os/host.h"
#include "tools/soundbank/soundbank_writer.h"

#include <cstdlib>
#include <vector>

namespace fuzz_sound_bank {

alignas(32) u8 g_bankFuzzHeap[0x28c00];

void bankFuzzNoLock() {}

void bankFuzzStart() {
    static const bool started = [] {
        platform::set_report_sink([](const char*) {});
        Snd::gMutexLockFn = bankFuzzNoLock; // one thread
        Snd::gMutexUnlockFn = bankFuzzNoLock;
        Snd::System::SetMaxBanks(8);
        Snd::System::SetVoices(Snd::DEVICE_MAIN, 12);
        Snd::Memory::SetHeap(Snd::DEVICE_MAIN, g_bankFuzzHeap, sizeof g_bankFuzzHeap);
        Snd::System::Init(0);
        return SNDSYS_inited() != 0;
    }();
    if (!started) std::abort();
}

u32 bankFuzzTouch(const SNDSAMPLEATTR& a) {
    u32 sum = 0;
    for (int i = 0; i < 4; i++)
        for (s32 k = 0; a.userdata[i] && k < a.userdatalen[i]; k++)
            sum += static_cast<const u8*>(a.userdata[i])[k];
    return sum;
}

void bankFuzzOne(const uint8_t* data, size_t size);

} // namespace fuzz_sound_bank

// Added banks wait for their transfers into audio memory, which complete on a console thread.
SHOOTER_FUZZ_TARGET(sound_bank, data, size) {
    fuzz::on_console([&] { bankFuzzOne(data, size); });
}

namespace fuzz_sound_bank {

void bankFuzzOne(const uint8_t* data, size_t size) {
    bankFuzzStart();
    if (size < 1 || size > (1u << 17)) return;
    const bool headerOnly = data[0] & 1;
    fuzz::PlacedInput<(1u << 17) + 64> image(data + 1, size - 1);
    volatile u32 sink = 0;
    if (headerOnly) {
        if (SNDBANKI_checkbank(image.data(), u32(image.size()), "fuzz", true) != 0) return;
        auto* bank = reinterpret_cast<BANKVER5*>(image.data());
        for (u32 i = 0; i < SNDBANKI_info(bank).patches; i++) {
            auto* patch = static_cast<TAGGEDPATCH*>(SNDBANKI_getppatch(bank, int(i)));
            if (!patch) continue;
            SNDSAMPLEFORMAT f;
            SNDSAMPLEATTR a;
            SNDSAMPLEDESC d;
            unsigned char generic = 0;
            SNDI_patchtohdr(reinterpret_cast<uintptr_t>(bank), patch, &f, &a, &d, &generic);
            sink = sink + bankFuzzTouch(a);
            SNDI_freeattrblocks(&a);
        }
        return;
    }
    int handle = -1;
    const int r = SNDbankadd(&handle, reinterpret_cast<BANKVER5*>(image.data()), u32(image.size()));
    if (r < 0) return;
    const u32 patches = SNDBANKI_info(image.data()).patches;
    for (u32 i = 0; i < patches; i++) {
        SNDSAMPLEFORMAT f;
        SNDSAMPLEATTR a;
        SNDSAMPLEDESC d;
        if (SNDBANK_patchinfo(handle, int(i), &f, &a, &d) == 0)
            sink = sink + f.samplerate + u32(d.samplecount);
    }
    if (SNDbankremove(handle) != 0 || SNDBANKI_valid(handle) != SND_ERR_BADHANDLE) std::abort();
}

} // namespace fuzz_sound_bank

SHOOTER_FUZZ_SEEDS(sound_bank, seeds) {
    for (const tools::soundbank::Hostile& h : tools::soundbank::hostile_banks()) {
        for (u8 mode : {0, 1}) {
            std::vector<u8> seed = {mode};
            seed.insert(seed.end(), h.bytes.begin(), h.bytes.end());
            seeds.add(std::string(mode ? "header_" : "added_") + h.name, seed);
        }
    }
}
