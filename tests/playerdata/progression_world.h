/*
 * Builds five data definitions in memory and registers them, with matching rank and challenge
 * tables, so that progression code can run without game files. The definitions are built as the
 * fixture is constructed. Start then hands the two section definitions to the shared world, which
 * resets the registry and live storage, and adds the three smaller definitions and the tables on
 * top. The layouts, their hand-counted bit sums and the challenge rows depend on one another, so a
 * member or challenge added in one place has to be carried to the others.
 */
#pragma once
// The progression tests' player data: the two sections' full sizes with the members promotion,
// lock states, challenges and breadcrumbs use; the definitions that a promotion and a stats reset
// keep; small item, rank and challenge tables. The offline player's source 1 holds fresh data.

#include <functional>
#include <string>

#include "core/text/ddl_test_support.h"
#include "player_data_world.h"

namespace q7test {

// The pointers have no value until the constructor body sets them, one from each builder's Build
// call. A copy of this struct would carry the same pointers, not definitions of its own.
struct ProgressionDefs {
  DDLDefBuilder common{"mp/commondata.ddl", 1, PLAYERDATA_TEST_DDL_FLAGS};
  DDLDefBuilder match{"mp/playerdata.ddl", 3, PLAYERDATA_TEST_DDL_FLAGS, 0, 0, 0x5EED0003};
  DDLDefBuilder prestige{"mp/prestigedata.ddl", 3, PLAYERDATA_TEST_DDL_FLAGS};
  DDLDefBuilder prestigeCommon{"mp/prestigecommondata.ddl", 1, PLAYERDATA_TEST_DDL_FLAGS};
  DDLDefBuilder reset{"mp/resetdata.ddl", 3, PLAYERDATA_TEST_DDL_FLAGS};
  DDLDef *commonDef, *matchDef, *prestigeDef, *prestigeCommonDef, *resetDef;

  // Bits padded to whole bytes, then spare bytes up to the section's DDL size.
  static void Fill(DDLDefBuilder& b, int structIndex, int usedBits, int bytes) {
    // With 13 used bits this adds 3, so the byte array below starts on a whole byte. When the bits
    // already fill whole bytes no pad member is added.
    if (usedBits % 8) b.Add(structIndex, {.name = "pad", .type = DDL_UINT_TYPE, .bits = 8 - usedBits % 8});
    // The builder's header counts towards the target size, so it is taken off along with the used
    // bytes, rounded up. The caller must count usedBits correctly: a sum that is 8 bits short
    // makes the definition one byte too long.
    b.Add(structIndex, {.name = "spare", .type = DDL_BYTE_TYPE, .bits = 8, .arraySize = bytes - b.HeaderBytes() - (usedBits + 7) / 8});
  }

