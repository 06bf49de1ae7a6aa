// Fuzz target: a tagged patch from untrusted bytes goes through the checker; an accepted patch is
// decoded timbre by timbre and described for packet play, and every block the decoded headers
// point at is read whole. Nothing may be read outside the patch's buffer (an exactly sized copy).

#include "fuzz/fuzz_support.h"
#include "lib/audio/sndpatch.h"
#include "lib/audio/sndutil.h"
#include "platform/os/host.h"
#include "tools/patch/patch_writer.h"

#include <cstring>
#include <vector>

namespace fuzz_sound_patch {

alignas(16) u8 g_heap[0x10000];

u32 touch(const void* p, size_t n) {
    const u8* b = static_cast<const u8*>(p);
    u32 sum = 0;
    for (size_t i = 0; p && i < n; ++i)
        sum += b[i];
    return sum;
}

u32 touch_header(const SNDIPATCHHEADER& h) {
    u32 sum = 0;
    const int points = h.envcount > 1 ? h.envcount : 1;
    for (int i = 0; i < points; ++i)
        sum += u32(h.envelope[i].duration.get()) + u32(h.envelope[i].level.get());
    sum += touch(h.refa, SND_CURVEBYTES) + touch(h.refb, SND_CURVEBYTES);
    sum += touch(h.volmod, h.volmodlen) + touch(h.pitchmod, h.pitchmodlen);
    sum += touch(h.relocation, h.relocation ? 4 : 0);
    for (int i = 0; i < SND_MAXUSERDATA && i < h.userdatacount; ++i)
        sum += touch(h.userdata[i], size_t(h.userdatalen[i]));
    for (int i = 0; i < SND_MAXCHANNELS; ++i) {
        sum += touch(h.chanblock[i], h.chanblocklen[i]);
        sum += touch(h.chandataA[i], h.chandataA[i] ? SND_COEFBLOCKBYTES : 0);
        sum += touch(h.chandataB[i], h.chandataB[i] ? SND_LOOPCONTEXTBYTES : 0);
    }
    return sum;
}

} // namespace fuzz_sound_patch

SHOOTER_FUZZ_TARGET(sound_patch, data, size) {
    static bool once = [] {
        platform::set_report_sink([](const char*) {});
        return true;
    }();
    (void)once;
    std::vector<u8> bytes(data, data + size);
    u8* begin = bytes.data();
    if (SNDI_checkpatch(begin, begin + bytes.size(), "fuzz") != 0) return;
    if (std::memcmp(begin, "GSTR", 4) == 0) return; // the generic reader is not built yet

    volatile u32 sink = 0;
    void* cursor = begin + 4;
    for (int more = 1; more;) {
        SNDIPATCHHEADER h;
        more = SNDI_parsetimbre(&cursor, &h);
        sink = sink + touch_header(h);
    }

    SNDMEMI_init(g_heap, sizeof g_heap);
    SNDSAMPLEFORMAT f;
    SNDSAMPLEATTR a;
    SNDSAMPLEDESC d;
    unsigned char generic = 0;
    SNDI_patchtohdr(0x1000, reinterpret_cast<TAGGEDPATCH*>(begin), &f, &a, &d, &generic);
    for (int i = 0; i < SND_MAXCHANNELS; ++i)
        sink = sink + touch(a.chanblock[i], a.chanblock[i] ? size_t(a.chanblocklen[i]) : 0);
    SNDI_freeattrblocks(&a);
    SNDMEMI_restore();
}

SHOOTER_FUZZ_SEEDS(sound_patch, seeds) {
    for (const auto& h : tools::patch::hostile_patches())
        seeds.add(h.name, h.bytes);
}
