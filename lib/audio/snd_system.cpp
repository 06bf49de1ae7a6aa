// Snd::System and Snd::Memory: the configuration layer over the option block.
#include "lib/audio/sndsys.h"

namespace Snd {

// Most settings here go straight into the option block by reading it, changing a field and writing
// it back. The main heap and the output mode wait in these three globals instead, and System::Init
// turns the mode into a speaker count before it hands the heap to SNDSYSI_init. SetHeap for the
// main device and SetOutputMode therefore have to run before Init to have an effect on it.
void* pheap = nullptr;
int heapsize = 0;
OutputMode outputmode = OUTPUT_MONO;

namespace {

// Reads the option block, lets `change` edit it and writes it back.
template <typename F> void editOptions(F change) {
    SNDSYSOPTS opts;
    SNDSYS_getopts(&opts);
    change(opts.settings);
    SNDSYS_setopts(&opts);
}

} // namespace

namespace System {

int SetMaxBanks(int banks) {
    editOptions([&](SNDSYSSETTINGS& s) { s.maxbanks = static_cast<u16>(banks); });
    return 0;
}

int SetVoices(Device device, int voices) {
    if (device != DEVICE_MAIN && device != DEVICE_AUDIO) return SND_ERR_UNSUPPORTED;
    editOptions([&](SNDSYSSETTINGS& s) {
        if (device == DEVICE_MAIN)
            s.numswvoices = static_cast<u8>(voices);
        else
            s.numdspvoices = static_cast<u8>(voices);
    });
    return 0;
}

int CapOutputMode(OutputMode mode, bool* capable) {
    SNDSYSOPTS opts;
    SNDSYS_getopts(&opts);
    bool ok = false;
    if (mode == OUTPUT_MONO || mode == OUTPUT_SURROUND)
        ok = true;
    else if (mode == OUTPUT_STEREO)
        ok = opts.caps.maxspeakers > 1;
    // A null `capable` is accepted. The return value is 0 even for a mode that is not possible, so
    // the flag is the answer.
    if (capable) *capable = ok;
    return 0;
}

int SetOutputMode(OutputMode mode) {
    bool capable = false;
    CapOutputMode(mode, &capable);
    if (!capable) return SND_ERR_UNSUPPORTED;
    outputmode = mode;
    return 0;
}

int SetSndLoadsIopModules(bool) {
    return SND_ERR_UNSUPPORTED;
}

// The argument is ignored. A mode outside the three cases leaves the speaker count as the option
// block had it.
int Init(int) {
    editOptions([](SNDSYSSETTINGS& s) {
        switch (outputmode) {
        case OUTPUT_MONO: s.numspeakers = 1; break;
        case OUTPUT_STEREO: s.numspeakers = 2; break;
        case OUTPUT_SURROUND: s.numspeakers = 4; break;
        default: break;
        }
    });
    SNDSYSI_init(pheap, heapsize);
    return 0;
}

int Restore() {
    SNDSYS_restore();
    // heapsize and outputmode keep their values, so the next Init passes a null heap unless
    // SetHeap runs again first.
    pheap = nullptr;
    return 0;
}

int VectorToReal() {
    SNDSYS_vectortoreal();
    return 0;
}

} // namespace System

namespace Memory {

// The main heap is only remembered until Init, while the audio range goes into the option block at
// once, with its address cut to 32 bits.
int SetHeap(Device device, void* heap, int size) {
    if (device == DEVICE_MAIN) {
        pheap = heap;
        heapsize = size;
        return 0;
    }
    if (device == DEVICE_AUDIO) {
        editOptions([&](SNDSYSSETTINGS& s) {
            s.aramstart = static_cast<u32>(reinterpret_cast<uintptr_t>(heap));
            s.aramsize = size;
        });
        return 0;
    }
    return SND_ERR_UNSUPPORTED;
}

int SetHeapFastRam(void*, int) {
    return SND_ERR_UNSUPPORTED;
}

} // namespace Memory

} // namespace Snd
