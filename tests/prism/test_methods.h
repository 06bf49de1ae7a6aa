#pragma once
// Render methods made from the render-function template for the graphics-library tests and fuzz
// targets (the game's own methods are not built into these programs). Each draws with block 0 (or
// blocks 3 and 4) by submitting its primitive with the state of its "State" field, and counts its
// block calls. Define them once per program by including "tests/prism/test_methods_impl.h" in one
// file.
//
//   Test_PosColour    0 "Parameters" 16, 1 "Coordinates" 12 (f32 xyz), 2 "Colours" 4 (RGBA8),
//                     3 "State" 60; default stream 00 00.
//   Test_PosColourUV  as Test_PosColour, 4 "UV" 8 (f32 st); default stream 04 00 00 00.
//   Test_Blocks       as Test_PosColour, 4 "GeomName_ComputationIndex" 4 (the computation field);
//                     blocks 3 and 4; default stream 00 00.
//   Test_Upload       as Test_PosColour with the vertices uploaded: 2 upload slots, 1 fixed and 1
//                     sized scratch entry; default stream 03 01 0C 02 04 FF FF 00 00.
//   Test_Model        as Test_PosColour, 4 "MVMatrix" 64 (a big-endian matrix, logged by block 0);
//                     the method of the model writer's primitives (tools/modelobject).

#include "lib/prism/rendertemplate.h"

#include <vector>

extern Prism::RenderMethod rm_Test_PosColour;
extern Prism::RenderMethod rm_Test_PosColourUV;
extern Prism::RenderMethod rm_Test_Blocks;
extern Prism::RenderMethod rm_Test_Upload;
extern Prism::RenderMethod rm_Test_Model;

namespace prism_test {

// Calls of the blocks: [0] block 0, [3] block 3, [4] block 4.
extern int gBlockCalls[5];
// The matrices block 0 of Test_Model read, in draw order.
extern std::vector<MATRIX4> gModelMatrices;

} // namespace prism_test
