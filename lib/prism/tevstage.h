#pragma once
// Texture-environment stages: how the graphics processor combines texture colours, rasterised vertex
// colours and constants, in up to 16 stages. A `Prism::TevStage` describes one stage; `Use` places
// it in the table of 16 stages (`Prism::TevStages::gTevStages`, slot i = hardware stage i) and
// `SetHardware` sends the first `gNumActiveStages` of them, only when something changed since the
// last send (every setter, `Use`, `SetNumActiveStages` and `ResetToDefault` mark the table changed;
// `SetPS2StyleOverBright` only when a switch changes). With the overbright switches on, the last
// active stage's colour (alpha) scale is raised one step when it is x1 or x2, doubling the result.
// A slot above 15, or a number of active stages outside 1-16, is refused with a report.
//
// Main thread, while drawing; the table is not locked.

namespace Prism {

class TevStage {
public:
    // Texture x rasterised colour, texture alpha x rasterised alpha; map 0, coordinate 0, colour 0.
    constexpr TevStage() = default;

    void SetAlphaIn(int a, int b, int c, int d);
    void SetAlphaOp(int operation, int bias, int scale, bool clamp, int outputRegister);
    void SetColourIn(int a, int b, int c, int d);
    void SetColourOp(int operation, int bias, int scale, bool clamp, int outputRegister);
    void SetKAlphaSel(int selection);
    void SetTextureMapAndUVs(int textureMap, int textureCoordinate);
    void SetColourSource(int channel);
    // Copies this stage into table slot 0-15 (nothing when it is that slot).
    void Use(unsigned slot) const;

    static void SetNumActiveStages(unsigned char count);
    static void SetPS2StyleOverBright(bool colours, bool alpha);
    // Slot 0 the default stage; slot i (1-15) reads map i with coordinate i and outputs white with
    // the constant alpha; one active stage.
    static void ResetToDefault();
    static void SetHardware();

    // One half of a stage: inputs a-d, then d + (1 - c) a + c b with the operation, bias, scale
    // (0 x1, 1 x2, 2 x4, 3 /2), clamp and output register. Codes are the graphics processor's.
    struct Combiner {
        int in[4];
        int op = 0;   // add
        int bias = 0; // zero
        int scale = 0;
        bool clamp = true;
        int out = 0; // previous
    };

    Combiner mAlpha{{7, 4, 5, 7}};      // zero, texture alpha, rasterised alpha, zero
    Combiner mColour{{15, 8, 10, 15}};  // zero, texture colour, rasterised colour, zero
    int mTextureMap = 0;
    int mTextureCoordinate = 0;
    int mColourChannel = 4; // colour 0 with alpha 0
    int mKColourSel = 12;   // constant colour 0
    int mKAlphaSel = 0;     // 1.0
};

namespace TevStages {
constexpr int kSlots = 16;
extern TevStage gTevStages[kSlots];
extern unsigned char gNumActiveStages;
extern int gTevStageDirtyFlag;
extern int gPS2StyleOverBrightColours;
extern int gPS2StyleOverBrightAlpha;
} // namespace TevStages

} // namespace Prism
