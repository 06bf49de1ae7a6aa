// Skinning of the skin render methods.
#include "source/rendermethods/skin.h"

#include "platform/bytes.h"
#include "source/system/debugmsg.h"

#include <cstring>

namespace RenderMethods {

// Turns weight records into matrix loads for the command FIFO: each record is decoded, its palette
// matrices are blended, the result is taken through the model-view matrix and packed big-endian.
// SkinUsableRecords comes first, and its answer is the count to pass on, because the blend does no
// range checks. Both read records through ReadRecord, so the check sees the same bones and weights
// as the blend. The double-precision variant repeats the arithmetic for comparison.
const SkinConstants skin_constants = {&GXWGFifo, 0x10000B00u, 0x10000804u};

// Each counter grows on every occurrence, but the message is printed only when it was 0, so a bad
// model does not flood the log each frame.
int gSkinCountsCut = 0;
int gSkinCountsRefused = 0;
int gSkinBonesRefused = 0;

namespace {

struct Record {
    float w[3];
    unsigned bone[3];
};

Record ReadRecord(const u8* record) {
    Record r;
    for (int k = 0; k < 3; ++k) {
        // The same 32 bits serve twice: 0x3F000005 gives bone 5 and a weight of about 0.5000003.
        // The weight keeps the bone bits, so a nonzero bone number also makes its weight nonzero.
        const u32 bits = load_be_u32(record + 4 * k);
        r.bone[k] = bits & 0xFFu;
        std::memcpy(&r.w[k], &bits, sizeof bits);
    }
    return r;
}

void ReadPaletteMatrix(const u8* palette, unsigned bone, float out[4][4]) {
    // No bounds check: bone 5 reads 64 bytes from offset 320, so the palette must reach that far.
    const u8* m = palette + bone * kPaletteMatrixSize;
    for (int i = 0; i < 16; ++i)
        out[i / 4][i % 4] = load_be_f32(m + 4 * i);
}

void ReadModelView(const void* data, float out[4][4]) {
    const u8* m = static_cast<const u8*>(data);
    for (int i = 0; i < 16; ++i)
        out[i / 4][i % 4] = load_be_f32(m + 4 * i);
}

} // namespace

void SkinGenerateMatrices(const u8* record, const u8* palette, const float mv[4][4], float out[3][4]) {
    const Record r = ReadRecord(record);
    float b[4][4];
    ReadPaletteMatrix(palette, r.bone[0], b);
    // With a single bone the matrix is taken unscaled and w[0] is ignored, even if it is not
    // exactly 1.
    if (r.w[1] != 0.0f) {
        // Three bones always: the third's weight is 0 when only two are used.
        float p1[4][4], p2[4][4];
        ReadPaletteMatrix(palette, r.bone[1], p1);
        // The third matrix is read even when its weight is 0, so its bone number must be valid
        // too.
        ReadPaletteMatrix(palette, r.bone[2], p2);
        for (int k = 0; k < 4; ++k)
            for (int c = 0; c < 4; ++c)
                b[k][c] = r.w[0] * b[k][c] + r.w[1] * p1[k][c] + r.w[2] * p2[k][c];
    }
    // The model-view is indexed [k][row], that is transposed, because it is a row-vector matrix
    // while the palette is column-vector. Its translation sits in mv[3] and lands in column 3 of
    // the result when the bottom row of b is 0, 0, 0, 1.
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 4; ++c)
            out[row][c] = mv[0][row] * b[0][c] + mv[1][row] * b[1][c] + mv[2][row] * b[2][c] + mv[3][row] * b[3][c];
}

