/*
 * Checks the packed event parameters bit by bit, then compares the registered shared settings with
 * a table of expected values. The packing tests build their expected words from shifts, and the
 * decoder tests feed packed words back through the unpackers to show which bits each output reads.
 * The settings tests start from a newly initialised dvar system, run a registration function and
 * look the results up by hash.
 */
#include "bgame/bg_shared_rules.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>

#include "bgame/bg_settings.h"
#include "core/config/dvar.h"

namespace {

// Fields are written through the layouts by hand here, not through the encoders.
TEST(BgEventParm, FormatsPlaceFieldsAtTheirBits) {
  // Six bits of the first value, five of the second, then four bits that are set whatever the
  // input: 0x2A | 0x540 | 0x7800 = 0x7D6A.
  EXPECT_EQ(BG_PackEventParmA(nullptr, 0x2A, 0x15), 0x2Au | 0x15u << 6 | 0xFu << 11);
  // b = 0xABC: bits 0-6 go to 6-12, bit 7 to 13, bits 8-11 to 14-17.
  EXPECT_EQ(BG_PackEventParmB(nullptr, 0xABC, false, 7), 7u | 0x3Cu << 6 | 1u << 13 | 0xAu << 14 | 0xFu << 18);
  // Bit 7 of 0x03C is clear, yet bit 13 is expected because the flag is true. The case above has
  // the flag false and gets bit 13 from b, so either source sets it.
  EXPECT_EQ(BG_PackEventParmB(nullptr, 0x03C, true, 7), 7u | 0x3Cu << 6 | 1u << 13 | 0xFu << 18);
  // The fraction is scaled by 16384, so 0.5 is stored as 8192 from bit 4 up, between the 4-bit
  // value and the one at bit 20: 0x2120009 in all.
  EXPECT_EQ(BG_PackEventParmC(nullptr, 0.5f, 9, 33), 9u | 8192u << 4 | 33u << 20);
  // Both inputs fill their fields, six bits and nine bits, and the constant four bits follow
  // directly, so the word is an unbroken run of ones, 0x7FFFF.
  EXPECT_EQ(BG_PackEventParmD(nullptr, 0x1FF, 63), 63u | 0x1FFu << 6 | 0xFu << 15);
}

TEST(BgEventParm, FieldsDoNotSpillIntoTheirNeighbours) {
  // 0x40 is the first value too big for six bits and 0x20 the first too big for five. Both mask to
  // zero, which leaves the constant bits alone.
  EXPECT_EQ(BG_PackEventParmA(nullptr, 0x40, 0x20), 0xFu << 11);
  // The same check for the nine-bit and six-bit fields: 0x200 and 0x40 each have just the bit
  // above their field set.
  EXPECT_EQ(BG_PackEventParmD(nullptr, 0x200, 0x40), 0xFu << 15);
  // A fraction of 4 or more cannot reach the field above it.
  EXPECT_EQ(BG_PackEventParmC(nullptr, 4.0f, 0, 0) >> 20, 0u);
}

TEST(BgEventParm, DecodersReturnTheirBitRanges) {
  uint32_t f1, f2, f3, f4, f5;
  // 26 ones, more than format D occupies. Decoding it shows that bits above the top field are
  // ignored and how wide each output is.
  const uint32_t all = 0x3FFFFFFu;
  BG_UnpackEventParmA(BG_PackEventParmA(nullptr, 5, 0x1F), &f1, &f2, &f3, &f4);
  EXPECT_EQ(f1, 0xFu);   // bits 7-10: b's upper four bits
  EXPECT_EQ(f2, 0xFu);   // bits 11-14: always set
  EXPECT_EQ(f3, 1u);     // bit 6: b's lowest bit
  EXPECT_EQ(f4, 5u);
  // 0x57F has its low seven bits set, bit 7 clear and 5 in its upper four bits, so f2 can be 1
  // only through the flag.
  BG_UnpackEventParmB(BG_PackEventParmB(nullptr, 0x57F, true, 3), &f1, &f2, &f3, &f4, &f5);
  EXPECT_EQ(f1, 0x7Fu);
  EXPECT_EQ(f2, 1u);
  EXPECT_EQ(f3, 5u);
  EXPECT_EQ(f4, 0xFu);
  EXPECT_EQ(f5, 3u);
  float f = 0.0f;
  // The outputs come from the highest field down, the reverse of the packing order: 33, then the
  // fraction, then 9. The fraction is compared exactly because 8192 / 16384 is 0.5 without
  // rounding.
  BG_UnpackEventParmC(BG_PackEventParmC(nullptr, 0.5f, 9, 33), &f1, &f, &f2);
  EXPECT_EQ(f1, 33u);
  EXPECT_EQ(f, 0.5f);
  EXPECT_EQ(f2, 9u);
  BG_UnpackEventParmD(all, &f1, &f2, &f3, &f4);
  EXPECT_EQ(f1, 0x1Fu);
  EXPECT_EQ(f2, 0xFu);
  EXPECT_EQ(f3, 0xFu);
  EXPECT_EQ(f4, 0x3Fu);
  // The decoder cuts the nine-bit value in two: 0x1A5 is 1101 00101 in binary, so f1 gets the low
  // five bits (5) and f2 the upper four (0xD).
  BG_UnpackEventParmD(BG_PackEventParmD(nullptr, 0x1A5, 2), &f1, &f2, &f3, &f4);
  EXPECT_EQ(f1, 0x05u);
  EXPECT_EQ(f2, 0xDu);
  EXPECT_EQ(f3, 0xFu);
  EXPECT_EQ(f4, 2u);
}

// One expected setting. The same fields serve all the types, and type decides how the test reads
// value, min and max; for a bool the limits are not compared.
struct SettingRow {
  uint32_t hash;
  uint8_t type;
  // Components left out of the initialiser are zero. The test reads one, three or four of them
  // according to the type.
  float value[4];  // enum: the default index; int and bool: the value
  // The limits are double so that INT_MAX survives: a float would round 2147483647 up to
  // 2147483648, which no longer fits an int when cast back.
  double min;      // enum: 0
  double max;      // enum: the last index
  // Compared as a whole word, so an additional flag bit fails a row just as a missing one does.
  uint32_t flags;
};

// The registrations as the shared settings registration leaves them: blocks given 0x10
// (block 3: 0x8C), and rows with flags of their own.
const SettingRow kSettingRows[] = {
    {0xCC43111D, DVAR_TYPE_FLOAT, {100.0f}, 0.0f, FLT_MAX, 0x4},
    {0x1CD0B316, DVAR_TYPE_FLOAT, {0.025f}, 0.0f, 1.0f, 0x4},
    {0x655E24E7, DVAR_TYPE_FLOAT, {1.0f}, 0.0f, 1.0f, 0x4},
    {0xC9F11714, DVAR_TYPE_FLOAT, {1.0f}, 0.0f, 1.0f, 0x4},
    {0x9E4C5DF5, DVAR_TYPE_FLOAT, {0.01f}, 0.0f, 1.0f, 0x4},
    {0x5580051A, DVAR_TYPE_INT, {300}, 0, INT_MAX, 0x4},
    {0x1387083D, DVAR_TYPE_FLOAT, {10.0f}, 0.0f, FLT_MAX, 0x4},
    {0x1CC56362, DVAR_TYPE_INT, {1}, 0, 1, 0x0},
    {0x17C4711C, DVAR_TYPE_BOOL, {0}, 0, 0, 0x4},
    {0x15CE2988, DVAR_TYPE_BOOL, {0}, 0, 0, 0x10},
    {0x5CF42335, DVAR_TYPE_FLOAT, {0.087f}, -10.0f, 10.0f, 0x10},
    {0x8D8B11D3, DVAR_TYPE_FLOAT, {0.913f}, -10.0f, 10.0f, 0x10},
    {0x8F9C12F9, DVAR_TYPE_VEC3, {0.25f, 0.75f, 1.5f}, 0.0f, 10.0f, 0x10},
    {0x22F4D58A, DVAR_TYPE_VEC3, {2.0f, 2.5f, 3.0f}, 0.0f, 10.0f, 0x10},
    {0xC146DDF8, DVAR_TYPE_FLOAT, {8.0f}, 0.0f, 100.0f, 0x4},
    {0x4C20E779, DVAR_TYPE_VEC3, {1.0f, 1.0f, 1.0f}, 0.0f, 8.0f, 0x4},
    {0xDF79AA0A, DVAR_TYPE_VEC3, {1.0f, 1.0f, 1.0f}, 0.0f, 8.0f, 0x4},
    {0x3E613F80, DVAR_TYPE_ENUM, {0}, 0, 3, 0x4},
    {0xA386EF0D, DVAR_TYPE_ENUM, {1}, 0, 2, 0x4},
    {0x60E80AEC, DVAR_TYPE_ENUM, {1}, 0, 2, 0x4},
    {0xAA1BCCA0, DVAR_TYPE_BOOL, {0}, 0, 0, 0x4},
    {0x27144D2B, DVAR_TYPE_BOOL, {1}, 0, 0, 0x10},
    {0x4B5B6464, DVAR_TYPE_FLOAT, {1.0f}, 0.25f, 1.0f, 0x10},
    {0x56BCAF17, DVAR_TYPE_INT, {4}, 0, 4, 0x10},
    {0xFBBDC489, DVAR_TYPE_BOOL, {1}, 0, 0, 0x10},
    {0x3F94C2B1, DVAR_TYPE_FLOAT, {0.25f}, 0.015625f, 32.0f, 0x10},
    {0x96805472, DVAR_TYPE_FLOAT, {4.0f}, 0.0f, 64.0f, 0x4},
    {0xA655B2BA, DVAR_TYPE_FLOAT, {4.0f}, 0.0f, 64.0f, 0x4},
    {0x81B27339, DVAR_TYPE_BOOL, {0}, 0, 0, 0x10},
    {0x17D5AF83, DVAR_TYPE_FLOAT, {256.0f}, -1.0f, 100000.0f, 0x10},
    {0x3A4E8FB8, DVAR_TYPE_VEC3, {1.0f, 1.0f, 1.0f}, -1.0f, 1.0f, 0x10},
    {0xD103D9FA, DVAR_TYPE_FLOAT, {1.0f}, 0.0f, 100.0f, 0x10},
    {0xBCD821E0, DVAR_TYPE_FLOAT, {1.0f}, -100.0f, 100.0f, 0x10},
    {0x2E97733E, DVAR_TYPE_FLOAT, {1.0f}, -100.0f, 100.0f, 0x10},
    {0xAD1C57CB, DVAR_TYPE_FLOAT, {1.0f}, -100.0f, 100.0f, 0x10},
    {0xB19DD5F8, DVAR_TYPE_FLOAT, {40.0f}, 0.0f, 100.0f, 0x10},
    {0x91073FE2, DVAR_TYPE_FLOAT, {0.0f}, -100.0f, 100.0f, 0x10},
    {0x65CF3428, DVAR_TYPE_FLOAT, {40.0f}, 0.0f, 100.0f, 0x10},
    {0xAD6222A3, DVAR_TYPE_FLOAT, {0.5f}, 0.0f, 10.0f, 0x10},
    {0x10DE046C, DVAR_TYPE_FLOAT, {2.0f}, 0.0f, 10.0f, 0x10},
    {0x5F5BBA84, DVAR_TYPE_FLOAT, {50.0f}, 0.0f, 1000.0f, 0x10},
    {0xA0CC0529, DVAR_TYPE_INT, {1}, 0, 4, 0x10},
    {0x958381CC, DVAR_TYPE_FLOAT, {800.0f}, 0.0f, 2400.0f, 0x10},
    {0x5F0D2F61, DVAR_TYPE_FLOAT, {5.0f}, 0.0f, 100.0f, 0x10},
    {0x6BDF806F, DVAR_TYPE_FLOAT, {-55.0f}, -100.0f, 100.0f, 0x40},
    {0xE25B375F, DVAR_TYPE_FLOAT, {0.0f}, -100.0f, 100.0f, 0x40},
    {0xCD3D077C, DVAR_TYPE_INT, {2}, 1, 3, 0x10},
    {0xFAC3781D, DVAR_TYPE_BOOL, {0}, 0, 0, 0x4},
    {0x1FA771C1, DVAR_TYPE_BOOL, {0}, 0, 0, 0x10},
    {0x6910C566, DVAR_TYPE_BOOL, {0}, 0, 0, 0x10},
    {0xC125AFDA, DVAR_TYPE_FLOAT, {10.0f}, 1.0f, 50.0f, 0x10},
    {0x26BAE691, DVAR_TYPE_FLOAT, {1000.0f}, 1.0f, 16384.0f, 0x10},
    {0x64DA9EF8, DVAR_TYPE_FLOAT, {50.0f}, 25.0f, 16384.0f, 0x10},
    {0xD18BE96F, DVAR_TYPE_FLOAT, {900.0f}, 1.0f, 16384.0f, 0x10},
    {0xCECCFC09, DVAR_TYPE_FLOAT, {1.0f}, 0.0f, 1.0f, 0x10},
    {0x05979D0C, DVAR_TYPE_FLOAT, {1.0f}, 0.0f, 1.0f, 0x10},
    {0xD30C9806, DVAR_TYPE_ENUM, {0}, 0, 2, 0x8C},
    {0x58193356, DVAR_TYPE_BOOL, {0}, 0, 0, 0x8C},
    {0x6DD85E4F, DVAR_TYPE_BOOL, {1}, 0, 0, 0x8C},
    {0xAEAAED1F, DVAR_TYPE_BOOL, {0}, 0, 0, 0x4},
    {0xF00EBF7C, DVAR_TYPE_FLOAT, {1.0f}, 0.0f, 25.0f, 0x8C},
    {0x285B76ED, DVAR_TYPE_FLOAT, {1.0f}, 0.0f, 10.0f, 0x8C},
    {0xB7A56426, DVAR_TYPE_BOOL, {0}, 0, 0, 0x8C},
    {0x76E5D5A7, DVAR_TYPE_FLOAT, {1.0f}, 0.0f, 2.0f, 0x8C},
    {0xA51DCD4A, DVAR_TYPE_FLOAT, {0.0f}, -1.0f, 1.0f, 0x8C},
    {0xEFC39601, DVAR_TYPE_INT, {0}, 0, 3, 0x8C},
    {0xA6EC14F3, DVAR_TYPE_BOOL, {0}, 0, 0, 0x40},
    {0x60DA7280, DVAR_TYPE_VEC3, {131072.0f, 131072.0f, 131072.0f}, -131072.0f, 131072.0f, 0x40},
    {0x4FE58572, DVAR_TYPE_BOOL, {0}, 0, 0, 0x40},
    {0x4F9164A9, DVAR_TYPE_VEC3, {131072.0f, 131072.0f, 131072.0f}, -131072.0f, 131072.0f, 0x40},
    {0x482A46A8, DVAR_TYPE_INT, {2}, 0, 2, 0x8C},
    {0x0006D120, DVAR_TYPE_FLOAT, {1.0f}, 0.0f, 8.0f, 0x8C},
    {0xD34BFB26, DVAR_TYPE_INT, {0}, 0, 5, 0x8C},
    {0x3DD16BAB, DVAR_TYPE_ENUM, {0}, 0, 3, 0x8C},
    {0xB127BF43, DVAR_TYPE_FLOAT, {1.0f}, 0.0f, 1.0f, 0x8C},
    {0xA2CAD3F6, DVAR_TYPE_FLOAT, {0.001f}, 0.0f, 1000.0f, 0x8C},
    {0x478EEBD7, DVAR_TYPE_FLOAT, {1.0f}, 0.01f, 5.0f, 0x8C},
    {0xADA49B35, DVAR_TYPE_FLOAT, {1.0f}, 0.0f, FLT_MAX, 0x8C},
    {0x4550D504, DVAR_TYPE_FLOAT, {1.0f}, 0.0f, FLT_MAX, 0x8C},
    {0x5682BA40, DVAR_TYPE_VEC4, {1.0f, 0.8f, 0.5f, 0.0f}, 0.0f, FLT_MAX, 0x8C},
    {0x160C99C8, DVAR_TYPE_FLOAT, {6.5f}, 0.0f, 100.0f, 0x8C},
    {0xEA461894, DVAR_TYPE_VEC4, {1.0f, 1.0f, 1.0f, 0.0f}, 0.0f, FLT_MAX, 0x8C},
    {0xCEE1F7EC, DVAR_TYPE_FLOAT, {1.0f}, 0.0f, 1.0f, 0x8C},
    {0x6A9B8414, DVAR_TYPE_BOOL, {0}, 0, 0, 0x8C},
    {0x9C07468A, DVAR_TYPE_FLOAT, {0.0f}, 0.0f, 10000.0f, 0x10},
    {0x97EAADB4, DVAR_TYPE_FLOAT, {30.0f}, 0.0f, 10000.0f, 0x10},
    {0xBE9F3EB1, DVAR_TYPE_BOOL, {1}, 0, 0, 0x44},
    {0x307544A6, DVAR_TYPE_BOOL, {0}, 0, 0, 0x4},
    {0x17CAE392, DVAR_TYPE_ENUM, {3}, 0, 4, 0x10},
    {0x04A20065, DVAR_TYPE_BOOL, {1}, 0, 0, 0x44},
    {0xDDAD0983, DVAR_TYPE_BOOL, {1}, 0, 0, 0x44},
    {0x41ACA818, DVAR_TYPE_BOOL, {1}, 0, 0, 0x10},
    {0x329E738B, DVAR_TYPE_FLOAT, {0.0f}, -20.0f, 20.0f, 0x10},
    {0xA764D6B1, DVAR_TYPE_FLOAT, {10.0f}, -10.0f, 32.0f, 0x10},
    {0x0B7C41FC, DVAR_TYPE_FLOAT, {0.0f}, -20.0f, 20.0f, 0x10},
    {0xC7BB2C0D, DVAR_TYPE_FLOAT, {-10.0f}, -10.0f, 32.0f, 0x10},
    {0xE5F0390D, DVAR_TYPE_FLOAT, {0.02f}, 0.0001f, 1.0f, 0x10},
    {0xBD320E15, DVAR_TYPE_FLOAT, {2.84f}, -10.16f, 28.81f, 0x10},
    {0x1D536CC1, DVAR_TYPE_FLOAT, {7.823f}, -10.16f, 28.81f, 0x10},
    {0x880103DF, DVAR_TYPE_FLOAT, {12.81f}, -10.16f, 28.81f, 0x10},
    {0xB0417920, DVAR_TYPE_FLOAT, {-3.17f}, -7.5f, 7.5f, 0x10},
    {0xF3E72334, DVAR_TYPE_FLOAT, {-0.0651f}, -7.5f, 7.5f, 0x10},
    {0xC7885FBA, DVAR_TYPE_FLOAT, {1.47f}, -7.5f, 7.5f, 0x10},
    {0x9089753E, DVAR_TYPE_FLOAT, {-3.17f}, -7.5f, 7.5f, 0x10},
    {0xB740DB60, DVAR_TYPE_FLOAT, {2.3f}, -7.5f, 7.5f, 0x10},
    {0xC4A5221D, DVAR_TYPE_FLOAT, {0.0f}, 0.0f, 4096.0f, 0x10},
    {0x7A92F215, DVAR_TYPE_FLOAT, {512.0f}, 0.0f, 4096.0f, 0x10},
    {0xFDB5511A, DVAR_TYPE_FLOAT, {2.0f}, 0.0f, 4096.0f, 0x10},
    {0xB6675DD4, DVAR_TYPE_FLOAT, {0.95f}, 0.0f, 0.9999f, 0x10},
    {0xD1C22694, DVAR_TYPE_FLOAT, {0.2f}, 0.0f, 0.9999f, 0x10},
    {0x46F2937D, DVAR_TYPE_FLOAT, {16.0f}, 0.0f, 32.0f, 0x8C}
};

// Gives each test its own dvar system. Without the restart, settings registered by one test, with
// that test's flags, would still be there for the next, and the block test expects different flags
// from the shared registration.
class BgSettingBlocks : public ::testing::Test {
 protected:
  void SetUp() override {
    Dvar_Shutdown();
    Dvar_Init();
  }
  void TearDown() override { Dvar_Shutdown(); }
};

TEST_F(BgSettingBlocks, SharedRegistrationLeavesEveryRowAsListed) {
  BG_RegisterSharedSettings();
  // Pins the length of the table, so a row lost in an edit fails here instead of silently
  // narrowing the check. The loop goes from the table to the registry, so it speaks for the listed
  // hashes.
  EXPECT_EQ(std::size(kSettingRows), 111u);
  for (const SettingRow& row : kSettingRows) {
    // Rows share the same assertion lines, so the hash in the trace is what tells a failing row
    // from the others.
    SCOPED_TRACE(::testing::Message() << std::hex << row.hash);
    const Dvar* dvar = Dvar_FindByHash(row.hash);
    // An assert rather than an expect, because the lines below dereference the pointer; a missing
    // setting therefore ends the test and later rows are not reached.
    ASSERT_NE(dvar, nullptr);
    EXPECT_EQ(dvar->type, row.type);
    EXPECT_EQ(dvar->flags, row.flags);
    switch (row.type) {
      case DVAR_TYPE_BOOL:
        EXPECT_EQ(dvar->current.enabled, row.value[0] != 0.0f);
        break;
      case DVAR_TYPE_INT:
        EXPECT_EQ(dvar->current.integer, static_cast<int>(row.value[0]));
        EXPECT_EQ(dvar->domain.integer.min, static_cast<int>(row.min));
        EXPECT_EQ(dvar->domain.integer.max, static_cast<int>(row.max));
        break;
      case DVAR_TYPE_ENUM:
        EXPECT_EQ(dvar->current.integer, static_cast<int>(row.value[0]));
        // The row stores the last index, not the count: a max of 4 means five strings.
        EXPECT_EQ(dvar->domain.enumeration.stringCount, static_cast<int>(row.max) + 1);
        break;
      default: {
        // Float, vec3 and vec4 share this branch, and one min and max pair covers all components
        // of a vector. Exact comparison works because the float limits pass through double
        // unchanged.
        const int n = row.type == DVAR_TYPE_FLOAT ? 1 : row.type == DVAR_TYPE_VEC3 ? 3 : 4;
        for (int i = 0; i < n; ++i) EXPECT_EQ(dvar->current.vector[i], row.value[i]) << i;
        EXPECT_EQ(dvar->domain.value.min, static_cast<float>(row.min));
        EXPECT_EQ(dvar->domain.value.max, static_cast<float>(row.max));
      }
    }
  }
}

TEST_F(BgSettingBlocks, EnumValueNamesAreTheShownOnes) {
  BG_RegisterSharedSettings();
  const Dvar* dvar = Dvar_FindByHash(0x17CAE392);
  ASSERT_NE(dvar, nullptr);
  // Asserted before the strings are indexed, since index 3 must exist. It is also this setting's
  // default in the table, so "Linear" is the name of the default value.
  ASSERT_EQ(dvar->domain.enumeration.stringCount, 5);
  EXPECT_STREQ(dvar->domain.enumeration.strings[0], "Perceptual");
  EXPECT_STREQ(dvar->domain.enumeration.strings[3], "Linear");
  const Dvar* hq = Dvar_FindByHash(0x3DD16BAB);
  ASSERT_NE(hq, nullptr);
  EXPECT_STREQ(hq->domain.enumeration.strings[2], "PostSun HQ");
}

TEST_F(BgSettingBlocks, BlockArgumentReachesOnlyRowsWithoutFlagsOfTheirOwn) {
  // Calls one block directly with a value the shared registration does not use. The first row,
  // 0x8C in the table, must take the 0x1 given here, while the other two must keep the 0x4 and
  // 0x40 they also have in the table.
  BG_RegisterDvarBlock3(0x1);
  EXPECT_EQ(Dvar_FindByHash(0xD30C9806)->flags, 0x1u);
  EXPECT_EQ(Dvar_FindByHash(0xAEAAED1F)->flags, 0x4u);
  EXPECT_EQ(Dvar_FindByHash(0xA6EC14F3)->flags, 0x40u);
}

}  // namespace
