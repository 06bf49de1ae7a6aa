// API call -> command stream -> journal text, for the calls the graphics library and the render
// methods make; and the decoded state those commands leave.

#include "tests/gx/gx_fixture.h"

#include "platform/vi/vi.h"

#include <algorithm>

#include <functional>

namespace gx_test {
namespace {

// One row of the table: calls receives the fixture so that it can allocate memory, and expected is
// the complete journal text, so an extra command fails the case just as a missing one does.
struct Case {
    const char* name;
    std::function<void(GxTest&)> calls;
    const char* expected;
};

// The using declaration makes alloc public, so that the table's lambdas can reach it. They are
// given a GxTest& and cast it to Encode&, which holds because the loop passes *this from an Encode
// test.
class Encode : public GxTest {
public:
    using GxTest::alloc;
};

// Each channel has a different value, so a swapped byte order would show; the journal prints it as
// ff8040c8.
const GXColor kOrange{255, 128, 64, 200};

TEST_F(Encode, RoundTripsThroughTheJournal) {
    static const Mtx m = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    const Case cases[] = {
        // vertex descriptor, formats, arrays
        {"clear desc", [](GxTest&) { GXClearVtxDesc(); }, "cp vcd.lo -\ncp vcd.hi -\n"},
        {"desc",
         [](GxTest&) {
             // The low descriptor register covers several attributes, so each call sends it again
             // with those set before: the second line repeats pnmtx beside pos. Texture
             // coordinates live in the high register and start a line of their own.
             GXSetVtxDesc(GX_VA_PNMTXIDX, GX_DIRECT);
             GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
             GXSetVtxDesc(GX_VA_TEX1, GX_INDEX8);
         },
         "cp vcd.lo pnmtx=direct\ncp vcd.lo pnmtx=direct pos=index16\ncp vcd.hi tex1=index8\n"},
        {"nbt desc shares the normal", [](GxTest&) { GXSetVtxDesc(GX_VA_NBT, GX_DIRECT); },
         "cp vcd.lo nrm=direct\n"},
        {"formats",
         [](GxTest&) {
             // The fraction count is printed for position and texture coordinates. The normal
             // format has no such field, its scale following from the component type, so the 6 and
             // 14 passed below leave no trace.
             GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_U16, 8);
             GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_S8, 6);
             GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
             GXSetVtxAttrFmt(GX_VTXFMT7, GX_VA_TEX2, GX_TEX_ST, GX_S16, 10);
             GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_NBT, GX_NRM_NBT3, GX_S16, 14);
         },
         "cp vat[0].pos xyz u16 frac=8\ncp vat[0].nrm xyz s8\ncp vat[0].clr0 rgba rgba8\n"
         "cp vat[7].tex2 st s16 frac=10\ncp vat[1].nrm nbt3 s16\n"},
        {"array", [](GxTest& t) { GXSetArray(GX_VA_CLR0, static_cast<Encode&>(t).alloc(64) + 32, 4); },
         "cp array[clr0] base=mem+0x40020\ncp array[clr0] stride=4\n"},
        {"invalidate vtx", [](GxTest&) { GXInvalidateVtxCache(); }, "invalidate vtx\n"},
        // transform unit
        {"pos mtx", [](GxTest&) { GXLoadPosMtxImm(m, GX_PNMTX1); },
         "xf mtx[3] n=12 [1 2 3 4; 5 6 7 8; 9 10 11 12]\n"},
        {"nrm mtx", [](GxTest&) { GXLoadNrmMtxImm(m, GX_PNMTX0); },
         "xf nrm[0] n=9 [1 2 3; 5 6 7; 9 10 11]\n"},
        {"tex mtx 2x4 as matrix 9", [](GxTest&) { GXLoadTexMtxImm(m, GX_TEXMTX9, GX_MTX2x4); },
         "xf mtx[57] n=8 [1 2 3 4; 5 6 7 8]\n"},
        {"post mtx", [](GxTest&) { GXLoadTexMtxImm(m, GX_PTTEXMTX1, GX_MTX3x4); },
         "xf post[3] n=12 [1 2 3 4; 5 6 7 8; 9 10 11 12]\n"},
        {"current mtx identity", [](GxTest&) { GXSetCurrentMtx(GX_IDENTITY); },
         "xf mtxidx.a pos=60 tex0=60 tex1=60 tex2=60 tex3=60\n"},
        {"ortho projection",
         [](GxTest&) {
             // Six numbers are sent, a scale and an offset for each axis: 2/640 = 0.003125 and -1,
             // then 2/(0 - 448) = -0.00446429 and 1, then 1 and -1. The y scale is negative
             // because top is 0 and bottom 448.
             Mtx44 p;
             C_MTXOrtho(p, 0, 448, 0, 640, 0, -1);
             GXSetProjection(p, GX_ORTHOGRAPHIC);
         },
         "xf projection ortho [0.003125 -1 -0.00446429 1 1 -1]\n"},
        {"perspective projection",
         [](GxTest&) {
             // For a perspective matrix the x and y offsets come from the third column, not the
             // fourth, which is why 0.5 and 0.25 stand there. The z pair is still taken from
             // columns three and four.
             Mtx44 p = {{2, 0, 0.5f, 0}, {0, 3, 0.25f, 0}, {0, 0, -0.5f, -1.5f}, {0, 0, -1, 0}};
             GXSetProjection(p, GX_PERSPECTIVE);
         },
         "xf projection persp [2 0.5 3 0.25 -0.5 -1.5]\n"},
        {"viewport", [](GxTest&) { GXSetViewport(0, 0, 640, 448, 0, 1); }, "xf viewport 0 0 640 448 0 1\n"},
        {"viewport jitter upper field", [](GxTest&) { GXSetViewportJitter(0, 10, 640, 448, 0, 1, 0); },
         "xf viewport 0 9.5 640 448 0 1\n"},
        {"scissor", [](GxTest&) { GXSetScissor(10, 20, 300, 200); },
         "bp scissor.tl 10 20\nbp scissor.br 310 220\n"},
        // lights and channels
        // The direction is stored negated (towards the light), as the hardware's spot cosine reads it.
        {"point light",
         [](GxTest&) {
             // The GXInit calls fill the object in memory and only the load at the end sends it.
             // The flat spot gives the constant a=(1 0 0). The steep falloff puts (1 - 0.25) /
             // (0.25 * 2 * 2) = 0.75 in the quadratic term, so at distance 2 the brightness is 1 /
             // (1 + 0.75 * 4) = 0.25.
             GXLightObj l{};
             GXInitLightPos(&l, 1, 2, 3);
             GXInitLightDir(&l, 1, 2, 3);
             GXInitLightSpot(&l, 360.0f, GX_SP_FLAT);
             GXInitLightDistAttn(&l, 2.0f, 0.25f, GX_DA_STEEP);
             GXInitLightColor(&l, kOrange);
             GXLoadLightObjImm(&l, GX_LIGHT2);
         },
         "xf light[2] color=ff8040c8 a=(1 0 0) k=(1 0 0.75) pos=(1 2 3) dir=(-1 -2 -3)\n"},
        {"channels",
         [](GxTest&) {
             // GX_COLOR0A0 names a colour channel and its alpha, so one call yields two register
             // writes, while GX_ALPHA1 yields one. Lights 0 and 3 are bits 0 and 3, which make the
             // mask 0x09.
             GXSetNumChans(1);
             GXSetChanCtrl(GX_COLOR0A0, GX_TRUE, GX_SRC_VTX, GX_SRC_REG, GX_LIGHT0 | GX_LIGHT3, GX_DF_CLAMP,
                           GX_AF_SPOT);
             GXSetChanCtrl(GX_ALPHA1, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
         },
         "xf numchans 1\n"
         "xf chan.color0 lit=1 amb=vtx mat=reg lights=0x09 diff=clamp attn=spot\n"
         "xf chan.alpha0 lit=1 amb=vtx mat=reg lights=0x09 diff=clamp attn=spot\n"
         "xf chan.alpha1 lit=0 amb=reg mat=vtx lights=0x00 diff=none attn=none\n"},
        {"channel colours keep the other half",
         [](GxTest&) {
             // Colour and alpha share one word, so the interface has to remember it. GX_ALPHA0
             // replaces the last byte, c8 by 07, and keeps ff8040; GX_COLOR1 replaces the first
             // three and keeps the initial ff, so the 4 given as alpha is dropped.
             GXSetChanAmbColor(GX_COLOR0A0, kOrange);
             GXSetChanAmbColor(GX_ALPHA0, GXColor{0, 0, 0, 7});
             GXSetChanMatColor(GX_COLOR1, GXColor{1, 2, 3, 4});
         },
         "xf amb0 ff8040c8\nxf amb0 ff804007\nxf mat1 010203ff\n"},
        {"texgens",
         [](GxTest&) {
             // Besides the generator, each call writes the post-transform index and the matrix
             // index. Coordinates 0 to 3 share the latter register with the position matrix, so
             // the line repeats their initial 60, the identity; coordinates 4 to 7 use a second
             // register, as the next case shows.
             GXSetNumTexGens(2);
             GXSetTexCoordGen2(GX_TEXCOORD1, GX_TG_MTX2x4, GX_TG_NRM, GX_TEXMTX9, GX_FALSE, GX_PTIDENTITY);
         },
         "xf numtexgens 2\nxf texgen[1] 2x4 nrm\nxf texpost[1] post=125 normalize=0\n"
         "xf mtxidx.a pos=0 tex0=60 tex1=57 tex2=60 tex3=60\n"},
        {"texgen 5", [](GxTest&) { GXSetTexCoordGen(GX_TEXCOORD5, GX_TG_MTX3x4, GX_TG_TEX5, GX_TEXMTX2); },
         "xf texgen[5] 3x4 tex5\nxf texpost[5] post=125 normalize=0\nxf mtxidx.b tex4=60 tex5=36 tex6=60 "
         "tex7=60\n"},
        // texture environment
        {"tev stages",
         [](GxTest&) {
             GXSetNumTevStages(3);
             GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
             // GX_TEX_DISABLE is a flag beside the map number: the stage keeps map 1 but is marked
             // off. The null ids of the next call print as dashes instead.
             GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD1, GX_TEXMAP1 | GX_TEX_DISABLE, GX_COLOR1A1);
             GXSetTevOrder(GX_TEVSTAGE2, GX_TEXCOORD_NULL, GX_TEXMAP_NULL | GX_TEX_DISABLE, GX_COLOR_NULL);
             // The inputs print in argument order. The stage numbers in these calls differ on
             // purpose from the order of the calls, and the journal must follow the calls.
             GXSetTevColorIn(GX_TEVSTAGE2, GX_CC_CPREV, GX_CC_C0, GX_CC_A0, GX_CC_ZERO);
             GXSetTevAlphaIn(GX_TEVSTAGE2, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
             GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, GX_TRUE, GX_TEVREG0);
             GXSetTevAlphaOp(GX_TEVSTAGE1, GX_TEV_SUB, GX_TB_SUBHALF, GX_CS_DIVIDE_2, GX_FALSE, GX_TEVPREV);
         },
         "bp numtev 3\nbp tev[0].order coord=0 map=0 chan=color0a0\nbp tev[1].order coord=1 map=1(off) "
         "chan=color1a1\n"
         "bp tev[2].order coord=- map=- chan=-\nbp tev[2].colorin cprev c0 a0 zero\n"
         "bp tev[2].alphain zero zero zero aprev\nbp tev[1].colorop add bias=zero scale=2 clamp=1 out=reg0\n"
         "bp tev[1].alphaop sub bias=subhalf scale=1/2 clamp=0 out=prev\n"},
        {"tev op modulate on a later stage reads the previous result",
         [](GxTest&) { GXSetTevOp(GX_TEVSTAGE1, GX_MODULATE); },
         "bp tev[1].colorin zero texc cprev zero\nbp tev[1].alphain zero texa aprev zero\n"
         "bp tev[1].colorop add bias=zero scale=1 clamp=1 out=prev\nbp tev[1].alphaop add bias=zero scale=1 "
         "clamp=1 out=prev\n"},
        {"konstants and swaps",
         [](GxTest&) {
             GXSetTevKColor(GX_KCOLOR1, GXColor{0, 255, 255, 0});
             // The colour and alpha selections of a stage share a register. This call therefore
             // prints the alpha part at its initial 0x00, and the next one must repeat 0x0c while
             // changing alpha to 0x1d.
             GXSetTevKColorSel(GX_TEVSTAGE1, GX_TEV_KCSEL_K0);
             GXSetTevKAlphaSel(GX_TEVSTAGE1, GX_TEV_KASEL_K1_A);
             GXSetTevSwapModeTable(GX_TEV_SWAP2, GX_CH_GREEN, GX_CH_ALPHA, GX_CH_GREEN, GX_CH_GREEN);
             GXSetTevSwapMode(GX_TEVSTAGE1, GX_TEV_SWAP0, GX_TEV_SWAP2);
             GXSetTevColor(GX_TEVREG1, GXColor{255, 0, 128, 255});
             // These registers take signed values, and -1024 and 1023 are the two ends of the
             // 11-bit field. A missing sign extension would turn -300 into 1748.
             GXSetTevColorS10(GX_TEVREG2, GXColorS10{-300, 1023, -1024, 5});
         },
         "bp kcolor[1].ra r=0 a=0\nbp kcolor[1].bg b=255 g=255\nbp tev[1].ksel c=0x0c a=0x00\n"
         "bp tev[1].ksel c=0x0c a=0x1d\nbp swaptable[2] g a g g\nbp tev[1].swap ras=0 tex=2\n"
         "bp tevreg[reg1].ra r=255 a=255\nbp tevreg[reg1].bg b=128 g=0\n"
         "bp tevreg[reg2].ra r=-300 a=5\nbp tevreg[reg2].bg b=-1024 g=1023\n"},
        {"indirect",
         [](GxTest&) {
             static const f32 mtx[2][3] = {{0.5f, 0, 0}, {0, 0.25f, 0}};
             GXSetNumIndStages(1);
             GXSetIndTexOrder(GX_INDTEXSTAGE0, GX_TEXCOORD0, GX_TEXMAP3);
             GXSetIndTexCoordScale(GX_INDTEXSTAGE0, GX_ITS_1, GX_ITS_1);
             // The exponent is biased by 17 and spread over the three column registers, two bits
             // each, lowest first: 4 + 17 = 21 is 01 01 01 in binary, hence exp=1 on all three
             // lines.
             GXSetIndTexMtx(GX_ITM_0, mtx, 4);
             // The matrix selector keeps 0 for no matrix, so GX_ITM_1 prints as mtx=2 although the
             // matrix it names is number 1. GXSetTevDirect then overwrites all of this for the
             // same stage.
             GXSetTevIndirect(GX_TEVSTAGE1, GX_INDTEXSTAGE0, GX_ITF_8, GX_ITB_T, GX_ITM_1, GX_ITW_0,
                              GX_ITW_OFF, GX_TRUE, GX_FALSE, GX_ITBA_OFF);
             GXSetTevDirect(GX_TEVSTAGE1);
         },
         "bp numind 1\nbp ind[0].order coord=0 map=3\nbp ind[0].scale s=0 t=0\n"
         "bp indmtx[0].col0 0.5 0 exp=1\nbp indmtx[0].col1 0 0.25 exp=1\nbp indmtx[0].col2 0 0 exp=1\n"
         "bp tev[1].ind stage=0 fmt=0 bias=2 alpha=0 mtx=2 wrap=6,0 addprev=1 utclod=0\nbp tev[1].ind "
         "direct\n"},
        // pixel engine
        {"pixel state",
         [](GxTest&) {
             // Ten calls give ten lines in the same order, each naming the setting that call
             // changed.
             GXSetAlphaCompare(GX_GREATER, 16, GX_AOP_OR, GX_NEVER, 0);
             GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
             GXSetZMode(GX_TRUE, GX_LEQUAL, GX_FALSE);
             GXSetZCompLoc(GX_FALSE);
             GXSetColorUpdate(GX_FALSE);
             GXSetAlphaUpdate(GX_TRUE);
             GXSetCullMode(GX_CULL_FRONT);
             GXSetDither(GX_FALSE);
             GXSetPixelFmt(GX_PF_RGB565_Z16, GX_ZC_LINEAR);
             GXPixModeSync();
         },
         "bp alphacompare greater 16 or never 0\nbp blend blend srcalpha invsrcalpha copy\n"
         "bp zmode compare=1 lequal update=0\nbp zcomploc before=0\nbp colorupdate 0\nbp alphaupdate 1\n"
         "bp cull front\nbp dither 0\nbp pixelfmt rgb565_z16 linear\nbp pixmodesync\n"},
        // copies
        {"display copy settings",
         [](GxTest&) {
             // GXSetDispCopyDst yields the stride alone; its height argument leaves no command.
             // The clear colour and depth need three registers: alpha with red, green with blue,
             // and the 24-bit depth.
             GXSetDispCopySrc(0, 0, 640, 448);
             GXSetDispCopyDst(640, 448);
             GXSetDispCopyGamma(GX_GM_1_7);
             GXSetCopyClear(GXColor{1, 2, 3, 4}, 0xFFFFFF);
         },
         "bp dispcopy.src.tl 0 0\nbp dispcopy.src.wh 640 448\nbp dispcopy.stride 640\nbp copy.gamma 1\n"
         "bp copyclear.ar a=4 r=1\nbp copyclear.gb g=2 b=3\nbp copyclear.z 0xffffff\n"},
        {"copy filter",
         [](GxTest&) {
             // The twelve sample positions go out three to a register, which makes the four
             // pattern lines.
             static const u8 sp[12][2] = {{3, 2}, {9, 6}, {3, 10}, {3, 2}, {9, 6}, {3, 10},
                                          {3, 2}, {9, 6}, {3, 10}, {3, 2}, {9, 6}, {3, 10}};
             // The seven weights are split three and four, and the 10 in the middle marks the
             // place: 9 9 9 in the first register beside the two enable flags, then 10 9 9 9 in
             // the second.
             static const u8 vf[7] = {9, 9, 9, 10, 9, 9, 9};
             GXSetCopyFilter(GX_TRUE, sp, GX_TRUE, vf);
         },
         "bp samplepattern[0] (3 2) (9 6) (3 10)\nbp samplepattern[1] (3 2) (9 6) (3 10)\n"
         "bp samplepattern[2] (3 2) (9 6) (3 10)\nbp samplepattern[3] (3 2) (9 6) (3 10)\n"
         "bp copyfilter.0 aa=1 vf=1 9 9 9\nbp copyfilter.1 10 9 9 9\n"},
        {"texture copy",
         [](GxTest& t) {
             // The destination is half the source in both directions, which goes with the mip
             // flag. Two bytes per pixel make 320 * 224 * 2 = 143360.
             GXSetTexCopySrc(0, 0, 640, 448);
             GXSetTexCopyDst(320, 224, GX_TF_RGB565, GX_TRUE);
             GXCopyTex(static_cast<Encode&>(t).alloc(320 * 224 * 2), GX_FALSE);
         },
         "bp texcopy.src.tl 0 0\nbp texcopy.src.wh 640 448\nbp texcopy.dst.wh 320 224\nbp texcopy.fmt 0x04 "
         "mip=1\n"
         "copy tex mem+0x40000 clear=0 bytes=143360\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs fresh registers and memory: many expected lines repeat initial values of
        // fields the case did not set, and the first allocation is expected at mem+0x40000. The
        // argument is 256 * 1024 = 0x40000 as well.
        restart(256u << 10);
        c.calls(*this);
        // Entries for work done in memory by the CPU are masked out, leaving what the commands
        // themselves produced.
        EXPECT_EQ(take(GXJ_ALL & ~GXJ_CPU), c.expected);
    }
}

