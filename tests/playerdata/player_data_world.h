#pragma once
// The player-data tests' world: definitions of the two sections' full sizes registered, empty
// unlock tables for the gamer profile, live storage set up once and reset for each test.

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>

#include "core/platform/sys_thread.h"
#include "core/text/com_helpers.h"
#include "core/text/ddl_test_support.h"
#include "online/platform/live_error.h"
#include "online/platform/live_main.h"
#include "playerdata/live_storage_init.h"
#include "playerdata/live_storage_stats.h"
#include "support/anim_test_assets.h"

namespace q7test {

constexpr uint8_t PLAYERDATA_TEST_DDL_FLAGS = DDL_FLAG_CODEVERSION | DDL_FLAG_DDLCHECKSUM;

// "mp/commondata.ddl" of 3716 bytes and "mp/playerdata.ddl" of 21076, as the image holds them.
struct PlayerDataDefs {
  DDLDefBuilder common{"mp/commondata.ddl", 1, PLAYERDATA_TEST_DDL_FLAGS};
  DDLDefBuilder match{"mp/playerdata.ddl", 3, PLAYERDATA_TEST_DDL_FLAGS, 0, 0, 0x5EED0003};
  DDLDef* commonDef;
  DDLDef* matchDef;
  PlayerDataDefs() {
    const int c = common.AddStruct("commonData");
    common.Add(c, {.name = "hasSeenIntro", .type = DDL_UINT_TYPE, .bits = 1});
    common.Add(c, {.name = "three", .type = DDL_UINT_TYPE, .bits = 3});
    common.Add(c, {.name = "total", .type = DDL_INT_TYPE, .bits = 32});
    common.Add(c, {.name = "a1", .type = DDL_BYTE_TYPE, .bits = 8});
    // The per-platform id halves: six arrays of three.
    for (const char* ids : {"connectionIDChunkLow", "connectionIDChunkHigh", "consoleIDChunkLow", "consoleIDChunkHigh",
                            "playerXuidHigh", "playerXuidLow"}) {
      common.Add(c, {.name = ids, .type = DDL_UINT_TYPE, .bits = 32, .arraySize = 3});
    }
    // The end of play stamps the first; every new image is given the gamer profile's second.
    common.Add(c, {.name = "lastPlayedTime", .type = DDL_INT_TYPE, .bits = 32});
    common.Add(c, {.name = "firstPlayedSPTime", .type = DDL_INT_TYPE, .bits = 32});
    common.Add(c, {.name = "spare", .type = DDL_BYTE_TYPE, .bits = 8, .arraySize = 3716 - common.HeaderBytes() - 6 - 72 - 8});
    common.Add(0, {.name = "commonData", .type = DDL_STRUCT_TYPE, .externalIndex = c});
    commonDef = common.Build();

    const int cls = match.AddEnum("weaponClass", {"none", "rifle", "smg"});
    const int customClass = match.AddStruct("customClass");
    match.Add(customClass, {.name = "name", .type = DDL_STRING_TYPE, .bits = 8 * 24});
    const int ranked = match.AddStruct("rankedMatchData");
    match.Add(ranked, {.name = "experience", .type = DDL_INT_TYPE, .bits = 32});
    // The gamer profile copies it with the experience.
    match.Add(ranked, {.name = "prestige", .type = DDL_INT_TYPE, .bits = 32});
    match.Add(ranked, {.name = "primaryClass", .type = DDL_ENUM_TYPE, .bits = 8, .externalIndex = cls});
    match.Add(ranked, {.name = "name", .type = DDL_STRING_TYPE, .bits = 8 * 8});
    match.Add(ranked, {.name = "accuracy", .type = DDL_FLOAT_TYPE, .bits = 32});
    match.Add(ranked, {.name = "customClasses", .type = DDL_STRUCT_TYPE, .arraySize = 15, .externalIndex = customClass});
    const int priv = match.AddStruct("privateMatchData");
    match.Add(priv, {.name = "experience", .type = DDL_INT_TYPE, .bits = 32});
    match.Add(priv, {.name = "kills", .type = DDL_SHORT_TYPE, .bits = 16, .arraySize = 8});
    match.Add(priv, {.name = "level", .type = DDL_BYTE_TYPE, .bits = 8});
    match.Add(priv, {.name = "privateMatchCustomClasses", .type = DDL_STRUCT_TYPE, .arraySize = 10, .externalIndex = customClass});
    const int used = 4 + 4 + 1 + 8 + 4 + 4 + 16 + 1 + 25 * 24;
    match.Add(priv, {.name = "spare", .type = DDL_BYTE_TYPE, .bits = 8, .arraySize = 21076 - match.HeaderBytes() - used});
    match.Add(0, {.name = "rankedMatchData", .type = DDL_STRUCT_TYPE, .externalIndex = ranked});
    match.Add(0, {.name = "privateMatchData", .type = DDL_STRUCT_TYPE, .externalIndex = priv});
    matchDef = match.Build();
  }
};

// An online record as the service keeps it: the CRC-32 word, then the bytes deflated at level 1.
inline std::string Record(uint32_t crc, const std::string& bytes) {
  std::string out(4 + compressBound(bytes.size()), '\0');
  for (int i = 0; i < 4; i++) out[i] = static_cast<char>(crc >> (8 * i));
  uLongf length = out.size() - 4;
  compress2(reinterpret_cast<Bytef*>(&out[4]), &length, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), 1);
  out.resize(4 + length);
  return out;
}

struct PlayerDataWorld {
  // Over the given definitions, or this world's own; the first copy of a table's name stays, so
  // tables of the caller's own come before the empty ones.
  void Start(DDLDef* commonDef = nullptr, DDLDef* matchDef = nullptr, const std::function<void()>& tables = {}) {
    // The gamer profile follows every new image through the unlock tables: empty ones here.
    static const bool s_mainThread = (Sys_InitMainThread(), true);
    (void)s_mainThread;
    db.Start();
    if (tables) tables();
    TestRegisterStringTable("mp/defaultStringTable.csv", "default\n");
    TestRegisterStringTable("mp/unlocktable.csv", "name\n");
    TestRegisterStringTable("mp/emblemsOrBackings.csv", "a\n");
    TestRegisterStringTable("mp/callingcards.csv", "a\n");
    DDL_TestReset(false);
    DDL_TestRegister("mp/commondata.ddl", {commonDef ? commonDef : defs.commonDef});
    DDL_TestRegister("mp/playerdata.ddl", {matchDef ? matchDef : defs.matchDef});
    static bool registered = false;
    if (!registered) {
      LiveStorage_Init();
      registered = true;
    }
    LiveStorage_InitSections();
    LiveStorage_ResetForTest();
    Live_SetOnlineGame(false);
    Live_SetSystemLink(false);
  }
  void Stop() {
    LiveStorage_ResetForTest();
    db.Stop();
  }
  TestAssetDatabase db;
  PlayerDataDefs defs;
};

}  // namespace q7test
