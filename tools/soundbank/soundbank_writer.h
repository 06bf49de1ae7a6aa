#pragma once
// Writes sound banks (format in lib/audio/sndbank.h) for tests, fuzz seeds and the sample disc:
// the fixed header, the patch offsets, the software voices' sample data (it stays in main memory
// with the header), the patches, then the DSP voices' sample data (it goes to audio memory).
//
// Software data offsets are image offsets (the timbre's data is the image + its offset). DSP data
// offsets are file offsets too: the bank places every DSP timbre relative to the first one it
// resolves, whose data must start the sample data, so patches are made once the header's size is
// known (a patch maker gets the file offset of the sample data) and the first patch's DSP data
// goes first. Everything is on 32-byte boundaries. `sample_bank` is the bank the sample disc's levels get; `hostile_banks`
// derives the malformed variants the bank check must refuse.

#include "tools/patch/patch_writer.h"

#include <functional>
#include <string>
#include <vector>

namespace tools::soundbank {

class Bank {
public:
    explicit Bank(int patchCount);

    // Software sample data: its offset in the image.
    s32 software_data(const std::vector<u8>& bytes);
    // DSP sample data: its offset from the start of the sample data.
    s32 dsp_data(const std::vector<u8>& bytes);
    // Patch `index` (a patch left unset has offset 0: no patch); a maker is called with the file
    // offset of the sample data (its bytes' size must not depend on it).
    void set_patch(int index, const std::vector<u8>& bytes);
    void set_patch(int index, std::function<std::vector<u8>(s32 sampleData)> make);

    // The image; `dataOffset` is written into bytes 16-19 and leaves that many bytes between the
    // header and the sample data.
    std::vector<u8> bytes(u32 dataOffset = 0) const;
    u32 header_size() const;

private:
    int m_patchCount;
    std::vector<u8> m_software; // after the offset table
    std::vector<u8> m_dsp;
    std::vector<std::function<std::vector<u8>(s32)>> m_patches;
};

// Timbres the sample bank is made of (also for tests): a 16-bit PCM or DSP ADPCM timbre on DSP
// voices, and Qz-XA and QUILL timbres on software voices, each at its data offset.
void dsp_pcm_timbre(patch::Timbre& t, s32 offset, s32 frames, u16 rate = 32000);
void dsp_adpcm_timbre(patch::Timbre& t, s32 offset, s32 frames, const std::vector<u8>& coefBlock,
                      s32 loopStart = -1, s32 loopEnd = -1, const std::vector<u8>& loopContext = {});
void software_timbre(patch::Timbre& t, u8 codec, s32 offset, s32 frames, u8 revision, u16 rate = 32000);

// The bank of the sample disc's levels, named by `name` (its sounds differ with the name): five
// patches: a PCM DSP one-shot, a looping ADPCM DSP sound, a Qz-XA and a QUILL sound on software
// voices, and a patch of two timbres (PCM and ADPCM) played together.
std::vector<u8> sample_bank(const std::string& name);
// The sample bank with four event sounds after its five patches, each peaking at -6 dBFS: 5 a 60 ms
// noise burst (DSP ADPCM), 6 and 7 40 ms noise bursts, 8 a 20 ms 2 kHz tone (16-bit PCM); then 9, a
// vehicle's engine idle: a quiet 110 Hz hum (DSP ADPCM) that loops whole.
std::vector<u8> sample_bank_with_events(const std::string& name);
// A bank of `count` patches, each the same 10 ms tone: the bank behind ubr::event_table.
std::vector<u8> event_bank(int count);

struct Hostile {
    std::string name;
    std::vector<u8> bytes;
    std::string why;
};
// A good bank first ("good"), then every malformed variant.
std::vector<Hostile> hostile_banks();

} // namespace tools::soundbank