TEST_F(Encode, TexturesAndPalettes) {
    // The order of these three allocations fixes the offsets in the expected text: the image takes
    // 11072 bytes (0x2b40) and the indices 256 (0x100), so they start at 0x40000, 0x42b40 and
    // 0x42c40.
    u8* image = alloc(GXGetTexBufferSize(64, 32, GX_TF_RGBA8, GX_TRUE, 6));
    u8* ci = alloc(GXGetTexBufferSize(16, 16, GX_TF_C8, GX_FALSE, 0));
    u8* lut = alloc(512);
    EXPECT_EQ(GXGetTexBufferSize(64, 32, GX_TF_RGBA8, GX_FALSE, 0), 64u * 32 * 4);
    // Seven levels, from 64x32 down to 1x1. Each level takes whole 4x4 tiles of 64 bytes, so the
    // 8x4 level needs 128, and the last three, all smaller than a tile, still take 64 each.
    EXPECT_EQ(GXGetTexBufferSize(64, 32, GX_TF_RGBA8, GX_TRUE, 6), 8192u + 2048 + 512 + 128 + 64 + 64 + 64);

    GXTexObj t;
    GXInitTexObj(&t, image, 64, 32, GX_TF_RGBA8, GX_REPEAT, GX_CLAMP, GX_TRUE);
    EXPECT_EQ(GXGetTexObjWidth(&t), 64);
    EXPECT_EQ(GXGetTexObjHeight(&t), 32);
    EXPECT_EQ(GXGetTexObjFmt(&t), GX_TF_RGBA8);
    // The bias of 5 is beyond the field, which is signed with 5 fraction bits, and is held at its
    // largest value, 127/32 = 3.96875.
    GXInitTexObjLOD(&t, GX_LIN_MIP_LIN, GX_LINEAR, 0.0f, 6.0f, 5.0f, GX_TRUE, GX_FALSE, GX_ANISO_2);
    GXLoadTexObj(&t, GX_TEXMAP1);

    GXTlutObj tl;
    GXInitTlutObj(&tl, lut, GX_TL_RGB5A3, 256);
    GXLoadTlut(&tl, GX_TLUT2);
    GXTexObj c;
    // The texture object names a palette slot, not a palette address, so the slot given here must
    // be the one that GXLoadTlut filled.
    GXInitTexObjCI(&c, ci, 16, 16, GX_TF_C8, GX_CLAMP, GX_CLAMP, GX_FALSE, GX_TLUT2);
    GXInitTexObjLOD(&c, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
    GXLoadTexObj(&c, GX_TEXMAP0);
    GXInvalidateTexAll();
    EXPECT_EQ(take(GXJ_STATE | GXJ_BP),
              "texload map=1 mem+0x40000 64x32 rgba8 wrap=repeat,clamp min=lin_mip_lin mag=linear lod=0..6 "
              "bias=3.96875 "
              "mip biasclamp aniso=2\n"
              "tlutload slot=2 mem+0x42c40 rgb5a3 n=256\n"
              "texload map=0 mem+0x42b40 16x16 c8 wrap=clamp,clamp min=near mag=near lod=0..0 bias=0 tlut=2\n"
              "bp texinvalidate\n");

    const GxPipelineState& st = platform::gx_decoded_state();
    const GxTexMap& m1 = st.texMap[1];
    EXPECT_TRUE(m1.loaded);
    EXPECT_EQ(m1.image, image);
    EXPECT_EQ(m1.imageBytes, GXGetTexBufferSize(64, 32, GX_TF_RGBA8, GX_TRUE, 6));
    EXPECT_EQ(m1.wrapS, GX_REPEAT);
    EXPECT_EQ(m1.wrapT, GX_CLAMP);
    EXPECT_FLOAT_EQ(m1.maxLod, 6.0f);
    EXPECT_EQ(m1.maxAniso, GX_ANISO_2);
    const GxTlut& p = st.tlut[2];
    ASSERT_TRUE(p.loaded && p.data);
    EXPECT_EQ(p.format, GX_TL_RGB5A3);
    EXPECT_EQ(p.entries, 256);
    // The decoded palette is kept in its stream form, two bytes for each of the 256 entries.
    EXPECT_EQ(p.data->size(), 512u);
    EXPECT_EQ(st.texMap[0].tlut, GX_TLUT2);
}

TEST_F(Encode, PaletteLoadCopiesTheEntries) {
    u8* lut = alloc(32);
    for (int i = 0; i < 32; ++i)
        lut[i] = static_cast<u8>(i);
    GXTlutObj tl;
    GXInitTlutObj(&tl, lut, GX_TL_IA8, 16);
    GXLoadTlut(&tl, GX_BIGTLUT1);
    // The flush must come before the array is changed, because the entries are copied when the
    // load is decoded. Without it the load could still be waiting and would pick up 0xEE.
    GXFlush();
    lut[0] = 0xEE; // written after the load: the processor's copy keeps the old entry
    const GxTlut& p = platform::gx_decoded_state().tlut[GX_BIGTLUT1];
    ASSERT_TRUE(p.data);
    EXPECT_EQ((*p.data)[0], 0);
    EXPECT_EQ((*p.data)[31], 31);
}

TEST_F(Encode, CpuSideObjectSetUpIsJournaledInStreamOrder) {
    u8* image = alloc(64 * 64 * 2);
    GXSetCullMode(GX_CULL_NONE);
    GXTexObj t;
    // Setting up a texture object sends no command, yet the journal must show it between the two
    // cull modes. The line records the object as it was at the call: wrap=1,1 here, and 0,2 only
    // after GXInitTexObjWrapMode. The object is never loaded, so no texload line follows.
    GXInitTexObj(&t, image, 64, 64, GX_TF_RGB565, GX_REPEAT, GX_REPEAT, GX_FALSE);
    GXInitTexObjWrapMode(&t, GX_CLAMP, GX_MIRROR);
    GXSetCullMode(GX_CULL_BACK);
    EXPECT_EQ(take(),
              "bp cull none\n"
              "texobj init mem+0x40000 64x64 fmt=4 wrap=1,1 mip=0 min=1 mag=1 lod=0..0 bias=0 tlut=0\n"
              "texobj wrap mem+0x40000 64x64 fmt=4 wrap=0,2 mip=0 min=1 mag=1 lod=0..0 bias=0 tlut=0\n"
              "bp cull back\n");
}

TEST_F(Encode, DecodedStateFollowsTheCommands) {
    static const Mtx m = {{1, 0, 0, 10}, {0, 1, 0, 20}, {0, 0, 1, 30}};
    GXLoadPosMtxImm(m, GX_PNMTX2);
    GXSetCurrentMtx(GX_PNMTX2);
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0, GX_TRUE, GX_SRC_VTX, GX_SRC_REG, GX_LIGHT7, GX_DF_CLAMP, GX_AF_NONE);
    GXSetChanMatColor(GX_COLOR0A0, GXColor{255, 255, 255, 255});
    GXSetNumTevStages(2);
    GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR1A1);
    GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_CPREV, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO);
    GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_4, GX_TRUE, GX_TEVPREV);
    GXSetTevKColorSel(GX_TEVSTAGE1, GX_TEV_KCSEL_K0);
    GXSetAlphaCompare(GX_GREATER, 0, GX_AOP_AND, GX_ALWAYS, 0);
    GXSetBlendMode(GX_BM_SUBTRACT, GX_BL_ONE, GX_BL_ONE, GX_LO_COPY);
    GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
    GXSetFog(GX_FOG_PERSP_LIN, 10.0f, 100.0f, 1.0f, 1000.0f, GXColor{10, 20, 30, 255});
    Mtx44 p;
    C_MTXPerspective(p, 60.0f, 4.0f / 3.0f, 1.0f, 1000.0f);
    GXFogAdjTable adj;
    // The table depends on the projection, so the matrix has to be built first; sending it with
    // GXSetProjection may wait.
    GXInitFogAdjTable(&adj, 640, p);
    GXSetFogRangeAdj(GX_TRUE, 320, &adj);
    GXSetProjection(p, GX_PERSPECTIVE);
    GXSetDispCopySrc(0, 0, 640, 448);
    // The line count is worked out from the source height, so GXSetDispCopySrc must come first.
    // The result is compared below both as the return value and as the decoded state, and the two
    // must agree on 480.
    u32 lines = GXSetDispCopyYScale(GXGetYScaleFactor(448, 480));
    GXFlush();

    const GxPipelineState& st = platform::gx_decoded_state();
    EXPECT_EQ(st.posMtxIdx, GX_PNMTX2);
    // The matrix is stored row by row, four to a row, so elements 3 and 11 are the x and z
    // translations, 10 and 30.
    EXPECT_EQ(st.posMatrix(GX_PNMTX2)[3], 10.0f);
    EXPECT_EQ(st.posMatrix(GX_PNMTX2)[11], 30.0f);
    EXPECT_EQ(st.numChans, 1);
    EXPECT_TRUE(st.chan[GX_CHAN_COLOR0].lighting);
    EXPECT_EQ(st.chan[GX_CHAN_COLOR0].lightMask, 0x80);
    EXPECT_EQ(st.chan[GX_CHAN_COLOR0].ambSrc, GX_SRC_VTX);
    EXPECT_EQ(st.chan[GX_CHAN_COLOR0].diffuseFn, GX_DF_CLAMP);
    EXPECT_EQ(st.matColor[0].a, 255);
    EXPECT_EQ(st.numTevStages, 2);
    EXPECT_EQ(st.tev[1].texCoord, GX_TEXCOORD_NULL);
    EXPECT_EQ(st.tev[1].texMap, GX_TEXMAP_NULL);
    // A null map is enough to switch the texture off; GX_TEX_DISABLE was not passed for this
    // stage.
    EXPECT_FALSE(st.tev[1].texEnable);
    EXPECT_EQ(st.tev[1].channel, GX_COLOR1A1);
    EXPECT_EQ(st.tev[1].colorIn[0], GX_CC_CPREV);
    EXPECT_EQ(st.tev[1].colorScale, GX_CS_SCALE_4);
    EXPECT_EQ(st.tev[1].kColorSel, GX_TEV_KCSEL_K0);
    EXPECT_EQ(st.alphaCompare.comp0, GX_GREATER);
    EXPECT_EQ(st.blend.mode, GX_BM_SUBTRACT);
    EXPECT_FALSE(st.zMode.enable);
    EXPECT_EQ(st.fog.type, GX_FOG_PERSP_LIN);
    EXPECT_EQ(st.fog.startZ, 10.0f);
    EXPECT_EQ(st.fog.farZ, 1000.0f);
    EXPECT_EQ(st.fog.color.g, 20);
    EXPECT_TRUE(st.fog.rangeAdjust);
    EXPECT_EQ(st.fog.rangeCenter, 320);
    EXPECT_EQ(st.fog.rangeTable[9], adj.r[9]);
    EXPECT_GT(adj.r[9], adj.r[0]); // farther from the centre, longer distance
    EXPECT_GE(adj.r[0], 256);
    EXPECT_EQ(st.projection.type, GX_PERSPECTIVE);
    EXPECT_FLOAT_EQ(st.projection.matrix[1][1], p[1][1]);
    EXPECT_FLOAT_EQ(st.projection.matrix[2][3], p[2][3]);
    // The commands carry just six numbers of the matrix. The -1 in the bottom row is not among
    // them, so the decoder has to supply it from the projection type.
    EXPECT_EQ(st.projection.matrix[3][2], -1.0f);
    EXPECT_EQ(lines, 480u);
    EXPECT_EQ(st.copy.xfbLines, 480);
}