  ProgressionDefs() {
    // AddStruct returns the index that a later member names as its externalIndex, so inner structs
    // come before the structs that hold them. Index 0 is the root, which receives the finished
    // sections last.
    const int global = common.AddStruct("globalCostume");
    common.Add(global, {.name = "gender", .type = DDL_INT_TYPE, .bits = 32});
    common.Add(global, {.name = "head", .type = DDL_INT_TYPE, .bits = 32});
    const int costume = common.AddStruct("costume");
    common.Add(costume, {.name = "shirt", .type = DDL_INT_TYPE, .bits = 32});
    common.Add(costume, {.name = "gloves", .type = DDL_INT_TYPE, .bits = 32});
    const int c = common.AddStruct("commonData");
    common.Add(c, {.name = "activeCostume", .type = DDL_BYTE_TYPE, .bits = 8});
    common.Add(c, {.name = "globalCostume", .type = DDL_STRUCT_TYPE, .externalIndex = global});
    common.Add(c, {.name = "costumes", .type = DDL_STRUCT_TYPE, .arraySize = 3, .externalIndex = costume});
    // Counts the members added so far: 8 for activeCostume, 64 for the two ints of globalCostume
    // and 64 for each of three costumes, 264 in all.
    int bits = 8 + 64 + 3 * 64;
    for (const char* bitArray : {"titleUnlocked", "iconUnlocked", "miscUnlocked", "weaponXCamoUnlocked", "unlockedCamo",
                                 "unlockedReticles"}) {
      // One bit for each of 16 entries. The six arrays bring the count from 264 to 360 bits.
      common.Add(c, {.name = bitArray, .type = DDL_UINT_TYPE, .bits = 1, .arraySize = 16});
      bits += 16;
    }
    common.Add(c, {.name = "cardIcon", .type = DDL_SHORT_TYPE, .bits = 16});
    common.Add(c, {.name = "cardTitle", .type = DDL_SHORT_TYPE, .bits = 16});
    common.Add(c, {.name = "lootOverflow", .type = DDL_UINT_TYPE, .bits = 32, .arraySize = 2});
    common.Add(c, {.name = "lastPlayedTime", .type = DDL_INT_TYPE, .bits = 32});
    common.Add(c, {.name = "firstPlayedSPTime", .type = DDL_INT_TYPE, .bits = 32});
    bits += 32 + 64 + 32 + 32;
    // The sum is now 520 bits, or 65 bytes, so no pad is added and the spare array takes 3716 less
    // the header and 65.
    Fill(common, c, bits, 3716);
    common.Add(0, {.name = "commonData", .type = DDL_STRUCT_TYPE, .externalIndex = c});
    commonDef = common.Build();

    // These members repeat the name, type and size they have in the full commonData, but sit at
    // other offsets because the members between them are absent.
    const int pc = prestigeCommon.AddStruct("commonData");
    prestigeCommon.Add(pc, {.name = "cardTitle", .type = DDL_SHORT_TYPE, .bits = 16});
    prestigeCommon.Add(pc, {.name = "lootOverflow", .type = DDL_UINT_TYPE, .bits = 32, .arraySize = 2});
    prestigeCommon.Add(0, {.name = "commonData", .type = DDL_STRUCT_TYPE, .externalIndex = pc});
    prestigeCommonDef = prestigeCommon.Build();

    // The same five names, in the same order, head the rows that Challenges builds. The two
    // challenge arrays below give their length as 5 by hand, so a sixth name means changing both,
    // the bit sum and the rows.
    const int challenges = match.AddEnum("challenge", {"ch_prestige", "ch_prestige_max", "ch_marksman", "ch_veteran",
                                                        "ch_attach_unlock_reflex_ak"});
    const int crumbs = match.AddStruct("unlockBreadcrumbs");
    match.Add(crumbs, {.name = "categoriesState", .type = DDL_SHORT_TYPE, .bits = 16, .arraySize = 4});
    match.Add(crumbs, {.name = "subCategoriesState", .type = DDL_SHORT_TYPE, .bits = 16, .arraySize = 4});
    match.Add(crumbs, {.name = "unlockableState", .type = DDL_UINT_TYPE, .bits = 1, .arraySize = 16});
    const int weapon = match.AddStruct("weaponRecord");
    match.Add(weapon, {.name = "reflex", .type = DDL_INT_TYPE, .bits = 32});
    const int weapons = match.AddStruct("weaponStats");
    // Each weapon is one 32-bit record, which makes the 3 * 32 in rankedBits.
    for (const char* w : {"ak_mp", "ak_gold_mp", "m4_mp"}) {
      match.Add(weapons, {.name = w, .type = DDL_STRUCT_TYPE, .externalIndex = weapon});
    }
    const int used = match.AddStruct("attachUnlock");
    match.Add(used, {.name = "ak", .type = DDL_INT_TYPE, .bits = 32});
    const int ranked = match.AddStruct("rankedMatchData");
    for (const char* member : {"experience", "kills", "score", "mmr", "prestigeShopTokens"}) {
      match.Add(ranked, {.name = member, .type = DDL_INT_TYPE, .bits = 32});
    }
    match.Add(ranked, {.name = "prestige", .type = DDL_UINT_TYPE, .bits = 5});
    match.Add(ranked, {.name = "hasDoubleXPItem", .type = DDL_UINT_TYPE, .bits = 1});
    // Rounds the 5-bit prestige and the 1-bit flag up to 8 bits, so the members after them start
    // on whole bytes.
    match.Add(ranked, {.name = "pad", .type = DDL_UINT_TYPE, .bits = 2});
    match.Add(ranked, {.name = "pantsSize", .type = DDL_INT_TYPE, .bits = 32, .arraySize = 30});
    match.Add(ranked, {.name = "challengeState", .type = DDL_BYTE_TYPE, .bits = 8, .arraySize = 5,
                       .enumIndex = static_cast<uint32_t>(challenges)});
    match.Add(ranked, {.name = "challengeProgress", .type = DDL_INT_TYPE, .bits = 32, .arraySize = 5,
                       .enumIndex = static_cast<uint32_t>(challenges)});
    match.Add(ranked, {.name = "unlockBreadcrumbs", .type = DDL_STRUCT_TYPE, .externalIndex = crumbs});
    match.Add(ranked, {.name = "weaponStats", .type = DDL_STRUCT_TYPE, .externalIndex = weapons});
    match.Add(ranked, {.name = "attachUnlock_reflex", .type = DDL_STRUCT_TYPE, .externalIndex = used});
    match.Add(ranked, {.name = "dailyChallengeId", .type = DDL_INT_TYPE, .bits = 32, .arraySize = 3});
    match.Add(ranked, {.name = "weeklyChallengeId", .type = DDL_INT_TYPE, .bits = 32, .arraySize = 2});
    // Terms follow the order of the members above, with the three weapons and the attachment count
    // before the five challenge ids. The total is 1760 bits, or 220 bytes; any change to a ranked
    // member must be made here too.
    const int rankedBits = 5 * 32 + 8 + 30 * 32 + 5 * 8 + 5 * 32 + (8 * 16 + 16) + 3 * 32 + 32 + 5 * 32;
    const int priv = match.AddStruct("privateMatchData");
    match.Add(priv, {.name = "experience", .type = DDL_INT_TYPE, .bits = 32});
    // The spare bytes go into the private struct but make up the size of both, since the two lie
    // one after the other in the root. That is why the ranked bits are counted in: 1760 + 32 is
    // 1792 bits, or 224 bytes.
    Fill(match, priv, rankedBits + 32, 21076);
    match.Add(0, {.name = "rankedMatchData", .type = DDL_STRUCT_TYPE, .externalIndex = ranked});
    match.Add(0, {.name = "privateMatchData", .type = DDL_STRUCT_TYPE, .externalIndex = priv});
    matchDef = match.Build();

    // Experience, score, prestige, challenges, breadcrumbs and weapon stats are left out here,
    // while kills, mmr, tokens and pantsSize stay, as does the private experience.
    const int keptRanked = prestige.AddStruct("rankedMatchData");
    prestige.Add(keptRanked, {.name = "kills", .type = DDL_INT_TYPE, .bits = 32});
    prestige.Add(keptRanked, {.name = "mmr", .type = DDL_INT_TYPE, .bits = 32});
    prestige.Add(keptRanked, {.name = "prestigeShopTokens", .type = DDL_INT_TYPE, .bits = 32});
    prestige.Add(keptRanked, {.name = "pantsSize", .type = DDL_INT_TYPE, .bits = 32, .arraySize = 30});
    const int keptPrivate = prestige.AddStruct("privateMatchData");
    prestige.Add(keptPrivate, {.name = "experience", .type = DDL_INT_TYPE, .bits = 32});
    prestige.Add(0, {.name = "rankedMatchData", .type = DDL_STRUCT_TYPE, .externalIndex = keptRanked});
    prestige.Add(0, {.name = "privateMatchData", .type = DDL_STRUCT_TYPE, .externalIndex = keptPrivate});
    prestigeDef = prestige.Build();

    // Narrower than the prestige definition: mmr is its sole member, and it has no private
    // section.
    const int resetRanked = reset.AddStruct("rankedMatchData");
    reset.Add(resetRanked, {.name = "mmr", .type = DDL_INT_TYPE, .bits = 32});
    reset.Add(0, {.name = "rankedMatchData", .type = DDL_STRUCT_TYPE, .externalIndex = resetRanked});
    resetDef = reset.Build();
  }
};

// Four ranks (the last complete at 1600 XP), prestige up to 2; unlock rows by rule; challenges
// with tier targets, one kept out of the defaults, one seasonal, one by attachment progress.
struct ProgressionWorld {
  void Start(const std::function<void()>& tables = {}) {
    // Must come first, because it starts the asset database and clears the registered definitions;
    // the three below would be lost if registered earlier. The tables callback runs inside it,
    // ahead of the tables here, so a caller's own copy of a rank or challenge table is the one
    // that stays.
    world.Start(defs.commonDef, defs.matchDef, tables);
    DDL_TestRegister("mp/prestigedata.ddl", {defs.prestigeDef});
    DDL_TestRegister("mp/prestigecommondata.ddl", {defs.prestigeCommonDef});
    DDL_TestRegister("mp/resetdata.ddl", {defs.resetDef});
    // Column 2 is a rank's first XP, column 3 its width and column 7 its end. Each end is the next
    // rank's start, as in 100 + 200 = 300 for rank 1, so 299 XP is rank 1 and 300 is rank 2. Keep
    // the three in step when editing a row.
    TestRegisterStringTable("mp/rankTable.csv",
                            "maxrankformaxprestige,10\nmaxrank,3\n"
                            "0,,0,100,,R0,,100\n1,,100,200,,R1,,300\n2,,300,300,,R2,,600\n3,,600,1000,,R3,,1600\n");
    TestRegisterStringTable("mp/rankIconTable.csv", "maxprestige,2\n");
    TestRegisterStringTable("mp/allChallengesTable.csv", Challenges());
  }
  void Stop() { world.Stop(); }

