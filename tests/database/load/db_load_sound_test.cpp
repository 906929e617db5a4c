// Sound records from JSON sources: alias lists with sources of every kind, loaded sounds,
// curves reached twice, submixes, driver globals and the equipment sound table's pointer levels.

#include <gtest/gtest.h>

#include "db_load_support.h"
#include "sound/snd_types.h"

using namespace loadtest;

namespace {

std::vector<Source> SoundZone() {
  return {
      {"sound", "null", "{}"},
      {"loaded_sound", "ls_a", R"({"8": {"8": "file_a.flac", "16": "sound/a"}, "32": {"0": {"hex": "0102030405"}}})"},
      {"sound", "alias_a", R"({"16": {"u16": [1, 2, 3]}, "8": [
          {"0": "alias_a", "8": "sub", "24": "x", "40": "y", "32": {"0": {"u8": 1}, "8": "ls_a"},
           "128": "ctx_a", "152": "curve_a", "168": "lpf_a", "176": "rsc_a", "184": {"8": "rec"}, "232": "dop_a"},
          {"32": {"0": {"u8": 2}, "8": {"2": {"u16": 3}, "8": {"u64": 55}}}, "152": "curve_a"},
          {"32": {"0": {"u8": 3}, "8": {"0": "ls_a", "8": {"8": "file_b"}}}},
          {"32": {"0": {"u8": 4}, "8": {"u64": 99}}}]})"},
      {"sndcurve", "curve_a", "{}"},
      {"sndcontext", "ctx_a", "{}"},
      {"lpfcurve", "lpf_a", "{}"},
      {"reverbsendcurve", "rsc_a", "{}"},
      {"dopplerpreset", "dop_a", "{}"},
      {"reverbpreset", "rev_a", "{}"},
      {"soundsubmix", "submix_a", R"({"8": [{"0": "entry_a"}, {"0": "entry_b"}]})"},
      {"snddriverglobals", "globals", R"({"48": {"zero": 1456}})"},
  };
}

}  // namespace

TEST_F(RecordLoadTest, AliasListsAndTheirSources) {
  ASSERT_TRUE(Load(SoundZone()));
  const SndAliasList* list = Find<SndAliasList>(ASSET_TYPE_SOUND, "alias_a");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, 4);
  EXPECT_EQ(list->variantRangeCount, 3);
  EXPECT_EQ(Value(list->variantRanges)[2].first, 3);
  EXPECT_EQ(Value(list->variantRanges)[2].count, 0);
  const SndAlias* aliases = Value(list->head);
  EXPECT_STREQ(Value(aliases[0].subtitle), "sub");
  EXPECT_EQ(Value(aliases[0].secondaryaliasname), nullptr);
  EXPECT_STREQ(Value(aliases[0].squelchname), "y");
  EXPECT_EQ(Value(Value(aliases[0].soundFile)->loaded), Find<LoadedSound>(ASSET_TYPE_LOADED_SOUND, "ls_a"));
  EXPECT_EQ(Value(aliases[0].context), Find<SndContext>(ASSET_TYPE_SNDCONTEXT, "ctx_a"));
  EXPECT_EQ(Value(aliases[0].lpfCurve), Find<LpfCurve>(ASSET_TYPE_LPFCURVE, "lpf_a"));
  EXPECT_EQ(Value(aliases[0].reverbSendCurve), Find<ReverbSendCurve>(ASSET_TYPE_REVERBSENDCURVE, "rsc_a"));
  EXPECT_EQ(Value(aliases[0].dopplerPreset), Find<DopplerPreset>(ASSET_TYPE_DOPPLERPRESET, "dop_a"));
  EXPECT_STREQ(TextAt(Value(aliases[0].speakermap), 8), "rec");
  // The curve is met twice before its own entry: the second reference goes through the alias
  // slot to the one registered curve.
  EXPECT_EQ(Value(aliases[1].volumeFalloffCurve), Find<SndCurve>(ASSET_TYPE_SNDCURVE, "curve_a"));
  EXPECT_EQ(Value(aliases[1].volumeFalloffCurve), Value(aliases[0].volumeFalloffCurve));
  // A streamed source whose location is not of kind 0 holds no names: its bytes stay as stored.
  EXPECT_EQ(At<uint64_t>(Value(aliases[1].soundFile), 16), 55u);
  const SndSoundFile* file = Value(aliases[2].soundFile);
  EXPECT_EQ(Value(file->soundFile.loaded), Find<LoadedSound>(ASSET_TYPE_LOADED_SOUND, "ls_a"));
  EXPECT_STREQ(Value(file->soundFile.location.names[0]), "file_b");
  // Kind 4 resolves nothing.
  EXPECT_EQ(At<uint64_t>(Value(aliases[3].soundFile), 8), 99u);

  const LoadedSound* loaded = Find<LoadedSound>(ASSET_TYPE_LOADED_SOUND, "ls_a");
  EXPECT_STREQ(Value(loaded->location.names[0]), "file_a.flac");
  EXPECT_EQ(loaded->data.dataSize, 5u);
  EXPECT_EQ(Value(loaded->data.data)[4], 5);
  const SoundSubmix* submix = Find<SoundSubmix>(ASSET_TYPE_SOUNDSUBMIX, "submix_a");
  EXPECT_EQ(submix->entryCount, 2);
  EXPECT_STREQ(TextAt(Value(submix->entries) + 24, 0), "entry_b");
  EXPECT_NE(Value(Find<SndDriverGlobals>(ASSET_TYPE_SNDDRIVERGLOBALS, "globals")->globals), nullptr);
  EXPECT_NE(Find(ASSET_TYPE_REVERBPRESET, "rev_a"), nullptr);
}

