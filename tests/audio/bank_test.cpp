// Sound banks: adding a bank held in memory (its sample data in audio memory, its DSP timbres
// placed, its sounds playing), the bank check, the table's limits and removal, and the
// asynchronous loader over the file system: pieces, a header ending inside a piece, a held drive,
// retried and short reads, aborts in both phases and a priority change.

#include "bank_fixture.h"

#include "lib/audio/sndmix.h"
#include "tools/pcm/pcm_generator.h"
#include "tools/soundbank/soundbank_writer.h"
#include "tools/xa/xa_encoder.h"

#include <atomic>
#include <cstring>

namespace {

using tools::soundbank::Bank;

u32 bankHeaderOf(const std::vector<u8>& image) {
    return load_be_u32(image.data() + 8);
}
u32 bankDataOf(const std::vector<u8>& image) {
    return load_be_u32(image.data() + 12);
}

// A bank whose header holds `softwareBytes` of software data and `dspBytes` of DSP sample data.
std::vector<u8> sizedBank(size_t softwareBytes, size_t dspBytes) {
    Bank bank(2);
    const std::vector<s16> tone = tools::pcm::sine(u32(dspBytes / 2), 500, 32000, 0.5);
    const s32 pcmAt = bank.dsp_data(tools::pcm::big_endian(tone));
    std::vector<u8> software(softwareBytes);
    for (size_t i = 0; i < software.size(); i++)
        software[i] = u8(i * 7);
    const s32 swAt = bank.software_data(software);
    bank.set_patch(0, [=](s32 base) {
        tools::patch::Patch p;
        tools::soundbank::dsp_pcm_timbre(p.timbre(), base + pcmAt, s32(tone.size()));
        return p.bytes();
    });
    tools::patch::Patch p;
    tools::soundbank::software_timbre(p.timbre(), 7, swAt, s32(softwareBytes / 2), 3);
    bank.set_patch(1, p.bytes());
    return bank.bytes();
}

// Header memory for loads: blocks of one arena the test keeps.
struct LoadArena {
    static void* allocate(int bytes) {
        std::vector<u8>& a = arena();
        if (bytes <= 0 || used() + size_t(bytes) > a.size()) return nullptr;
        void* at = a.data() + used();
        used() += (size_t(bytes) + 31) & ~size_t(31);
        return at;
    }
    static std::vector<u8>& arena() {
        static std::vector<u8> a(1 << 20);
        return a;
    }
    static size_t& used() {
        static size_t n = 0;
        return n;
    }
};

class AudioBank : public AudioDiscTest {
protected:
    void SetUp() override {
        AudioDiscTest::SetUp();
        LoadArena::used() = 0;
    }
    // A work area whose pieces are `piece` bytes.
    std::vector<u8>& work(int piece) {
        m_work.assign(size_t(460 + 4 * piece + 128), 0);
        return m_work;
    }
    int load(const char* file, int piece, int offset = 0) {
        std::vector<u8>& w = work(piece);
        return SNDBANK_asyncload(file, offset, w.data(), int(w.size()), LoadArena::allocate);
    }
    static int heldBanks() {
        int n = 0;
        for (int i = 0; i < sndgs.opts.settings.maxbanks; i++)
            n += sndgs.banks[i].image != nullptr;
        return n;
    }
    // The bank in slot `handle` holds `image`'s header and, in audio memory, its sample data.
    static void expectLoaded(int handle, const std::vector<u8>& image) {
        const u32 H = bankHeaderOf(image), D = bankDataOf(image);
        ASSERT_EQ(SNDBANKI_valid(handle), 0);
        const SNDBANKSLOT& b = sndgs.banks[handle];
        EXPECT_EQ(b.bytes, H);
        // The header as read, but for the placed DSP timbres' address words.
        const u8* header = static_cast<const u8*>(b.image);
        int differing = 0;
        for (u32 i = 0; i < H; i++)
            differing += header[i] != image[i];
        EXPECT_LE(differing, 16);
        if (D > 0) {
            ASSERT_NE(b.aramaddr, 0u);
            EXPECT_EQ(std::memcmp(platform::aram_bytes() + b.aramaddr, image.data() + H, D), 0);
        }
    }

