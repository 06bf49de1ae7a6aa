// "Kvt3_Cpt_Texture2Envmap": compartment geometry drawn with its first texture; the second is bound
// with its matrix and generator, though no stage reads it.
#include "source/rendermethods/kvt3method.h"

KVT3_RENDER_METHOD(Kvt3_Cpt_Texture2Envmap, kCptTwoLayer, kDrawCptSingleBindingTwo, 5, 0x00, 0x00);
