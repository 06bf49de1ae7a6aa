// The sound-bank writer, the sample bank and the hostile variants.
#include "tools/soundbank/soundbank_writer.h"

#include "tools/adpcm/adpcm_encoder.h"
#include "tools/pcm/pcm_generator.h"
#include "tools/quill/quill_writer.h"
#include "tools/xa/xa_encoder.h"

#include <map>
#include <mutex>
#include <utility>

namespace tools::soundbank {
namespace {

// Builds a sound bank as one big-endian image: fixed header, patch offset table, software sample
// data, patches, then DSP sample data. Callers first add sample data to a Bank, keep the returned
// offsets, and set patches that refer to them. Software offsets are final at once, but DSP offsets
// stay relative until bytes() knows the header size and calls each patch maker with the base to
// add. The sample banks are built through a cache keyed by name and kind. The hostile variants are
// mostly a good image with a few bytes overwritten, plus two banks built around one bad patch.
void bankPut32(std::vector<u8>& out, size_t at, u32 v) {
    out[at] = u8(v >> 24);
    out[at + 1] = u8(v >> 16);
    out[at + 2] = u8(v >> 8);
    out[at + 3] = u8(v);
}

// Pads with zeros to the next multiple of 32: 33 bytes grow to 64, while 32 stay 32.
void bankAlign32(std::vector<u8>& v) {
    v.resize((v.size() + 31) & ~size_t(31), 0);
}

// Twenty fixed bytes and one 4-byte offset per patch, rounded up to 32. Five patches need 40 bytes
// and ten need 60, so both tables end at 64.
u32 bankTableEnd(int patches) {
    return (20 + 4 * u32(patches) + 31) & ~31u;
}

// FNV-1a hash of the name, so a name gives the same sounds in every run. The u8 cast keeps
// characters above 0x7F from being sign-extended into the hash.
u32 bankSeed(const std::string& name) {
    u32 h = 2166136261u;
    for (char c : name)
        h = (h ^ u8(c)) * 16777619u;
    return h;
}

} // namespace

Bank::Bank(int patchCount) : m_patchCount(patchCount), m_patches(size_t(patchCount)) {}

s32 Bank::software_data(const std::vector<u8>& bytes) {
    // The patch count is fixed at construction, so the table's end is already known and this
    // offset never moves. m_software is padded after each insert, which keeps every returned
    // offset on a 32-byte boundary.
    const s32 at = s32(bankTableEnd(m_patchCount) + m_software.size());
    m_software.insert(m_software.end(), bytes.begin(), bytes.end());
    bankAlign32(m_software);
    return at;
}

s32 Bank::dsp_data(const std::vector<u8>& bytes) {
    // Counted from the start of the DSP data, not of the image: a patch maker must add its base to
    // it. The first block added gets 0.
    const s32 at = s32(m_dsp.size());
    m_dsp.insert(m_dsp.end(), bytes.begin(), bytes.end());
    bankAlign32(m_dsp);
    return at;
}

void Bank::set_patch(int index, const std::vector<u8>& bytes) {
    // Wraps finished bytes in a maker that ignores the base. This suits patches that hold only
    // software offsets; a patch with DSP data needs the other overload.
    m_patches[size_t(index)] = [bytes](s32) { return bytes; };
}

void Bank::set_patch(int index, std::function<std::vector<u8>(s32)> make) {
    // The index must lie in 0 to patchCount - 1. Setting an index again replaces its earlier
    // maker.
    m_patches[size_t(index)] = std::move(make);
}

// Finds the size by a trial run: each maker is called with base 0 and only the length of its
// result counts. The rounding must match that of bytes(), or the base handed to the makers would
// not be where the DSP data lands.
u32 Bank::header_size() const {
    size_t size = bankTableEnd(m_patchCount) + m_software.size();
    for (const auto& make : m_patches)
        if (make) size = (size + make(0).size() + 31) & ~size_t(31);
    return u32(size);
}

std::vector<u8> Bank::bytes(u32 dataOffset) const {
    // The makers need this position before any patch has been written, so it comes from the trial
    // run in header_size() plus the gap the caller asked for.
    const s32 sampleData = s32(header_size() + dataOffset);
    std::vector<u8> out(bankTableEnd(m_patchCount), 0);
    out[6] = u8(m_patchCount >> 8);
    out[7] = u8(m_patchCount);
    out.insert(out.end(), m_software.begin(), m_software.end());
    for (int i = 0; i < m_patchCount; i++) {
        // The table was zero-filled, so skipping an unset patch leaves its offset at 0.
        if (!m_patches[size_t(i)]) continue;
        const std::vector<u8> p = m_patches[size_t(i)](sampleData);
        const size_t word = 20 + 4 * size_t(i);
        // The offset is relative to its own table word, not to the image. With five patches and no
        // software data, patch 0 starts at 64 and its word is at 20, so 44 is stored. out.size()
        // must be read before the patch is appended.
        bankPut32(out, word, u32(out.size() - word));
        out.insert(out.end(), p.begin(), p.end());
        bankAlign32(out);
    }
    // Taken after the last patch's padding and before the gap, so it equals header_size().
    const u32 header = u32(out.size());
    bankPut32(out, 8, header);
    bankPut32(out, 12, u32(m_dsp.size()));
    bankPut32(out, 16, dataOffset);
    out.resize(out.size() + dataOffset, 0);
    out.insert(out.end(), m_dsp.begin(), m_dsp.end());
    return out;
}

void dsp_pcm_timbre(patch::Timbre& t, s32 offset, s32 frames, u16 rate) {
    // Codec 7 is the one pcm_request in the stream writer also uses for 16-bit samples. The two -1
    // values stand for no loop.
    patch::add_sample(t, {7, rate, frames, 1, offset, 0, -1, -1, 0x200});
}

void dsp_adpcm_timbre(patch::Timbre& t, s32 offset, s32 frames, const std::vector<u8>& coefBlock, s32 loopStart,
                      s32 loopEnd, const std::vector<u8>& loopContext) {
    patch::add_sample(t, {0x12, 32000, frames, 1, offset, 0, loopStart, loopEnd, 0x200});
    t.data(143, coefBlock);
    // The loop context is the decoder state at the loop start, which DSP ADPCM needs to jump back
    // without a click. A one-shot (loopStart -1) gets none, even if the caller passes one.
    if (loopStart >= 0 && !loopContext.empty()) t.data(141, loopContext);
}

void software_timbre(patch::Timbre& t, u8 codec, s32 offset, s32 frames, u8 revision, u16 rate) {
    // The flag 0x004 selects software voices, where the DSP timbres pass 0x200. The offset is an
    // image offset and is stored without a base.
    patch::add_sample(t, {codec, rate, frames, 1, offset, 0, -1, -1, 0x004});
    t.value(37, revision);
}

namespace {

// About -40 dBFS, some 34 dB below the event sounds' amplitude of 0.5.
constexpr double kEngineIdleAmplitude = 0.0098;

std::vector<u8> sampleBankOf(const std::string& name, bool events) {
    const u32 seed = bankSeed(name);
    // Gives a base pitch from 220 to 619 Hz, depending on the name.
    const double pitch = 220.0 + double(seed % 400);
    // The count has to be right from the start, because the software offsets handed out below
    // depend on the table's size.
    Bank bank(events ? 10 : 5);

    // 0: a PCM one-shot on a DSP voice.
    const std::vector<s16> blip = pcm::sweep(3200, pitch, pitch * 2, 32000, 0.5);
    // This must stay the first dsp_data call: patch 0 is the first DSP timbre resolved, and its
    // data has to open the sample data. Its 3200 samples take 6400 bytes, already a multiple of
    // 32, so the next block starts at 6400.
    const s32 pcmAt = bank.dsp_data(pcm::big_endian(blip));
    // 1: a looping ADPCM sound on a DSP voice.
    const std::vector<s16> hum = pcm::sine(8000, pitch / 2, 32000, 0.4);
    // The loop start given to the encoder must be the one patch 1 passes, as the saved loop
    // context belongs to that sample.
    const adpcm::Encoded humAdpcm = adpcm::encode(hum, 2000);
    const s32 adpcmAt = bank.dsp_data(humAdpcm.data);
    // 2: a Qz-XA sound and 3: a QUILL sound on software voices.
    const tools::xa::Encoded chirp = tools::xa::encode(pcm::sweep(28 * 200, pitch * 3, pitch, 32000, 0.5));
    const s32 xaAt = bank.software_data(chirp.data);
    const std::vector<u8> speech = quill::write(quill::random_stream(seed, 10, 1, false));
    const s32 qlAt = bank.software_data(speech);

    auto coefs = [](const adpcm::Encoded& e) { return patch::coef_block(e.coefs, e.initialPredScale); };
    auto loopContext = [](const adpcm::Encoded& e) {
        return patch::loop_context(e.loop.predScale, e.loop.y1, e.loop.y2);
    };
    bank.set_patch(0, [=](s32 base) {
        patch::Patch p;
        dsp_pcm_timbre(p.timbre(), base + pcmAt, s32(blip.size()));
        return p.bytes();
    });
    // The loop end is the last frame played, not one past it: 8000 samples loop from 2000 to 7999.
    bank.set_patch(1, [=](s32 base) {
        patch::Patch p;
        dsp_adpcm_timbre(p.timbre(), base + adpcmAt, s32(hum.size()), coefs(humAdpcm), 2000, s32(hum.size()) - 1,
                         loopContext(humAdpcm));
        return p.bytes();
    });
    {
        // Built at once instead of through a maker, since xaAt is already an image offset.
        patch::Patch p;
        software_timbre(p.timbre(), 10, xaAt, s32(chirp.sampleCount), 3);
        bank.set_patch(2, p.bytes());
    }
    {
        patch::Patch p;
        // The frame count is 4320, or 0.27 s at 16000 Hz. Its factor 10 repeats the count passed
        // to quill::random_stream above, so the two must change together.
        software_timbre(p.timbre(), 22, qlAt, 10 * 432, 3, 16000);
        bank.set_patch(3, p.bytes());
    }
    // Reuses the data of patches 0 and 1, so the bank does not grow by new samples. The ADPCM
    // timbre plays the first 4000 frames of the hum and, with the default loop arguments, does not
    // loop.
    bank.set_patch(4, [=](s32 base) {
        patch::Patch p;
        dsp_pcm_timbre(p.timbre(), base + pcmAt, s32(blip.size()));
        dsp_adpcm_timbre(p.timbre(), base + adpcmAt, 4000, coefs(humAdpcm));
        return p.bytes();
    });
    if (events) {
        // 5: a 60 ms noise burst on DSP ADPCM; 6 and 7: 40 ms bursts; 8: a 20 ms 2 kHz tone. All
        // peak at -6 dBFS.
        const std::vector<s16> step = pcm::noise(1920, seed + 1, 0.5);
        const adpcm::Encoded stepAdpcm = adpcm::encode(step.data(), u32(step.size()));
        const s32 stepAt = bank.dsp_data(stepAdpcm.data);
        const std::vector<s16> slow = pcm::noise(1280, seed + 2, 0.5);
        const s32 slowAt = bank.dsp_data(pcm::big_endian(slow));
        const std::vector<s16> shot = pcm::noise(1280, seed + 3, 0.5);
        const s32 shotAt = bank.dsp_data(pcm::big_endian(shot));
        const std::vector<s16> key = pcm::sine(640, 2000.0, 32000, 0.5);
        const s32 keyAt = bank.dsp_data(pcm::big_endian(key));
        // Captures must be by value here: step and the sounds after it go out of scope before
        // bank.bytes() runs the makers.
        bank.set_patch(5, [=](s32 base) {
            patch::Patch p;
            dsp_adpcm_timbre(p.timbre(), base + stepAt, s32(step.size()), coefs(stepAdpcm));
            return p.bytes();
        });
        const std::pair<s32, s32> pcmPatches[3] = {{slowAt, s32(slow.size())}, {shotAt, s32(shot.size())},
                                                   {keyAt, s32(key.size())}};
        // Fills patches 6, 7 and 8. Each maker holds its own copy of i and of the array, so it
        // still finds its own entry after the loop has ended.
        for (int i = 0; i < 3; i++)
            bank.set_patch(6 + i, [=](s32 base) {
                patch::Patch p;
                dsp_pcm_timbre(p.timbre(), base + pcmPatches[i].first, pcmPatches[i].second);
                return p.bytes();
            });
        // 9: an engine's idle, a 110 Hz hum looping whole (one second holds 110 periods, so the
        // loop has no seam), quiet enough to sit under the room's ambience.
        const std::vector<s16> idle = pcm::sine(32000, 110.0, 32000, kEngineIdleAmplitude);
        const adpcm::Encoded idleAdpcm = adpcm::encode(idle, 0);
        const s32 idleAt = bank.dsp_data(idleAdpcm.data);
        bank.set_patch(9, [=](s32 base) {
            patch::Patch p;
            dsp_adpcm_timbre(p.timbre(), base + idleAt, s32(idle.size()), coefs(idleAdpcm), 0, s32(idle.size()) - 1,
                             loopContext(idleAdpcm));
            return p.bytes();
        });
    }
    return bank.bytes();
}

// A bank depends only on its name and kind, and encoding its sounds is most of the time it takes to
// write a sample disc: a program that writes several discs (the tests that damage one file per disc)
// encodes each bank once.
std::vector<u8> sampleBankMadeOnce(const std::string& name, bool events) {
    static std::mutex made;
    static std::map<std::pair<std::string, bool>, std::vector<u8>> banks;
    // Held while the bank is encoded too, so two threads asking for the same bank cannot both do
    // the work. Callers get a copy and may change it without touching the cached one.
    const std::lock_guard<std::mutex> hold(made);
    const std::pair<std::string, bool> key(name, events);
    const auto found = banks.find(key);
    if (found != banks.end()) return found->second;
    return banks.emplace(key, sampleBankOf(name, events)).first->second;
}

} // namespace

std::vector<u8> sample_bank(const std::string& name) {
    return sampleBankMadeOnce(name, false);
}

std::vector<u8> sample_bank_with_events(const std::string& name) {
    return sampleBankMadeOnce(name, true);
}

std::vector<u8> event_bank(int count) {
    Bank bank(count);
    const std::vector<s16> blip = pcm::sine(320, 1000.0, 32000, 0.5);
    const s32 at = bank.dsp_data(pcm::big_endian(blip));
    // The patches share one block of sample data, so a larger count adds patches but no samples.
    for (int i = 0; i < count; i++)
        bank.set_patch(i, [=](s32 base) {
            patch::Patch p;
            dsp_pcm_timbre(p.timbre(), base + at, s32(blip.size()));
            return p.bytes();
        });
    return bank.bytes();
}

std::vector<Hostile> hostile_banks() {
    std::vector<Hostile> out;
    const std::vector<u8> good = sample_bank("hostile");
    out.push_back({"good", good, ""});
    // Each variant starts from a fresh copy of the good bank, so the changes do not add up.
    auto with = [&](const char* name, const char* why, auto change) {
        std::vector<u8> b = good;
        change(b);
        out.push_back({name, b, why});
    };
    // Reads the header size back from bytes 8-11, letting the variants below be placed relative to
    // the real limit.
    auto header = [&](const std::vector<u8>& b) { return u32(b[8]) << 24 | u32(b[9]) << 16 | u32(b[10]) << 8 | b[11]; };
    with("short", "shorter than the fixed header", [](std::vector<u8>& b) { b.resize(12); });
    // 24 bytes cover the fixed part and one offset, while the five patches need 40.
    with("header-too-small", "the header size leaves no room for the offsets",
         [](std::vector<u8>& b) { bankPut32(b, 8, 24); });
    with("header-past-end", "the header size runs past the image",
         [&](std::vector<u8>& b) { bankPut32(b, 8, u32(b.size()) + 1); });
    // With a data offset of 0 the sample data ends exactly at the image's end, so the remaining
    // size plus 1 overshoots by a single byte.
    with("data-past-end", "the sample data runs past the image", [&](std::vector<u8>& b) {
        bankPut32(b, 12, u32(b.size()) - header(b) + 1);
    });
    // The data already reaches the image's end, so moving it by 64 bytes is enough.
    with("data-offset-past-end", "the data offset pushes the data past the image",
         [&](std::vector<u8>& b) { bankPut32(b, 16, 64); });
    // Offsets count from their own word, so patch 0 (word at 20) lands 20 bytes past the header's
    // end.
    with("patch-outside", "a patch offset past the header", [&](std::vector<u8>& b) { bankPut32(b, 20, header(b)); });
    // As a 32-bit sum the value acts as -16: patch 1's word at 24 then leads back to byte 8, ahead
    // of all patches.
    with("patch-in-table", "a patch offset into the offset table", [](std::vector<u8>& b) { bankPut32(b, 24, 0xFFFFFFF0u); });
    with("many-patches", "a patch count whose offsets run past the header",
         [](std::vector<u8>& b) {
             // Makes the count 32767, whose offsets alone would need a header of 131088 bytes.
             b[6] = 0x7F;
             b[7] = 0xFF;
         });
    {
        // A patch the patch checker refuses: its envelope reference points past the bank.
        Bank bank(1);
        // 32 bytes hold exactly the 16 frames the timbre asks for, which leaves the reference
        // 0x100000 bytes away as the reason to refuse the patch.
        bank.dsp_data(std::vector<u8>(32));
        bank.set_patch(0, [](s32 base) {
            patch::Patch p;
            dsp_pcm_timbre(p.timbre(), base, 16);
            p.timbre().ref_offset(25, 0x100000);
            return p.bytes();
        });
        out.push_back({"bad-patch", bank.bytes(), "a patch the patch checker refuses"});
    }
    {
        // A DSP timbre whose samples run past the sample data.
        Bank bank(1);
        // 64 bytes hold 32 frames of 16-bit samples, while the timbre claims 1000, or 2000 bytes.
        bank.dsp_data(std::vector<u8>(64));
        bank.set_patch(0, [](s32 base) {
            patch::Patch p;
            dsp_pcm_timbre(p.timbre(), base, 1000);
            return p.bytes();
        });
        out.push_back({"dsp-data-outside", bank.bytes(), "a DSP timbre's data leaves the sample data"});
    }
    return out;
}

} // namespace tools::soundbank
