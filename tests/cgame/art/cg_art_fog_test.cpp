// The fog records of a createart fog script, read as text, and the blend between two records.

#include "cgame/art/cg_art_fog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "database/db_test_support.h"
#include "cgame/cg_local_answers.h"

namespace {

// A script of the given blocks, in the first call form unless a block brings its own.
std::string Script(const std::string& blocks) { return "main()\n{\n" + blocks + "}\n"; }
// Writes one fog block: the call that opens it with the fog's name, then the body as given.
// Block("a", "") is a single line assigning the call on "a" to ent. The body must bring its own
// tabs, semicolons and newlines.
std::string Block(const std::string& name, const std::string& body,
                  const std::string& form = "maps\\_utility::create_vision_set_fog") {
  return "\tent = " + form + "( \"" + name + "\" );\n" + body;
}

class CgArtFogTest : public DatabaseTest {
 protected:
  // Fields a block does not give keep what the slot held: every test starts from empty slots.
  void SetUp() override {
    DatabaseTest::SetUp();
    CG_ClearVisionSetFogs();
  }
  static const CgVisionSetFogTable& T() { return *CG_GetVisionSetFogTable(); }
  // Gives null for an unknown name, so a test that may miss asserts before it reads a field. The
  // pointer leads into the shared table, so another parse can change the record behind it.
  static const VisionSetFog* Named(const char* name) {
    const uint16_t i = CG_FindVisionSetFog(name);
    return i == CG_VISION_SET_FOG_NONE ? nullptr : &T().fogs[i];
  }
};

TEST_F(CgArtFogTest, BlocksBecomeRecordsUnderLowerCaseNames) {
  // The statement inside the developer comment names an unknown field, which would drop the whole
  // block if it were read. The transition time after it shows that reading goes on past the
  // comment.
  CG_ParseCreateArtFog(Script(Block("Outside", "\tent.startDist = 64; // near\n\tent.halfwayDist = 1024;\n"
                                               "\tent.red = 0.5;\n\tent.HDRColorIntensity = 3;\n"
                                               "\tent.sunDir = ( 0, 0.5, 0.25 );\n\tent.sunFogEnabled = 1;\n"
                                               "\t/# ent.nothing = 1; #/\n\tent.transitionTime = 2;\n") +
                              Block("inside", "\tent.maxOpacity = 0.5;\n"))
                           .c_str());
  ASSERT_EQ(T().count, 2u);
  const VisionSetFog* out = Named("outside");
  ASSERT_NE(out, nullptr);
  EXPECT_FLOAT_EQ(out->startdist, 64.0f);
  EXPECT_FLOAT_EQ(out->halfwaydist, 1024.0f);
  EXPECT_FLOAT_EQ(out->red, 0.5f) << "an intensity given keeps the colour";
  EXPECT_FLOAT_EQ(out->HDRColorIntensity, 3.0f);
  EXPECT_FLOAT_EQ(out->sundir[1], 0.5f);
  EXPECT_FLOAT_EQ(out->transitiontime, 2.0f);
  EXPECT_EQ(out->hdrOverride, CG_VISION_SET_FOG_NONE);
  // The block gives no height fog distance, yet the field is not the cleared slot's: it reads
  // 100000.
  EXPECT_FLOAT_EQ(out->heightFogHalfPlaneDistance, 100000.0f);
  EXPECT_EQ(Named("Outside"), nullptr) << "names are stored lower-cased";
}

TEST_F(CgArtFogTest, ScriptsThatDoNotBeginWithMainGiveNothing) {
  // Both texts hold a well-formed block, so the start alone decides: the first has an include line
  // before main, the second has no main at all.
  CG_ParseCreateArtFog(("#include maps\\mp\\_utility;\n" + Script(Block("a", ""))).c_str());
  EXPECT_EQ(T().count, 0u);
  CG_ParseCreateArtFog(Block("a", "").c_str());
  EXPECT_EQ(T().count, 0u);
}

TEST_F(CgArtFogTest, MalformedBlocksAreDroppedWhole) {
  const struct {
    const char* what;
    std::string block;
  } cases[] = {
      {"a name of 64 characters", Block(std::string(64, 'n'), "")},
      {"an unknown field", Block("u", "\tent.startDist = 5;\n\tent.colour = 1;\n")},
      {"a longer field name", Block("l", "\tent.startDistance = 5;\n")},
      {"a value that is no number", Block("v", "\tent.red = pink;\n")},
      {"a vector without its parenthesis", Block("w", "\tent.sunDir = 1, 0, 0;\n")},
  };
  // Each bad block is followed by a good one, so a count of 1 shows that the bad one left no
  // record and that reading went on after it. The count stays 1 over all five parses without a
  // clear between them, since a parse starts the table afresh.
  for (const auto& c : cases) {
    CG_ParseCreateArtFog(Script(c.block + Block("kept", "\tent.red = 1;\n")).c_str());
    ASSERT_EQ(T().count, 1u) << c.what;
    EXPECT_STREQ(T().fogs[0].name, "kept") << c.what << ": the slot is reused";
  }
  // With its terminator a name of 63 characters takes 64, one step below the 64-character name
  // that was dropped above.
  CG_ParseCreateArtFog(Script(Block(std::string(63, 'n'), "")).c_str());
  EXPECT_EQ(T().count, 1u) << "63 characters fit";
}

// With no intensity given, the colour is divided by its largest channel and the intensity takes up
// the brightness. Here (0.5, 0.25, 0) becomes (1, 0.5, 0), green turns to about 0.735 in sRGB, and
// the intensity is about 1.84. The sun, which the block leaves out, becomes white along x with
// about 2.84.
TEST_F(CgArtFogTest, ASunlessBlockGetsAWhiteSunSplitIntoItsIntensity) {
  CG_ParseCreateArtFog(Script(Block("plain", "\tent.red = 0.5;\n\tent.green = 0.25;\n\tent.blue = 0;\n")).c_str());
  ASSERT_EQ(T().count, 1u);
  const VisionSetFog& f = T().fogs[0];
  EXPECT_FLOAT_EQ(f.sunRed, 1.0f);
  EXPECT_FLOAT_EQ(f.sundir[0], 1.0f);
  EXPECT_NEAR(f.HDRSunColorIntensity, std::log2(1.0 + 6.1e-5) + 2.84, 1e-5);
  // The colour split of (0.5, 0.25, 0): divided by 0.5, then to sRGB.
  EXPECT_FLOAT_EQ(f.red, 1.0f);
  EXPECT_NEAR(f.green, 1.055 * std::pow(0.5, 1 / 2.4) - 0.055, 1e-5);
  EXPECT_FLOAT_EQ(f.blue, 0.0f);
  EXPECT_NEAR(f.HDRColorIntensity, std::log2(0.5 + 6.1e-5) + 2.84, 1e-5);
}

TEST_F(CgArtFogTest, CrossReferencesNameOtherRecords) {
  // Four entries, one kept: "ca" finds a record by its beginning, "nothing" finds none and is
  // passed over, and the 64-character name stops the list. So "aa" is not reached, though aardvark
  // begins with it.
  const std::string list = "\tent.stagedVisionSets = [ \"ca\", \"nothing\", \"" + std::string(64, 's') + "\", \"aa\" ];\n";
  CG_ParseCreateArtFog(Script(Block("aardvark", "") + Block("cave", "\tent.HDROverride = \"AARDVARK\";\n") +
                              Block("camel", "") + Block("staged", list))
                           .c_str());
  ASSERT_EQ(T().count, 4u);
  // The override is written in capitals and still finds the record stored in lower case, at index
  // 0.
  EXPECT_EQ(Named("cave")->hdrOverride, 0);
  EXPECT_EQ(CG_ResolveFogRecord(Named("cave")), Named("aardvark")) << "a record stands for the one it names";
  EXPECT_EQ(CG_ResolveFogRecord(Named("camel")), Named("camel"));
  const VisionSetFog* staged = Named("staged");
  ASSERT_EQ(staged->stagedCount, 1) << "the long name ends the list";
  EXPECT_EQ(staged->stagedVisionSets[0], 1) << "\"ca\" names the first record beginning so: cave";
}

TEST_F(CgArtFogTest, TheSecondCallFormStaysOnceMet) {
  // A "sunflare" statement ends a block where it stands, so that the next call is read as such.
  const std::string end = "\tsunflare = 1;\n";
  // The forms alternate. Once "art" has been read in the second form, a call in the first form is
  // no longer recognised, so "late" is lost while "art2" is read: three records of four blocks.
  CG_ParseCreateArtFog(Script(Block("first", end) + Block("art", end, "maps\\mp\\_art::create_vision_set_fog") +
                              Block("late", end) + Block("art2", "", "maps\\mp\\_art::create_vision_set_fog"))
                           .c_str());
  ASSERT_EQ(T().count, 3u);
  EXPECT_NE(Named("first"), nullptr);
  EXPECT_NE(Named("art2"), nullptr);
  EXPECT_EQ(Named("late"), nullptr);
}

TEST_F(CgArtFogTest, TheTableAndTheTextKeepTheirRoom) {
  std::string blocks;
  // Five blocks more than the table holds; the surplus must be dropped without moving the count
  // past the limit.
  for (int i = 0; i < CG_MAX_VISION_SET_FOGS + 5; i++) blocks += Block("f" + std::to_string(i), "");
  CG_ParseCreateArtFog(Script(blocks).c_str());
  EXPECT_EQ(T().count, static_cast<uint32_t>(CG_MAX_VISION_SET_FOGS));
  // Past the compact text's room nothing is read.
  std::string big = Block("early", "\t/# " + std::string(CG_ART_FOG_COMPACT_SIZE, 'x') + " #/\n") + Block("late", "");
  // The long comment sits inside the first block, so "early" is already named when the room runs
  // out, and "late" lies beyond it.
  CG_ParseCreateArtFog(Script(big).c_str());
  EXPECT_NE(Named("early"), nullptr);
  EXPECT_EQ(Named("late"), nullptr);
}

// A fog with one value in all three colour channels and in the sun direction's x, so that a blend
// can be read from a single number. The atmospheric flag stays false, which makes it a classic
// fog.
VisionSetFog Classic(float red) {
  VisionSetFog f{};
  f.red = f.green = f.blue = red;
  f.halfwaydist = 1000.0f;
  f.sundir[0] = red;
  return f;
}

TEST(CgBlendVisionSetFog, ClassicFogsMoveBySmoothstepAndTheSunLinearly) {
  const VisionSetFog a = Classic(0.0f), b = Classic(1.0f);
  VisionSetFog out{};
  // Smoothstep at 0.25 is 0.25 * 0.25 * (3 - 0.5) = 0.15625, while the sun direction takes the
  // plain 0.25.
  CG_BlendVisionSetFog(&a, &b, &out, 0.25f);
  EXPECT_FLOAT_EQ(out.red, 0.15625f);
  EXPECT_FLOAT_EQ(out.sundir[0], 0.25f);
  EXPECT_STREQ(out.name, "__blend");
  EXPECT_EQ(out.hdrOverride, CG_VISION_SET_FOG_NONE);
  CG_BlendVisionSetFog(&a, &b, &out, 1.0f);
  EXPECT_FLOAT_EQ(out.red, 1.0f);
}

TEST(CgBlendVisionSetFog, ClassicToAtmosphericCopiesTheNearerThinnedOut) {
  const VisionSetFog a = Classic(0.5f);
  VisionSetFog b = Classic(0.25f);
  b.atmosFogEnabled = true;
  b.atmosFogExtinctionStrength = 4.0f;
  VisionSetFog out{};
  CG_BlendVisionSetFog(&a, &b, &out, 0.49f);
  EXPECT_FLOAT_EQ(out.red, 0.5f);
  EXPECT_FALSE(out.atmosFogEnabled);
  // The fog is thinned by pushing its halfway distance out. At 0.49 the weight of the far distance
  // is 2 * 0.49 = 0.98, which leaves 0.02 for the fog's own 1000.
  EXPECT_FLOAT_EQ(out.halfwaydist, 0.02f * 1000.0f + 0.98f * 1e10f);
  CG_BlendVisionSetFog(&a, &b, &out, 0.5f);
  EXPECT_TRUE(out.atmosFogEnabled);
  EXPECT_FLOAT_EQ(out.red, 0.25f);
  // At 0.5 the second fog takes over with its strength of 4 scaled to nothing, so the change of
  // kind happens while both are at their thinnest.
  EXPECT_FLOAT_EQ(out.atmosFogExtinctionStrength, 0.0f);
}

TEST(CgBlendVisionSetFog, TwoAtmosphericFogsLeaveTheClassicFields) {
  VisionSetFog a = Classic(0.0f), b = Classic(1.0f);
  a.atmosFogEnabled = b.atmosFogEnabled = true;
  b.atmosFogHazeStrength = 1.0f;
  a.atmosFogSunDirection[0] = 1.0f;
  b.atmosFogSunDirection[1] = 1.0f;
  // The output starts with a red of its own, 0.7, which neither input has, so finding it again
  // proves the field was not written.
  VisionSetFog out = Classic(0.7f);
  CG_BlendVisionSetFog(&a, &b, &out, 0.5f);
  EXPECT_FLOAT_EQ(out.red, 0.7f);
  EXPECT_FLOAT_EQ(out.atmosFogHazeStrength, 0.5f);
  // Half way between the x and y axes is (0.5, 0.5, 0), of length 0.707; scaled to unit length,
  // each part is 0.707.
  EXPECT_NEAR(out.atmosFogSunDirection[0], std::sqrt(0.5f), 1e-6f) << "normalised";
}

}  // namespace