void SkinGenerateMatricesReference(const u8* record, const u8* palette, const float mv[4][4], double out[3][4]) {
    const Record r = ReadRecord(record);
    const bool single = r.w[1] == 0.0f;
    float p[3][4][4] = {};
    for (int j = 0; j < (single ? 1 : 3); ++j)
        ReadPaletteMatrix(palette, r.bone[j], p[j]);
    double b[4][4];
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 4; ++c) {
            // Each factor is widened before multiplying, so no float rounding enters the products.
            // The single-bone test must match the one in SkinGenerateMatrices or the two would
            // diverge.
            b[k][c] = single ? double(p[0][k][c])
                                      : double(r.w[0]) * p[0][k][c] + double(r.w[1]) * p[1][k][c] +
                                            double(r.w[2]) * p[2][k][c];
        }
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += double(mv[k][row]) * b[k][c];
            out[row][c] = sum;
        }
}

void SkinGeneratePosAndNormalMatrices(const void* weights, int count, const void* palette, const void* modelView) {
    // The loads of up to ten records are gathered and written into the FIFO in one go: byte for byte
    // what the single writes would send, at a fraction of the calls.
    constexpr unsigned kLoadBytes = 5 + 48 + 5 + 36;
    // One record takes 94 bytes, ten take 940. The count must not exceed ten, or the slot
    // addresses below run past the matrix slots.
    u8 loads[kSkinSlots * kLoadBytes];
    float mv[4][4];
    ReadModelView(modelView, mv);
    const u8* record = static_cast<const u8*>(weights);
    const u8* matrices = static_cast<const u8*>(palette);
    u8* at = loads;
    for (int i = 0; i < count; ++i, record += kWeightRecordSize) {
        float g[3][4];
        SkinGenerateMatrices(record, matrices, mv, g);
        store_be_u32(at, skin_constants.positionHeader);
        // Slot 9 gives 108, which matches a vertex index of 3 x 9 = 27 rows of four words.
        at[4] = static_cast<u8>(12 * i);
        at += 5;
        for (int row = 0; row < 3; ++row)
            for (int c = 0; c < 4; ++c, at += 4)
                store_be_f32(at, g[row][c]);
        store_be_u32(at, skin_constants.normalHeader);
        // Slot 9 gives 81, so its load goes to 0x451. Only three columns follow: a normal is a
        // direction and takes no translation.
        at[4] = static_cast<u8>(9 * i);
        at += 5;
        for (int row = 0; row < 3; ++row)
            for (int c = 0; c < 3; ++c, at += 4)
                store_be_f32(at, g[row][c]);
        // Sends when the buffer is full or the last record is packed; a count of 0 sends nothing.
        if (at == loads + sizeof loads || i + 1 == count) {
            skin_constants.fifo->copy(loads, static_cast<u32>(at - loads));
            at = loads;
        }
    }
}

int SkinUsableRecords(const void* weights, int count, int paletteCount) {
    // Null weights share the counter and the message of a bad count.
    if (count <= 0 || !weights) {
        if (gSkinCountsRefused++ == 0)
            DebugMsg("WARNING: skin render method: %d weight records; primitive skipped\n", count);
        return 0;
    }
    if (count > kSkinSlots) {
        if (gSkinCountsCut++ == 0)
            DebugMsg("WARNING: skin render method: %d weight records, the hardware has %d slots; %d drawn\n", count,
                     kSkinSlots, kSkinSlots);
        count = kSkinSlots;
    }
    // The bones are checked after the cut, so a bad bone in a record past the tenth does not
    // refuse the primitive.
    const u8* record = static_cast<const u8*>(weights);
    for (int i = 0; i < count; ++i, record += kWeightRecordSize) {
        const Record r = ReadRecord(record);
        // This mirrors the branch in SkinGenerateMatrices: bones that the blend will not read are
        // not checked.
        const int used = r.w[1] == 0.0f ? 1 : 3;
        for (int k = 0; k < used; ++k) {
            if (static_cast<int>(r.bone[k]) < paletteCount) continue;
            if (gSkinBonesRefused++ == 0)
                DebugMsg("WARNING: skin render method: bone %u of weight record %d is past the %d palette "
                         "matrices; primitive skipped\n",
                         r.bone[k], i, paletteCount);
            return 0;
        }
    }
    return count;
}

} // namespace RenderMethods
