// The generic-patch reader ("GSTR" patches; placeholder until the bank reader is built): the
// records keep their defaults and the patch is reported, not read.
#include "lib/audio/sndpatch.h"

#include "platform/os/os.h"

#include <cstring>

int SNDI_patchtohdrgen(uintptr_t, GENTAGGEDPATCH*, SNDSAMPLEFORMAT* format, SNDSAMPLEATTR* attr,
                       SNDSAMPLEDESC* desc) {
    std::memset(static_cast<void*>(format), 0, sizeof *format);
    std::memset(static_cast<void*>(desc), 0, sizeof *desc);
    SND_attrsetdef(attr);
    format->samplerate = 48000;
    format->channels = 1;
    format->codec = 10;
    OSReport("SNDI_patchtohdrgen: generic patches are not read yet\n");
    return SND_ERR_UNSUPPORTED;
}