  // A challenge row: its number (column 28), description (2), tier targets from column 10 and
  // a mark in another column.
  static std::string ChallengeRow(const char* name, int number, std::initializer_list<int> targets, int markColumn = -1,
                                  const char* mark = "") {
    // Covers columns 0 to 47, enough for the highest mark used, 45. Cells not set below stay empty
    // but still get their comma, which keeps later columns in place.
    std::string cells[48];
    cells[0] = name;
    cells[2] = std::string("DESC_") + name;
    cells[28] = std::to_string(number);
    int t = 0;
    // Targets take every second column: {10, 50, 100} fills 10, 12 and 14. A tenth target would
    // land on column 28 and overwrite the number.
    for (int target : targets) cells[10 + 2 * t++] = std::to_string(target);
    // Written last, so a mark replaces whatever its column already held; the default of -1 writes
    // none.
    if (markColumn >= 0) cells[markColumn] = mark;
    std::string row;
    // Cells are joined without quoting, so a comma in a name or mark would shift the columns after
    // it.
    for (int i = 0; i < 48; i++) row += (i ? "," : "") + cells[i];
    return row + "\n";
  }
  static std::string Challenges() {
    // Numbers run from 1 in the order of the challenge enum, and the target lists differ in length
    // so that one, two and three tiers all occur.
    return ChallengeRow("ch_prestige", 1, {1, 2}, 6, "1") + ChallengeRow("ch_prestige_max", 2, {1}, 44, "x") +
           ChallengeRow("ch_marksman", 3, {10, 50, 100}) + ChallengeRow("ch_veteran", 4, {5}, 45, "1") +
           ChallengeRow("ch_attach_unlock_reflex_ak", 5, {30, 60});
  }

  PlayerDataWorld world;
  ProgressionDefs defs;
};

}  // namespace q7test
