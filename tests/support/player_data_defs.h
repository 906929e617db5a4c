#pragma once
// "mp/commondata.ddl" (3716 bytes) and "mp/playerdata.ddl" (21076 bytes) of the image's full
// section sizes, as a game's zones bring them. Registered, with the section table filled from
// them, a server keeps chunks 0-2 (commonData) and 3-19 (the match data) in step.

#include <cstdint>

#include "core/text/ddl_test_support.h"
#include "playerdata/live_storage_init.h"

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
    // Loaded ranked data takes the inventory's double-XP mark.
    match.Add(ranked, {.name = "hasDoubleXPItem", .type = DDL_UINT_TYPE, .bits = 1});
    match.Add(ranked, {.name = "pad", .type = DDL_UINT_TYPE, .bits = 7});
    const int priv = match.AddStruct("privateMatchData");
    match.Add(priv, {.name = "experience", .type = DDL_INT_TYPE, .bits = 32});
    match.Add(priv, {.name = "kills", .type = DDL_SHORT_TYPE, .bits = 16, .arraySize = 8});
    match.Add(priv, {.name = "level", .type = DDL_BYTE_TYPE, .bits = 8});
    match.Add(priv, {.name = "privateMatchCustomClasses", .type = DDL_STRUCT_TYPE, .arraySize = 10, .externalIndex = customClass});
    const int used = 4 + 4 + 1 + 8 + 4 + 1 + 4 + 16 + 1 + 25 * 24;
    match.Add(priv, {.name = "spare", .type = DDL_BYTE_TYPE, .bits = 8, .arraySize = 21076 - match.HeaderBytes() - used});
    match.Add(0, {.name = "rankedMatchData", .type = DDL_STRUCT_TYPE, .externalIndex = ranked});
    match.Add(0, {.name = "privateMatchData", .type = DDL_STRUCT_TYPE, .externalIndex = priv});
    matchDef = match.Build();
  }
};

constexpr uint32_t TEST_PLAYERDATA_SYNC_CHUNKS = 0xFFFFFu;
constexpr int TEST_PLAYERDATA_SYNC_CHUNK_COUNT = 20;

inline void TestRegisterPlayerDataDefs() {
  static PlayerDataDefs s_defs;
  DDL_TestReset(false);
  DDL_TestRegister("mp/commondata.ddl", {s_defs.commonDef});
  DDL_TestRegister("mp/playerdata.ddl", {s_defs.matchDef});
  LiveStorage_InitSections();
}

// No definitions, no sections: as after the zones are unloaded.
inline void TestUnregisterPlayerDataDefs() {
  DDL_TestReset(false);
  LiveStorage_InitSections();
}

}  // namespace q7test
