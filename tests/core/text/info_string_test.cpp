#include "core/text/info_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "support/expect_error.h"

namespace {

// Expected hashes computed independently (python3) from the name-hash formula.
constexpr uint32_t HASH_NAME = 0xCE3A6324;         // "name"
constexpr uint32_t HASH_SV_HOSTNAME = 0xD6B0695E;  // "sv_hostname"

TEST(InfoString, SetGetAndClean) {
  char info[MAX_INFO_STRING] = "";
  Info_SetValueForKey(info, HASH_NAME, "a;b\"c");
  EXPECT_STREQ(info, "\\0xCE3A6324\\abc");
  Info_SetValueForKey(info, HASH_SV_HOSTNAME, "my\\server");
  EXPECT_STREQ(Info_ValueForKey(info, HASH_NAME), "abc");
  EXPECT_STREQ(Info_ValueForKey(info, HASH_SV_HOSTNAME), "myserver");
  EXPECT_STREQ(Info_ValueForKey(info, 0x1234), "");
  EXPECT_STREQ(Info_ValueForKey(info, 0), "");
  EXPECT_STREQ(Info_ValueForKey(nullptr, HASH_NAME), "");

  Info_SetValueForKey(info, HASH_NAME, "new");  // replaces, moved to the end
  EXPECT_STREQ(info, "\\0xD6B0695E\\myserver\\0xCE3A6324\\new");
  Info_SetValueForKey(info, HASH_NAME, ";\"");  // cleans to empty: removes the key
  EXPECT_STREQ(info, "\\0xD6B0695E\\myserver");
}

TEST(InfoString, KeysByNameOrHash) {
  const char* info = "name\\player\\0xd6b0695e\\host\\empty\\";
  EXPECT_STREQ(Info_ValueForKey(info, HASH_NAME), "player");
  EXPECT_STREQ(Info_ValueForKey(info, HASH_SV_HOSTNAME), "host");
  EXPECT_STREQ(Info_ValueForKey(info, 0x56F6BA3E), "");  // "empty": a key with no value
  // Two results stay valid at once.
  const char* a = Info_ValueForKey(info, HASH_NAME);
  const char* b = Info_ValueForKey(info, HASH_SV_HOSTNAME);
  EXPECT_STREQ(a, "player");
  EXPECT_STREQ(b, "host");
  EXPECT_STREQ(Info_ValueForKey("\\name", HASH_NAME), "");  // key without a value
}

// A result read on one worker thread stays while another worker reads info values of its
// own (two reads, so that a shared pair of buffers would be overwritten whole).
TEST(InfoString, WorkerThreadsKeepTheirOwnResults) {
  const char* info = "\\name\\player\\0xd6b0695e\\host";
  std::promise<const char*> firstRead;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::thread first([&] {
    firstRead.set_value(Info_ValueForKey(info, HASH_NAME));
    released.wait();
  });
  const char* kept = firstRead.get_future().get();
  std::string secondResults;
  std::thread second([&] {
    secondResults = Info_ValueForKey(info, HASH_SV_HOSTNAME);
    secondResults += Info_ValueForKey(info, HASH_SV_HOSTNAME);
  });
  second.join();
  EXPECT_STREQ(kept, "player");
  EXPECT_EQ(secondResults, "hosthost");
  release.set_value();
  first.join();
}

TEST(InfoString, SetReplacesKeysSpelledAsNames) {
  char info[MAX_INFO_STRING] = "\\name\\old\\0xce3a6324\\older\\x\\1";
  Info_SetValueForKey(info, HASH_NAME, "new");
  EXPECT_STREQ(info, "\\x\\1\\0xCE3A6324\\new");
  EXPECT_STREQ(Info_ValueForKey(info, HASH_NAME), "new");
}

TEST(InfoString, LengthLimits) {
  char info[MAX_INFO_STRING] = "";
  // The pair "\0xCE3A6324\" takes 12 characters: a value of 1011 fills 1023 exactly.
  std::string value(MAX_INFO_STRING - 1 - 12, 'v');
  Info_SetValueForKey(info, HASH_NAME, value.c_str());
  EXPECT_EQ(strlen(info), size_t(MAX_INFO_STRING - 1));
  EXPECT_EQ(std::string(Info_ValueForKey(info, HASH_NAME)), value);
  Info_SetValueForKey(info, HASH_SV_HOSTNAME, "x");  // does not fit: dropped silently
  EXPECT_STREQ(Info_ValueForKey(info, HASH_SV_HOSTNAME), "");

  // A pair that does not fit is dropped after its old pair was removed.
  Info_SetValueForKey(info, HASH_NAME, (value + "w").c_str());
  EXPECT_STREQ(info, "");

  // Values are cut to 1023 characters before the pair is formed, so this pair is too long.
  std::string huge(5000, 'h');
  Info_SetValueForKey(info, HASH_NAME, huge.c_str());
  EXPECT_STREQ(info, "");

  char big[BIG_INFO_STRING] = "";
  Info_SetValueForKey_Big(big, HASH_NAME, huge.c_str());
  EXPECT_EQ(std::string(Info_ValueForKey(big, HASH_NAME)), huge);
  Info_SetValueForKey_Big(big, HASH_SV_HOSTNAME, "x");
  EXPECT_STREQ(Info_ValueForKey(big, HASH_SV_HOSTNAME), "x");
}

TEST(InfoString, OversizeErrors) {
  ComErrorJumpPoint jumpPoint;
  std::string longKey(INFO_VALUE_BUFFER_SIZE, 'k');
  std::string info = "\\" + longKey + "\\v";
  Q7_EXPECT_COM_ERROR(Info_ValueForKey(info.c_str(), HASH_NAME), ERR_DROP,
                      "Info_ValueForKey: oversize key 8192");
  std::string longValue = "\\name\\" + std::string(INFO_VALUE_BUFFER_SIZE, 'v');
  Q7_EXPECT_COM_ERROR(Info_ValueForKey(longValue.c_str(), HASH_SV_HOSTNAME), ERR_DROP,
                      "oversize key 8192");
  // One below the limit is read.
  std::string fits = "\\name\\" + std::string(INFO_VALUE_BUFFER_SIZE - 1, 'v');
  EXPECT_EQ(strlen(Info_ValueForKey(fits.c_str(), HASH_NAME)), size_t(INFO_VALUE_BUFFER_SIZE - 1));

  std::string oversized(MAX_INFO_STRING, 'a');
  std::string bigOversized(BIG_INFO_STRING, 'a');
  Q7_EXPECT_COM_ERROR(Info_RemoveKey(oversized.data(), "a"), ERR_DROP,
                      "Info_RemoveKey: oversize infostring");
  Q7_EXPECT_COM_ERROR(Info_RemoveKey_Big(bigOversized.data(), "a"), ERR_DROP,
                      "Info_RemoveKey_Big: oversize infostring");
  // The setter on an oversized string does nothing, without an error.
  std::string before = oversized;
  Info_SetValueForKey(oversized.data(), HASH_NAME, "x");
  EXPECT_EQ(oversized, before);
}

TEST(InfoString, RemoveKey) {
  struct Case {
    const char* info;
    const char* key;
    const char* result;
  };
  const Case cases[] = {
      {"\\a\\1\\b\\2\\c\\3", "b", "\\a\\1\\c\\3"},
      {"\\a\\1\\b\\2", "b", "\\a\\1"},
      {"a\\1\\b\\2", "a", "\\b\\2"},             // no leading backslash
      {"\\a\\1\\A\\2", "A", "\\a\\1"},           // case-sensitive
      {"\\a\\1\\a\\2", "a", "\\a\\2"},           // the first pair only
      {"\\a\\1\\b\\2", "a\\1", "\\a\\1\\b\\2"},  // a key with a backslash removes nothing
      {"\\a\\1", "x", "\\a\\1"},
      {"", "x", ""},
  };
  for (const Case& c : cases) {
    char info[MAX_INFO_STRING];
    strcpy(info, c.info);
    Info_RemoveKey(info, c.key);
    EXPECT_STREQ(info, c.result) << c.info << " - " << c.key;
  }
}

TEST(InfoString, NextPair) {
  const char* info = "\\k1\\v1\\k2\\\\k3";
  const char* cursor = info;
  char key[32], value[32];
  Info_NextPair(&cursor, key, value);
  EXPECT_STREQ(key, "k1");
  EXPECT_STREQ(value, "v1");
  Info_NextPair(&cursor, key, value);
  EXPECT_STREQ(key, "k2");
  EXPECT_STREQ(value, "");
  // The cursor stays on the backslash after the empty value; one backslash is skipped.
  Info_NextPair(&cursor, key, value);
  EXPECT_STREQ(key, "k3");
  EXPECT_STREQ(value, "");
  EXPECT_EQ(*cursor, '\0');
}

TEST(InfoString, CopyKeysAndChecks) {
  const char* source = "\\name\\bob\\sv_hostname\\box\\other\\1";
  char destination[MAX_INFO_STRING] = "\\0xCE3A6324\\old";
  const uint32_t keys[] = {HASH_NAME, HASH_SV_HOSTNAME, 0x1234};
  Info_CopyKeys(destination, source, keys, 3);
  EXPECT_STREQ(destination, "\\0xCE3A6324\\bob\\0xD6B0695E\\box");

  EXPECT_TRUE(Info_IsValidValue("plain\\backslash"));
  EXPECT_FALSE(Info_IsValidValue("a;b"));
  EXPECT_FALSE(Info_IsValidValue("a\"b"));
  EXPECT_EQ(Info_HashKeyName("name"), HASH_NAME);
  EXPECT_EQ(Info_HashKeyName("0xD6B0695E"), HASH_SV_HOSTNAME);
  EXPECT_EQ(Info_HashKeyName("na\\me"), 0u);
  EXPECT_EQ(Info_HashKeyName("na;me"), 0u);
  EXPECT_EQ(Info_HashKeyName("na\"me"), 0u);
}

}  // namespace
