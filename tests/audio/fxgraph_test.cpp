// The effects graph of bus A: which graph is built for the mixer's outputs and where its outputs
// and their copies land, splitters read twice, modules reached only through connections, the
// definition check, and tear-down.

#include "mixer_fixture.h"

#include "lib/audio/snddrv.h"
#include "lib/audio/sndfxgraph.h"
#include "lib/system/mathfun.h"
#include "tools/fxdef/fxdef_writer.h"

namespace {

using tools::fxdef::Connection;
using tools::fxdef::Definition;
using tools::fxdef::Graph;
using tools::fxdef::Module;

class AudioFxGraph : public AudioMixerTest {
protected:
    // The mixer made again with `outputs` output channels.
    static void remake(int outputs) {
        MIX_destroy();
        MIXCREATEPARAMS p{32000, 12, u8(outputs), 0, nullptr};
        ASSERT_EQ(MIX_create(&p), 0);
    }
    bool build(const Definition& d) {
        m_def = tools::fxdef::bytes(d);
        MIX_initreverb(32000, m_def.data(), int(m_def.size()));
        return sndfxgraph.SNDMIXfxv2inited != 0;
    }
    // One slice with the wet buffer holding frame i = 10 i - 500.
    std::vector<std::vector<s32>> wetSlice() {
        for (int i = 0; i < SNDMIX_SLICEFRAMES; i++)
            sndfx[i] = float(10 * i - 500);
        return slice();
    }
    static std::vector<s32> scaled(float gain) {
        std::vector<s32> v;
        for (int i = 0; i < SNDMIX_SLICEFRAMES; i++)
            v.push_back(MathFunTruncToInt(float(10 * i - 500) * gain));
        return v;
    }
    // Source, splitter, and an amplifier per splitter output (gains x 256) to outputs 1 and 2.
    static Graph splitToTwo(s16 gain1, s16 gain2) {
        Graph g;
        g.modules = {{0, 0}, {9, 0}, {6, 1, gain1}, {6, 2, gain2}};
        g.connections = {{0, 1}, {1, 2, 1, 1}, {1, 3, 2, 1}};
        return g;
    }

    std::vector<u8> m_def;
};

TEST_F(AudioFxGraph, AStereoGraphOnFourOutputsFeedsOutputsZeroAndTwoAndCopiesThem) {
    remake(4);
    Definition d;
    d.graphs[1] = splitToTwo(256, 512); // no 3- or 4-channel graph: the 2-channel one is built
    ASSERT_TRUE(build(d));
    EXPECT_EQ(sndfxgraph.validstructoutputs, 2);
    const auto out = wetSlice();
    EXPECT_EQ(out[0], scaled(1.0f)) << "graph output 1: front right";
    EXPECT_EQ(out[1], scaled(1.0f)) << "its copy";
    EXPECT_EQ(out[2], scaled(2.0f)) << "graph output 2 from the splitter's copy: rear left";
    EXPECT_EQ(out[3], scaled(2.0f)) << "its copy";
    for (float v : sndfx)
        ASSERT_EQ(v, 0.0f) << "the stage clears the wet buffer";
}

TEST_F(AudioFxGraph, AMonoGraphOnStereoWritesOutputZeroAndCopiesIt) {
    Definition d;
    d.graphs[0].modules = {{0, 0}, {6, 1, 128}};
    d.graphs[0].connections = {{0, 1}};
    d.graphs[3] = splitToTwo(256, 256); // above the mixer's two outputs: not used
    ASSERT_TRUE(build(d));
    EXPECT_EQ(sndfxgraph.validstructoutputs, 1);
    const auto out = wetSlice();
    EXPECT_EQ(out[0], scaled(0.5f));
    EXPECT_EQ(out[1], scaled(0.5f));
}

TEST_F(AudioFxGraph, ModulesWithoutAnOutputAreReachedThroughConnections) {
    Definition d;
    d.revision = 11;
    // Output map 0 on the first amplifier: only the second one, after it, reaches an output. A
    // revision-11 splitter with outputs 1 and 2 in its two nibbles feeds both mixer outputs.
    d.graphs[1].modules = {{0, 0}, {6, 0, 512}, {6, 0, 384}, {9, 0x21}};
    d.graphs[1].connections = {{0, 1}, {1, 2}, {2, 3}};
    ASSERT_TRUE(build(d));
    const auto out = wetSlice();
    EXPECT_EQ(out[0], scaled(3.0f));
    EXPECT_EQ(out[1], scaled(3.0f)) << "the splitter's second reader replays the first pull";
}

TEST_F(AudioFxGraph, RefusedDefinitionsLeaveBusADry) {
    for (const tools::fxdef::Hostile& h : tools::fxdef::hostile_definitions()) {
        SNDFXLAYOUT layout{};
        const bool good = h.name == "good";
        EXPECT_EQ(SNDMIXI_checkfx(h.bytes.data(), int(h.bytes.size()), 2, &layout), good ? 0 : -1) << h.name;
        m_def = h.bytes;
        MIX_initreverb(32000, m_def.data(), int(m_def.size()));
        EXPECT_EQ(sndmix.fxstage != nullptr, good) << h.name;
        EXPECT_EQ(sndmix.wetenabled != 0, good) << h.name;
    }
    MIX_restorereverb();
}

TEST_F(AudioFxGraph, RestoringTheGraphSilencesTheWetBuffer) {
    Definition d;
    d.graphs[1] = tools::fxdef::reverb(2);
    m_def = tools::fxdef::bytes(d);
    // Bus A set to the graph through the effects buses: the parameter word is the definition's size.
    SNDfxinitbus(0x10, 127, 1, int(m_def.size()), m_def.data());
    ASSERT_TRUE(sndfxgraph.SNDMIXfxv2inited);
    ASSERT_TRUE(sndmix.wetenabled);
    for (int i = 0; i < 5; i++)
        wetSlice(); // the echoes fill
    sndfx[7] = 1000.0f;
    SNDfxinitbus(0x10, 0, 0, 0, nullptr);
    EXPECT_FALSE(sndfxgraph.SNDMIXfxv2inited);
    EXPECT_EQ(sndmix.fxstage, nullptr);
    for (float v : sndfx)
        ASSERT_EQ(v, 0.0f);
    const auto out = wetSlice();
    EXPECT_EQ(out[0], std::vector<s32>(160, 0)) << "nothing is added without a graph";
}

} // namespace
