// Saved-recipe file images: written and read back, cut short (with a checksum that matches what
// is left), a byte flipped anywhere after the checksum, and the older version without identity.
#include "playerdata/recipe_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Slots 1 and 4 hold data (3 and 5 bytes); the rest are empty.
struct Sample {
  uint8_t one[3] = {1, 2, 3};
  uint8_t four[5] = {9, 8, 7, 6, 5};
  RecipeSlotHeader header = {};
  Sample() {
    RecipeSlotEntry& a = header.entries[1];
    a = {3, one, 100, 0xAABBCCDD, "war", "", "mine"};
    RecipeSlotEntry& b = header.entries[4];
    b = {5, four, 200, 0x11223344, "dm", "trz_1", "nineteen_characters"};
  }
};

std::vector<uint8_t> Write(const RecipeSlotHeader& header) {
  std::vector<uint8_t> image(RECIPE_FILE_MAX_BYTES);
  const int n = MatchRules_WriteSlotImage(&header, image.data(), static_cast<uint32_t>(image.size()));
  EXPECT_GT(n, 0);
  image.resize(static_cast<size_t>(n > 0 ? n : 0));
  return image;
}

void Seal(std::vector<uint8_t>* image) {
  const uint32_t crc = image->size() <= 4 ? 0
                                          : static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), image->data() + 4,
                                                                        static_cast<uInt>(image->size() - 4)));
  memcpy(image->data(), &crc, 4);
}

int Parse(const std::vector<uint8_t>& image, RecipeSlotHeader* header, bool headerOnly = false) {
  return MatchRules_ParseSlotImage(image.data(), static_cast<uint32_t>(image.size()), header, headerOnly);
}

TEST(RecipeFileTest, AWrittenFileReadsBackEntryForEntry) {
  Sample s;
  const std::vector<uint8_t> image = Write(s.header);
  EXPECT_EQ(image.size(), 8u + 10 * 2 + 2 * 58 + 3 + 5);
  RecipeSlotHeader read;
  ASSERT_EQ(Parse(image, &read), RECIPE_FILE_READ);
  EXPECT_EQ(read.version, 3u);
  for (int i = 0; i < RECIPE_SLOT_COUNT; i++) {
    const RecipeSlotEntry& want = s.header.entries[i];
    const RecipeSlotEntry& got = read.entries[i];
    ASSERT_EQ(got.size, want.size) << i;
    if (!want.size) continue;
    EXPECT_EQ(memcmp(got.data, want.data, want.size), 0) << i;
    EXPECT_EQ(got.time, want.time);
    EXPECT_EQ(got.identity, want.identity);
    EXPECT_STREQ(got.gametype, want.gametype);
    EXPECT_STREQ(got.trzVersion, want.trzVersion);
    EXPECT_STREQ(got.name, want.name);
  }
  // Headers only: the data is not placed.
  ASSERT_EQ(Parse(image, &read, true), RECIPE_FILE_READ);
  EXPECT_EQ(read.entries[1].data, nullptr);
  // No data: ten empty slots in 28 bytes.
  RecipeSlotHeader empty = {};
  EXPECT_EQ(Write(empty).size(), 28u);
  // An image that does not fit the capacity is not written.
  uint8_t small[40];
  EXPECT_EQ(MatchRules_WriteSlotImage(&s.header, small, sizeof(small)), -1);
}