TEST_F(Encode, YScaleAndOverscan) {
    EXPECT_EQ(GXGetYScaleFactor(448, 448), 1.0f);
    EXPECT_EQ(GXGetNumXfbLines(448, 1.0f), 448);
    // A scale never writes more lines than asked for.
    for (u16 efb : {128, 240, 448, 480, 528})
        for (u16 xfb : {240, 448, 480, 574}) {
            if (efb > 2 * xfb) continue; // the scaler halves at most
            // The factor is turned back into a line count, the way a copy would use it, so
            // rounding in either function shows up here.
            u16 lines = GXGetNumXfbLines(efb, GXGetYScaleFactor(efb, xfb));
            EXPECT_LE(lines, xfb) << efb << " -> " << xfb;
            // The result may fall up to three lines short. Where more than twice the source height
            // is asked for, the bound is 2 * efb: 128 lines stretched towards 574 need to reach
            // only 253.
            EXPECT_GE(lines + 3, std::min<int>(xfb, 2 * efb)) << efb << " -> " << xfb;
        }

    GXRenderModeObj in{};
    in.fbWidth = 640, in.efbHeight = 480, in.xfbHeight = 480;
    in.viXOrigin = 40, in.viYOrigin = 0, in.viWidth = 640, in.viHeight = 480;
    in.xFBmode = VI_XFBMODE_DF;
    GXRenderModeObj out{};
    // A vertical margin of 16 is taken off at top and bottom, so the three heights drop by 32 to
    // 448 and the origin moves down by 16. With a horizontal margin of 0, width and x origin stay
    // as they were.
    GXAdjustForOverscan(&in, &out, 0, 16);
    EXPECT_EQ(out.fbWidth, 640);
    EXPECT_EQ(out.efbHeight, 448);
    EXPECT_EQ(out.xfbHeight, 448);
    EXPECT_EQ(out.viHeight, 448);
    EXPECT_EQ(out.viYOrigin, 16);
    EXPECT_EQ(out.viXOrigin, 40);
    // Input and output are the same object, so the function must not read a field again after
    // changing it. The margin of 8 applies on both sides: 640 - 16 = 624, and the origin moves
    // from 40 to 48.
    GXAdjustForOverscan(&in, &in, 8, 0); // in place
    EXPECT_EQ(in.fbWidth, 624);
    EXPECT_EQ(in.viXOrigin, 48);
}

TEST_F(Encode, GettersReturnWhatWasSet) {
    GXSetVtxAttrFmt(GX_VTXFMT3, GX_VA_TEX0, GX_TEX_ST, GX_S16, 10);
    GXCompCnt cnt;
    GXCompType type;
    u8 frac;
    // No flush stands between setting and getting, so the getters must answer from what the
    // interface remembers and not from the decoded state.
    GXGetVtxAttrFmt(GX_VTXFMT3, GX_VA_TEX0, &cnt, &type, &frac);
    EXPECT_EQ(cnt, GX_TEX_ST);
    EXPECT_EQ(type, GX_S16);
    EXPECT_EQ(frac, 10);
    GXSetViewport(1, 2, 3, 4, 0.25f, 0.75f);
    f32 v[6];
    // The six values come back in the argument order of GXSetViewport: index 3 is the height and
    // index 5 the far depth.
    GXGetViewportv(v);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[3], 4.0f);
    EXPECT_EQ(v[5], 0.75f);
    GXSetCullMode(GX_CULL_ALL);
    GXCullMode cm;
    GXGetCullMode(&cm);
    EXPECT_EQ(cm, GX_CULL_ALL);
}

} // namespace
} // namespace gx_test