    std::vector<u8> m_work;
};

TEST_F(AudioBank, AnAddedBanksDataIsInAudioMemoryAndItsSoundsPlay) {
    std::vector<u8> image = tools::soundbank::sample_bank("t");
    const std::vector<u8> original = image;
    int h = -1;
    ASSERT_EQ(SNDbankadd(&h, reinterpret_cast<BANKVER5*>(image.data()), u32(image.size())), 7);
    ASSERT_GE(h, 0);
    expectLoaded(h, original);
    // Each DSP timbre's address word: the block plus its data's place after the first timbre's.
    const u32 aram = SNDBANKI_aramaddress(h);
    auto* bank = reinterpret_cast<BANKVER5*>(sndgs.banks[h].image);
    s32 first = -1;
    for (int i : {0, 1, 4}) {
        void* cursor = SNDI_firsttimbre(static_cast<TAGGEDPATCH*>(SNDBANKI_getppatch(bank, i)));
        SNDIPATCHHEADER t;
        SNDI_parsetimbre(&cursor, &t);
        if (first < 0) first = t.chanoffset[0];
        EXPECT_EQ(load_be_u32(t.relocation), aram + u32(t.chanoffset[0] - first)) << i;
    }
    // The header copied out: the copy is the bank now, and every sound plays from it.
    std::vector<u8> copy(size_t(SNDbankheadersize(h)));
    ASSERT_EQ(SNDbankheadercopy(copy.data(), h), 0);
    std::fill(image.begin(), image.end(), 0);
    SNDPLAYOPTS o;
    SNDplaysetdef(&o);
    for (int i = 0; i < 5; i++) {
        const int voice = SNDBANK_play(h, i, &o);
        ASSERT_GE(voice, 0) << i;
        const bool software = i == 2 || i == 3;
        EXPECT_EQ(SNDDRV_issoftware(voice & 0xff), software) << i;
        SNDstop(voice);
    }
    EXPECT_EQ(SNDBANK_play(h, 5, &o), SND_ERR_BADHANDLE);
    EXPECT_EQ(SNDbankremove(h), 0);
    EXPECT_EQ(SNDBANKI_valid(h), SND_ERR_BADHANDLE);
}

// Coefficient blocks are read only by DSP ADPCM voices, and a two-channel timbre has no third
// channel: one-byte tags 144 and 145 in a two-channel PCM timbre stop nothing.
TEST_F(AudioBank, ATwoChannelPcmTimbreWithOneByteChannelDataTagsLoadsAndPlays) {
    Bank bank(1);
    const std::vector<s16> tone = tools::pcm::sine(800, 500, 32000, 0.5);
    const std::vector<u8> channel = tools::pcm::big_endian(tone);
    std::vector<u8> both = channel;
    both.insert(both.end(), channel.begin(), channel.end());
    const s32 at = bank.dsp_data(both);
    bank.set_patch(0, [=](s32 base) {
        tools::patch::Patch p;
        tools::patch::add_sample(p.timbre(), {7, 32000, 800, 2, base + at, 1600})
            .data(144, {1})
            .data(145, {2});
        return p.bytes();
    });
    std::vector<u8> image = bank.bytes();
    int h = -1;
    ASSERT_EQ(SNDbankadd(&h, reinterpret_cast<BANKVER5*>(image.data()), u32(image.size())), 7);
    SNDPLAYOPTS o;
    SNDplaysetdef(&o);
    const int voice = SNDBANK_play(h, 0, &o);
    ASSERT_GE(voice, 0);
    EXPECT_EQ(slot(voice & 0xff).numchannels, 2);
    EXPECT_EQ(axVoicesHeld(), 2);
    SNDstop(voice);
    EXPECT_EQ(SNDbankremove(h), 0);
}

TEST_F(AudioBank, HeaderOnlyBanksAndTheDataOffset) {
    Bank bank(1);
    const tools::xa::Encoded xa = tools::xa::encode(tools::pcm::sine(280, 300, 32000));
    const s32 at = bank.software_data(xa.data);
    tools::patch::Patch p;
    tools::soundbank::software_timbre(p.timbre(), 10, at, 280, 3);
    bank.set_patch(0, p.bytes());
    struct Row {
        u32 dataOffset;
        int result;
    } rows[] = {{0, 8}, {64, 7}};
    for (const Row& r : rows) {
        std::vector<u8> image = bank.bytes(r.dataOffset);
        int h = -1;
        EXPECT_EQ(SNDbankadd(&h, reinterpret_cast<BANKVER5*>(image.data()), u32(image.size())), r.result);
        EXPECT_EQ(SNDBANKI_aramaddress(h), 0u) << "no sample data, no audio memory";
        SNDbankremove(h);
    }
}

TEST_F(AudioBank, AGenericPatchIsDescribedAndRemovedWithoutTimbres) {
    // A stream description ("GSTR": tags from byte 8) as the image's last bytes: removal reports
    // user data of timbres only, so it must not read this patch as one.
    Bank bank(1);
    bank.set_patch(0, std::vector<u8>{'G', 'S', 'T', 'R', 0, 0, 0, 0, 0xFF});
    std::vector<u8> image = bank.bytes();
    const u32 patchAt = 20 + load_be_u32(image.data() + 20);
    image.resize(patchAt + 9); // the header ends with the patch
    store_be_u32(image.data() + 8, u32(image.size()));
    int h = -1;
    ASSERT_EQ(SNDbankadd(&h, reinterpret_cast<BANKVER5*>(image.data()), u32(image.size())), 8);
    SNDSAMPLEFORMAT f;
    SNDSAMPLEATTR a;
    SNDSAMPLEDESC d;
    ASSERT_EQ(SNDBANK_patchinfo(h, 0, &f, &a, &d), 0);
    EXPECT_EQ(f.samplerate, 48000);
    EXPECT_EQ(f.channels, 1);
    EXPECT_EQ(SNDbankremove(h), 0);
}

TEST_F(AudioBank, MalformedBanksAreRefusedAndNotAdded) {
    for (const tools::soundbank::Hostile& b : tools::soundbank::hostile_banks()) {
        std::vector<u8> image = b.bytes;
        int h = -5;
        const int r = SNDbankadd(&h, reinterpret_cast<BANKVER5*>(image.data()), u32(image.size()));
        if (b.name == "good") {
            EXPECT_EQ(r, 7);
            SNDbankremove(h);
        } else {
            EXPECT_EQ(r, SND_ERR_REFUSED) << b.name << ": " << b.why;
        }
        EXPECT_EQ(heldBanks(), 0) << b.name;
    }
}

TEST_F(AudioBank, TheTableFillsAndRemovalSparesABusyBank) {
    std::vector<std::vector<u8>> images(9, sizedBank(64, 0));
    int handles[9];
    for (int i = 0; i < 8; i++)
        ASSERT_GE(SNDbankadd(&handles[i], reinterpret_cast<BANKVER5*>(images[size_t(i)].data()),
                             u32(images[0].size())),
                  7);
    EXPECT_EQ(SNDbankadd(&handles[8], reinterpret_cast<BANKVER5*>(images[8].data()), u32(images[8].size())),
              SND_ERR_NOVOICE);
    EXPECT_EQ(handles[8], SND_ERR_NOVOICE);
    sndgs.banks[3].busy = 1;
    EXPECT_EQ(SNDBANKI_valid(3), SND_ERR_BUSY);
    EXPECT_EQ(SNDbankremove(3), SND_ERR_BADHANDLE);
    EXPECT_EQ(SNDbankremove(-1), 0);
    EXPECT_EQ(heldBanks(), 1) << "the busy bank stays";
    sndgs.banks[3].busy = 0;
    EXPECT_EQ(SNDbankremove(3), 0);
    EXPECT_EQ(SNDbankremove(3), SND_ERR_BADHANDLE);
}

TEST_F(AudioBank, PieceSizesFollowTheWorkArea) {
    const int rows[][2] = {{51200, 12672}, {200000, 0x6000}, {716, 64}, {700, 0}};
    for (const auto& r : rows)
        EXPECT_EQ(SNDBANKI_piecesize(r[0]), r[1]) << r[0];
}

TEST_F(AudioBank, ALoadWhoseHeaderEndsInsideTheSecondPiece) {
    const std::vector<u8> image = sizedBank(1100, 7000);
    const u32 H = bankHeaderOf(image);
    ASSERT_GT(H, 1024u);
    ASSERT_LT(H, 2048u);
    std::vector<u8> file(100 + image.size(), 0xEE); // the bank 100 bytes into its file
    std::copy(image.begin(), image.end(), file.begin() + 100);
    put("bank.abk", file);
    mount();
    const int h = load("bank.abk", 1024, 100);
    ASSERT_GE(h, 0);
    EXPECT_EQ(SNDBANKI_valid(h), SND_ERR_BUSY) << "busy while it loads";
    EXPECT_EQ(SNDBANK_asyncdone(), 0);
    std::vector<u8> second(8192);
    EXPECT_EQ(SNDBANK_asyncload("bank.abk", 0, second.data(), int(second.size()), LoadArena::allocate),
              SND_ERR_BUSY)
        << "one load at a time";
    ASSERT_EQ(finishLoad(), 1);
    expectLoaded(h, image);
    SNDPLAYOPTS o;
    SNDplaysetdef(&o);
    const int voice = SNDBANK_play(h, 1, &o);
    EXPECT_GE(voice, 0) << "the software timbre plays from the loaded header";
    SNDstop(voice);
}

TEST_F(AudioBank, ALoadWaitsForAHeldDriveAndForRetriedReads) {
    const std::vector<u8> image = sizedBank(200, 9000);
    put("bank.abk", image);
    mount();
    for (int round = 0; round < 2; round++) {
        if (round == 0)
            platform::dvd_hold(true);
        else
            platform::dvd_fail_next_reads(1);
        const int h = load("bank.abk", 1024);
        ASSERT_GE(h, 0) << round;
        for (int i = 0; i < 100; i++)
            tick();
        EXPECT_EQ(SNDBANK_asyncdone(), 0) << round;
        platform::dvd_hold(false);
        platform::dvd_force_fault(platform::DiscFault::None); // the player dealt with it
        ASSERT_EQ(finishLoad(), 1) << round;
        expectLoaded(h, image);
        SNDbankremove(h);
    }
}

TEST_F(AudioBank, FailedLoadsGiveTheirSlotBack) {
    std::vector<u8> image = sizedBank(200, 9000);
    std::vector<u8> truncated(image.begin(), image.end() - 500);
    std::vector<u8> refused = image;
    store_be_u32(refused.data() + 20, 0x7000); // patch 0 outside the header
    put("short.abk", truncated);
    put("refused.abk", refused);
    mount();
    const u16 aramBlocks = sndaram.count;
    struct Row {
        const char* file;
        int result;
    } rows[] = {{"missing.abk", SND_ERR_FILE}, {"short.abk", SND_ERR_FILE}, {"refused.abk", SND_ERR_REFUSED}};
    for (const Row& r : rows) {
        // A load that fails at once (the file is not there) says so at once.
        const int h = load(r.file, 1024);
        EXPECT_EQ(h >= 0 ? finishLoad() : h, r.result) << r.file;
        EXPECT_EQ(heldBanks(), 0) << r.file;
        EXPECT_EQ(sndaram.count, aramBlocks) << r.file << ": its audio memory is given back";
    }
    // No slot free: nothing is started.
    std::vector<std::vector<u8>> images(8, sizedBank(64, 0));
    int handle;
    for (std::vector<u8>& i : images)
        SNDbankadd(&handle, reinterpret_cast<BANKVER5*>(i.data()), u32(i.size()));
    EXPECT_EQ(load("refused.abk", 1024), SND_ERR_NOVOICE);
    EXPECT_EQ(SNDBANK_asyncdone(), SND_ERR_REFUSED) << "the last load's result stands";
}

TEST_F(AudioBank, AnAbortInEitherPhaseEndsTheLoad) {
    const std::vector<u8> image = sizedBank(200, 20000);
    put("bank.abk", image);
    mount();
    const u16 aramBlocks = sndaram.count;
    // The first phase: the open waits on a held drive.
    platform::dvd_hold(true);
    int h = load("bank.abk", 1024);
    ASSERT_GE(h, 0);
    SNDBANK_asyncabort();
    for (int i = 0; i < 20; i++)
        tick();
    EXPECT_EQ(SNDBANK_asyncdone(), 0) << "the open in flight is waited for";
    platform::dvd_hold(false);
    EXPECT_EQ(finishLoad(), SND_ERR_REFUSED);
    EXPECT_EQ(heldBanks(), 0);
    // The second phase: pieces on their way to audio memory.
    h = load("bank.abk", 1024);
    ASSERT_GE(h, 0);
    for (int i = 0; i < 1000 && (sndbas.current == nullptr || !sndbas.current->polling); i++)
        tick();
    ASSERT_NE(sndbas.current, nullptr);
    tick();
    SNDBANK_asyncabort();
    EXPECT_EQ(finishLoad(), SND_ERR_REFUSED);
    EXPECT_EQ(heldBanks(), 0);
    EXPECT_EQ(sndaram.count, aramBlocks);
    EXPECT_EQ(sndgs.num100hzclients, 0);
    EXPECT_EQ(sndgs.numserverclients, 0);
}

TEST_F(AudioBank, APriorityChangeMovesTheOutstandingReadsAhead) {
    const std::vector<u8> image = sizedBank(200, 40000);
    put("bank.abk", image);
    put("other.bin", std::vector<u8>(4096, 1));
    mount();
    SNDBANK_asyncpriority(110);
    const int h = load("bank.abk", 1024);
    ASSERT_GE(h, 0);
    for (int i = 0; i < 1000 && (sndbas.current == nullptr || !sndbas.current->polling); i++)
        tick();
    ASSERT_NE(sndbas.current, nullptr);
    // The drive held behind a read at the highest priority; another read at priority 100 then
    // waits ahead of the loader's at 110.
    FILEHANDLE other = nullptr;
    ASSERT_TRUE(FILESYS_opensync("other.bin", FILE_MODE_READ, 50, &other));
    platform::dvd_hold(true);
    std::vector<u8> blockerBuffer(4096), buffer(4096);
    const FILEOP blocker = FILESYS_read(other, 0, blockerBuffer.data(), 4096, 1, nullptr);
    const FILEOP competitor = FILESYS_read(other, 0, buffer.data(), 4096, 100, nullptr);
    for (int i = 0; i < 5; i++)
        tick();
    static std::vector<u32> s_reads;
    static std::atomic<int> s_doneBefore;
    s_reads.clear();
    for (const SNDBANKREADSLOT& s : sndbas.current->reads)
        if (s.state == SNDBANKREAD_ISSUED) s_reads.push_back(s.read);
    ASSERT_GE(s_reads.size(), 2u);
    SNDBANK_asyncpriority(50);
    s_doneBefore = -1;
    FILESYS_callbackop(competitor, [](FILEOP, int, void*) {
        int done = 0;
        for (u32 op : s_reads)
            done += FILESYS_opstatus(op) == FILESYS_STATUS_DONE;
        s_doneBefore = done;
    });
    platform::dvd_hold(false);
    ASSERT_EQ(FILESYS_waitop(competitor), FILESYS_STATUS_DONE);
    FILESYS_completeop(competitor);
    FILESYS_waitop(blocker);
    FILESYS_completeop(blocker);
    EXPECT_EQ(s_doneBefore.load(), int(s_reads.size())) << "the loader's reads went first";
    EXPECT_EQ(finishLoad(), 1);
    EXPECT_TRUE(FILESYS_closesync(other, 50));
}

} // namespace