// A = 2, B = 3, C = 4: the pointers at 40 read 2, then per entry 3 pointers and their three
// blocks of C x 12 = 48 bytes; a null first-level entry at 48 skips its whole second level.
TEST_F(RecordLoadTest, EquipmentSoundTablePointerLevels) {
  const std::string level1 = R"({"0": [{"0": {"zero": 48}}, {"0": {"zero": 48}}, {"0": {"zero": 48}}]})";
  const std::string pairs = R"({"0": [{"0": "snd_a", "8": "snd_b"}, {}, {}, {"8": "snd_a"}]})";
  ASSERT_TRUE(Load({{"sound", "null", "{}"},
                    {"equipsndtable", "equip", R"({"8": {"u32": [2, 3, 4]}, "24": ["n0", "n1"],
                        "32": [{"0": "b0"}, {"0": "b1"}, {"0": "b2"}],
                        "40": [)" + level1 + "," + level1 + R"(],
                        "48": [{}, {"0": [{}, {"0": {"zero": 48}}, {}]}],
                        "56": [)" + pairs + R"(, {}], "64": [{}, {}, )" + pairs + R"(], "72": )" + pairs + R"(,
                        "80": [{"0": [{"0": "snd_b"}]}, {}]})"}}));
  const EquipSndTable* table = Find<EquipSndTable>(ASSET_TYPE_EQUIPSNDTABLE, "equip");
  ASSERT_NE(table, nullptr);
  const uint8_t* first = reinterpret_cast<const uint8_t*>(Value(table->tables40[0]));
  // Each level follows the one above it in the stream.
  const uint8_t* second = PtrAt(first, 0);
  EXPECT_EQ(second, first + 2 * 8);
  EXPECT_EQ(PtrAt(second, 0), second + 3 * 8);
  EXPECT_EQ(PtrAt(second, 8), second + 3 * 8 + 48);
  EXPECT_EQ(PtrAt(second, 16), second + 3 * 8 + 96);
  EXPECT_EQ(PtrAt(first, 8), second + 3 * 8 + 144);
  const uint8_t* sparse = reinterpret_cast<const uint8_t*>(Value(table->tables40[1]));
  EXPECT_EQ(PtrAt(sparse, 0), nullptr);
  EXPECT_EQ(PtrAt(sparse, 8), sparse + 16);
  EXPECT_EQ(PtrAt(PtrAt(sparse, 8), 0), nullptr);
  EXPECT_NE(PtrAt(PtrAt(sparse, 8), 8), nullptr);
  // Sounds named in the pairs are found by name (here created as defaults).
  const EquipSndPair* pair = Value(Value(table->pairsA)->pairs);
  EXPECT_EQ(Value(pair[0].sounds[0]), Find<SndAliasList>(ASSET_TYPE_SOUND, "snd_a"));
  EXPECT_EQ(Value(pair[3].sounds[1]), Value(pair[0].sounds[0]));
  EXPECT_EQ(Value(Value(table->pairs)[0].sounds[1]), Find<SndAliasList>(ASSET_TYPE_SOUND, "snd_b"));
  EXPECT_EQ(Value(Value(table->pairTables)[0].pairs[0].sounds[0]), Find<SndAliasList>(ASSET_TYPE_SOUND, "snd_b"));
  EXPECT_STREQ(Value(Value(table->namesA)[1].name), "n1");
}
