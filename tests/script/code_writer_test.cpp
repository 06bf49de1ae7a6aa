// The instruction encoder and the bif data writer of tools/script.

#include "platform/bytes.h"
#include "source/ai_script/bsstruct.h"
#include "source/system/crc.h"
#include "tools/script/bif_writer.h"
#include "tools/script/code_writer.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace tools::script;

TEST(CodeWriter, EncodesOperandsTypePairsAndSecondWords) {
    // The 3 is the level the builder writes into calls: it comes back as the top byte of the
    // FNCALL's second word, 0x0300000F.
    CodeBuilder b(3);
    b.arith(BS_OP_ADD, BS_TYPE_FLOAT, BS_TYPE_INT) // left float, right int: pair 0x0203
        .arith(BS_OP_NE, BS_TYPE_INT, BS_TYPE_FLOAT)
        .neg(BS_TYPE_FLOAT)
        .lw(-2)
        .sg(7)
        .push_float(2.5f)
        .push_int(-1)
        .ret(2, true)
        .ret(1, false)
        .gp(9, 1)
        .bifncall(0x1234)
        .op(BS_OP_NOT)
        .ls(3)
        .label("f")
        .fncall(2, "f");
    Code code = b.finish();
    // The opcode sits in the low 16 bits and the operand in the high 16. A two-part operand splits
    // its half into bytes: RETURN 2 with a result is 0x0201 above 0x0015.
    const std::vector<uint32_t> expected = {
        0x02030002, // ADD: right type (int) in bits 31..24, left (float) in 23..16
        0x0302001E, // NE
        0x00030006, // NEG 3
        0xFFFE000F, // LW -2
        0x00070019, // SG 7
        0x00000011, 0x40200000, // PUSH 2.5
        0x00000011, 0xFFFFFFFF, // PUSH -1
        0x02010015, // RETURN k = 2, with result
        0x01000015, // RETURN k = 1
        0x0109001D, // GP field 9 from source 1
        0x1234001A, // BIFNCALL row 0x1234
        0x0000000E, // NOT
        0x00030020, // LS 3
        0x00020014, 0x0300000F, // FNCALL 2 arguments, to word 15 of level 3
    };
    EXPECT_EQ(code.words, expected);
    // Labels count words, not instructions: 13 instructions precede "f", and the two PUSHes take
    // two words each, which gives 15.
    EXPECT_EQ(code.labels.at("f"), 15u);
}

TEST(CodeWriter, JumpsCountWordsFromTheJumpItself) {
    CodeBuilder b;
    b.label("top")
        .push_int(1)     // 0, 1
        .bne("forward")  // 2 -> 6: +4
        .jmp("top")      // 3 -> 0: -3
        .brk("top")      // 4 -> 0: -4
        .brk()           // 5: BREAK 1
        .label("forward")
        .op(BS_OP_TRACE); // 6
    Code code = b.finish();
    EXPECT_EQ(code.words[2], BSMakeInstruction(BS_OP_BNE, 4));
    EXPECT_EQ(code.words[3], BSMakeInstruction(BS_OP_JMP, static_cast<uint16_t>(-3)));
    EXPECT_EQ(code.words[4], BSMakeInstruction(BS_OP_BREAK, static_cast<uint16_t>(-4)));
    EXPECT_EQ(code.words[5], 0x00010016u);
    // The stored half is 0xFFFD, which has to read back as -3 and not as 65533.
    EXPECT_EQ(BSInstructionOperand(code.words[3]), -3);
    EXPECT_EQ(BSInstructionOpcode(code.words[3]), BS_OP_JMP);
}

TEST(CodeWriter, RefusesWhatItCannotEncode) {
    // A jump may name a label defined later, so an unknown name can only be refused once finish()
    // resolves it. A repeated label throws without waiting for finish().
    EXPECT_THROW(CodeBuilder().jmp("nowhere").finish(), std::runtime_error);
    EXPECT_THROW(CodeBuilder().label("a").label("a"), std::runtime_error);
    EXPECT_THROW(CodeBuilder().builtin("FadeIn", 1, 1), std::runtime_error); // no bif table
    CodeBuilder far;
    far.jmp("end");
    // Each filler is one word, so "end" lands at word 40001 and the jump at word 0 would need
    // +40001, beyond the 32767 that a signed 16-bit operand holds.
    for (int i = 0; i < 40000; i++) far.op(BS_OP_TRACE);
    far.label("end");
    EXPECT_THROW(far.finish(), std::runtime_error);
}

TEST(BifWriter, HeaderAndRowsKeyedByTheUpperCaseName) {
    BifTable table;
    CodeBuilder b(0, &table);
    // The first use of a name adds a row to the table, and the row's index becomes the BIFNCALL
    // operand. Case does not matter, so the third call reuses row 0 and the table ends with two
    // rows.
    b.builtin("GetRandomInteger", 1, 2).builtin("FadeIn", 1, 1).builtin("getrandominteger", 1, 2);
    Code code = b.finish();
    EXPECT_EQ(code.words, (std::vector<uint32_t>{BSMakeInstruction(BS_OP_BIFNCALL, 0), BSMakeInstruction(BS_OP_BIFNCALL, 1),
                                                 BSMakeInstruction(BS_OP_BIFNCALL, 0)}));
    ASSERT_EQ(table.rows().size(), 2u);

    std::vector<uint8_t> file = write_bif(table.rows());
    ByteView v(file);
    ASSERT_EQ(file.size(), BS_BIF_HEADER_SIZE + 2 * BS_BIF_ROW_SIZE);
    EXPECT_EQ(v.le_u32(0), 0u);
    EXPECT_EQ(v.le_s32(4), 30);
    EXPECT_EQ(v.le_s32(8), 0x496A0);
    EXPECT_EQ(v.le_u32(12), 2u);
    EXPECT_EQ(v.le_u32(16), BS_BIF_HEADER_SIZE);
    const u32 row1 = BS_BIF_HEADER_SIZE + BS_BIF_ROW_SIZE;
    EXPECT_EQ(v.le_u32(BS_BIF_HEADER_SIZE + BS_BIF_ROW_CRC), GetStringCRC("GETRANDOMINTEGER"));
    EXPECT_EQ(v.le_s16(BS_BIF_HEADER_SIZE + BS_BIF_ROW_POP), 1);
    EXPECT_EQ(v.le_s16(BS_BIF_HEADER_SIZE + BS_BIF_ROW_ARGS), 2);
    EXPECT_EQ(v.le_u32(row1 + BS_BIF_ROW_CRC), GetStringCRC("FADEIN"));
    EXPECT_EQ(v.le_u32(row1), 0u);
    EXPECT_EQ(v.le_u16(row1 + 8), 0u);
    EXPECT_EQ(v.le_u16(row1 + 14), 0u);

    // The options replace the defaults checked above. Moving the row offset to 32 must move the
    // row itself as well as the header word at 16, so the row is read at 32 and the file is 32
    // bytes plus one row.
    BifOptions o;
    o.version = 29;
    o.checkWord = 1;
    o.rowOffset = 32;
    std::vector<uint8_t> old = write_bif({{"NoArgs", -1, 0}}, o);
    ByteView w(old);
    EXPECT_EQ(w.le_s32(4), 29);
    EXPECT_EQ(w.le_s32(8), 1);
    EXPECT_EQ(w.le_u32(16), 32u);
    EXPECT_EQ(w.le_s16(32 + BS_BIF_ROW_POP), -1);
    EXPECT_EQ(old.size(), 32u + BS_BIF_ROW_SIZE);
}

} // namespace
