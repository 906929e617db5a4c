// Stored player data as it comes back: an online record into its section, or an offline file
// taken whole, then the section checks (checksum, the DDL buffer opened and converted from an
// older version), the sections bound and every member walked. All of it must stay inside the
// image and the section it belongs to.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../tests/core/text/ddl_test_support.h"
#include "playerdata/ddl_files.h"
#include "playerdata/live_storage_init.h"
#include "playerdata/live_storage_stats.h"
#include "playerdata/player_data_sections.h"

namespace {

constexpr uint8_t kFlags = DDL_FLAG_CODEVERSION | DDL_FLAG_DDLCHECKSUM;

// Two versions of each definition, so that an old stored version is converted.
struct FuzzDefs {
  DDLDefBuilder commonOld{"mp/commondata.ddl", 1, kFlags};
  DDLDefBuilder common{"mp/commondata.ddl", 2, kFlags};
  DDLDefBuilder matchOld{"mp/playerdata.ddl", 1, kFlags};
  DDLDefBuilder match{"mp/playerdata.ddl", 2, kFlags};

  static void Common(DDLDefBuilder* b, bool newer) {
    const int c = b->AddStruct("commonData");
    b->Add(c, {.name = "hasSeenIntro", .type = DDL_UINT_TYPE, .bits = 1});
    b->Add(c, {.name = "total", .type = DDL_INT_TYPE, .bits = newer ? 32 : 20});
    b->Add(c, {.name = "tag", .type = DDL_STRING_TYPE, .bits = newer ? 96 : 64});
    b->Add(0, {.name = "commonData", .type = DDL_STRUCT_TYPE, .externalIndex = c});
  }

  static void Match(DDLDefBuilder* b, bool newer) {
    const int cls = newer ? b->AddEnum("weaponClass", {"none", "rifle", "smg", "pistol"})
                          : b->AddEnum("weaponClass", {"none", "smg", "rifle"});
    const int stat = b->AddStruct("weaponRecord");
    b->Add(stat, {.name = "kills", .type = DDL_INT_TYPE, .bits = 32});
    b->Add(stat, {.name = "ratio", .type = DDL_FIXEDPOINT_TYPE, .bits = 11, .fractionBits = 5});
    const int ranked = b->AddStruct("rankedMatchData");
    b->Add(ranked, {.name = "experience", .type = DDL_INT_TYPE, .bits = 32});
    b->Add(ranked, {.name = "primaryClass", .type = DDL_ENUM_TYPE, .bits = 8, .externalIndex = cls});
    b->Add(ranked, {.name = "weaponStats",
                    .type = DDL_STRUCT_TYPE,
                    .arraySize = newer ? 4 : 3,
                    .externalIndex = stat,
                    .enumIndex = static_cast<uint32_t>(cls)});
    b->Add(ranked, {.name = "matchId", .type = DDL_UINT64_TYPE, .bits = 64});
    const int priv = b->AddStruct("privateMatchData");
    b->Add(priv, {.name = "experience", .type = DDL_INT_TYPE, .bits = 32});
    b->Add(priv, {.name = "name", .type = DDL_STRING_TYPE, .bits = newer ? 128 : 64});
    b->Add(0, {.name = "rankedMatchData", .type = DDL_STRUCT_TYPE, .externalIndex = ranked});
    b->Add(0, {.name = "privateMatchData", .type = DDL_STRUCT_TYPE, .externalIndex = priv});
  }

  FuzzDefs() {
    Common(&commonOld, false);
    Common(&common, true);
    Match(&matchOld, false);
    Match(&match, true);
    DDL_TestReset(false);
    DDL_TestRegister("mp/commondata.ddl", {common.Build(), commonOld.Build()});
    DDL_TestRegister("mp/playerdata.ddl", {match.Build(), matchOld.Build()});
    LiveStorage_InitSections();
  }
};

void Discard(const char*, int, void*) {}

void WalkSections(uint8_t* image) {
  for (const int section : {PLAYERDATA_SECTION_COMMON, PLAYERDATA_SECTION_RANKED, PLAYERDATA_SECTION_PRIVATE}) {
    DDLContext context;
    uint8_t* data = image + LiveStorage_GetSectionOffset(section) + 4;
    if (DDL_OpenOrCreateBuffer(data, static_cast<int>(LiveStorage_GetSectionDDLSize(section)),
                               LiveStorage_GetSectionDef(section), &context)) {
      DDL_WriteMembersAsText(&context, Discard, false, nullptr);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzDefs* defs = new FuzzDefs;
  (void)defs;
  static uint8_t image[LIVE_STORAGE_STATS_SIZE];
  memset(image, 0, sizeof(image));
  if (size < 1) return 0;
  // The first byte chooses the kind of input: an offline file, or a record of one section.
  const uint8_t* body = data + 1;
  const uint32_t length = static_cast<uint32_t>(size - 1 > 0x20000 ? 0x20000 : size - 1);
  if (data[0] & 1) {
    if (!LiveStorage_TakeOfflineFile(body, static_cast<int>(length), image)) return 0;
  } else {
    const int section = data[0] & 2 ? PLAYERDATA_SECTION_COMMON : PLAYERDATA_SECTION_RANKED;
    uint32_t number = 0;
    if (LiveStorage_ReadStatsRecord(section, body, length, image, &number) != LIVESTORAGE_RECORD_GOOD) return 0;
  }
  if (LiveStorage_CheckStatsImage(image) != LIVESTORAGE_IMAGE_GOOD && !(data[0] & 4)) return 0;
  WalkSections(image);
  return 0;
}