TEST(RecipeFileTest, CutOrFlippedFilesAreRefused) {
  Sample s;
  const std::vector<uint8_t> image = Write(s.header);
  RecipeSlotHeader read;
  // Cut anywhere and sealed again: the headers or the data run past the end.
  for (size_t length = 0; length < image.size(); length++) {
    std::vector<uint8_t> cut(image.begin(), image.begin() + static_cast<long>(length));
    if (length >= 4) Seal(&cut);
    EXPECT_EQ(Parse(cut, &read), RECIPE_FILE_BAD) << "cut to " << length;
  }
  // Any byte after the checksum flipped: the checksum no longer matches.
  for (size_t at = 4; at < image.size(); at++) {
    std::vector<uint8_t> flipped = image;
    flipped[at] ^= 0x40;
    EXPECT_EQ(Parse(flipped, &read), RECIPE_FILE_CORRUPT) << "flipped at " << at;
  }
  // A sealed file of another version, and one whose texts are not terminated.
  const struct {
    const char* what;
    size_t at;
    uint8_t value;
    int expected;
  } edits[] = {{"version 1", 4, 1, RECIPE_FILE_BAD},
               {"version 4", 4, 4, RECIPE_FILE_BAD},
               {"slot 1 size past the end", 8 + 2, 0xFF, RECIPE_FILE_BAD}};
  for (const auto& e : edits) {
    std::vector<uint8_t> edited = image;
    edited[e.at] = e.value;
    Seal(&edited);
    EXPECT_EQ(Parse(edited, &read), e.expected) << e.what;
  }
  std::vector<uint8_t> unterminated = image;
  memset(&unterminated[8 + 2 + 2 + 8], 'x', RECIPE_GAMETYPE_BYTES);
  Seal(&unterminated);
  ASSERT_EQ(Parse(unterminated, &read), RECIPE_FILE_READ);
  EXPECT_EQ(strlen(read.entries[1].gametype), static_cast<size_t>(RECIPE_GAMETYPE_BYTES - 1));
}

TEST(RecipeFileTest, TheOlderVersionReadsAndIsWrittenBackAsTheNewer) {
  // Version 2: slot 0 holds 2 bytes, its header without identity or competitive version.
  std::vector<uint8_t> image(8, 0);
  image[4] = 2;
  const uint16_t size = 2;
  const uint32_t time = 77;
  image.insert(image.end(), reinterpret_cast<const uint8_t*>(&size), reinterpret_cast<const uint8_t*>(&size) + 2);
  image.insert(image.end(), reinterpret_cast<const uint8_t*>(&time), reinterpret_cast<const uint8_t*>(&time) + 4);
  std::string texts(RECIPE_GAMETYPE_BYTES + RECIPE_NAME_BYTES, '\0');
  texts.replace(0, 3, "war");
  texts.replace(RECIPE_GAMETYPE_BYTES, 4, "old!");
  image.insert(image.end(), texts.begin(), texts.end());
  for (int i = 1; i < RECIPE_SLOT_COUNT; i++) image.insert(image.end(), {0, 0});
  image.insert(image.end(), {0x5A, 0xA5});
  Seal(&image);
  RecipeSlotHeader read;
  ASSERT_EQ(Parse(image, &read), RECIPE_FILE_READ);
  EXPECT_EQ(read.version, 2u);
  EXPECT_EQ(read.entries[0].time, 77u);
  EXPECT_EQ(read.entries[0].identity, 0u);
  EXPECT_STREQ(read.entries[0].gametype, "war");
  EXPECT_STREQ(read.entries[0].trzVersion, "");
  EXPECT_STREQ(read.entries[0].name, "old!");
  EXPECT_EQ(read.entries[0].data[1], 0xA5);

  const std::vector<uint8_t> rewritten = Write(read);
  RecipeSlotHeader again;
  ASSERT_EQ(Parse(rewritten, &again), RECIPE_FILE_READ);
  EXPECT_EQ(again.version, 3u);
  EXPECT_STREQ(again.entries[0].name, "old!");
  EXPECT_EQ(again.entries[0].data[0], 0x5A);
}

TEST(RecipeFileTest, TheMenusWordsNameKindsAndMetadata) {
  const struct {
    const char* word;
    int kind;
    int what;
  } cases[] = {{"history", 1, 5}, {"save", 2, 5}, {"timestamp", 0, 0}, {"rawgametype", 0, 1},
               {"gametype", 0, 2}, {"name", 0, 3}, {"Name", 0, 5}, {nullptr, 2, 5}};
  for (const auto& c : cases) {
    EXPECT_EQ(MatchRules_GetSlotKind(c.word), c.kind) << (c.word ? c.word : "none");
    EXPECT_EQ(MatchRules_GetMetaDataKind(c.word), c.what) << (c.word ? c.word : "none");
  }
}

}  // namespace
