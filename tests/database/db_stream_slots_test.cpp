// Streamed character and weapon slots: keys, the lists' reference counts and states, the merges
// the server runs, the messages both ways and the archive of the sets.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bgame/weapons/bg_weapons.h"
#include "core/memory/mem_file.h"
#include "database/db_server_stream.h"
#include "database/db_stream_slots.h"
#include "net/msg.h"
#include "server/server.h"
#include "support/expect_error.h"

namespace {

// Packs an entry: the key in bits 0 to 23, the reference count in bits 24 to 29 and the state in
// bits 30 and 31. Entry(9, 2, 63) is 0xBF000009. A count above 63 would spill into the state.
uint32_t Entry(uint32_t key, uint32_t state, uint32_t refs = 1) { return key | refs << 24 | state << 30; }

// Copies only the first count entries, so stale values further on in the store do not affect a
// comparison.
std::vector<uint32_t> Entries(const StreamSlotList& list) { return {list.entries, list.entries + list.count}; }

// The slots, g_svs and the attachment combinations are shared by the whole process, so each test
// starts from a reset and TearDown leaves no kits or lists for the next one.
class DbStreamSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    SV_StreamInit();
    // Set after SV_StreamInit, so that the initialisation cannot undo it.
    SV_StreamGetSlots()->enabled = true;
    memset(&g_svs, 0, sizeof(g_svs));
    BG_ResetAttachmentCombos();
  }
  void TearDown() override {
    BG_ResetAttachmentCombos();
    SV_StreamInit();
  }

  static StreamClientSlots* Client(int client) { return &SV_StreamGetSlots()->clients[client]; }
  // A client counts as present through two separate values, the slot record's active flag and the
  // server's connection state; tests pass another state to check who is served.
  static void Activate(int client, int state = CS_ACTIVE) {
    Client(client)->active = 1;
    g_svs.clients[client].state = state;
  }
};

TEST_F(DbStreamSlots, CategoriesAndWeaponKeys) {
  const char* names[] = {"mp_char_shirt", "mp_char_head", "mp_char_gloves", "mp_worldweap", "mp_viewarm", "mp_viewweap"};
  int capacity = 0;
  for (int category = 0; category < DB_STREAM_SLOT_CATEGORY_COUNT; category++) {
    EXPECT_EQ(DB_GetStreamSlotCategory(names[category]), category);
    // Keys travel as key - 1: the largest must fit the key bits.
    EXPECT_LT(DB_GetStreamSlotLargestKey(category) - 1, 1u << DB_GetStreamSlotKeyBits(category)) << category;
    // A list's count is sent too, so a full list must fit the category's count bits.
    EXPECT_LT(DB_GetStreamSlotCategoryInfo(category)->capacity, 1u << DB_GetStreamSlotCountBits(category));
    capacity += DB_GetStreamSlotCategoryInfo(category)->capacity;
  }
  // All six lists of a client share one store, so their capacities must add up to exactly its
  // size.
  EXPECT_EQ(capacity, DB_STREAM_SLOT_CLIENT_ENTRIES);
  EXPECT_EQ(DB_GetStreamSlotCategory("mp_char_feet"), DB_STREAM_SLOT_NONE);
  EXPECT_EQ(DB_GetStreamSlotCategory(nullptr), DB_STREAM_SLOT_NONE);

  int8_t camo[DB_STREAM_CAMO_TABLE_SIZE];
  // The table is indexed by camouflage minus one, and -1 marks one that does not stream.
  memset(camo, -1, sizeof(camo));
  camo[4] = 0;  // camouflage 5 streams
  // Weapon 199, every combination bit and a streaming camouflage: the largest key.
  EXPECT_EQ(DB_WeaponValueToKey(BG_MakeWeaponValue(199, 5, 3, 511), camo), 262087u);
  // Camouflage 6 has -1 in the table, so only bit 17 is missing: the largest key is 199 + (511 <<
  // 8) + (1 << 17) = 262087. The scope, 3, adds nothing to either key.
  EXPECT_EQ(DB_WeaponValueToKey(BG_MakeWeaponValue(199, 6, 3, 511), camo), 262087u - (1u << 17));
  EXPECT_EQ(DB_WeaponValueToKey(BG_MakeWeaponValue(12, 0, 0, 7), camo), 12u | 7u << 8);
  // Back: the scope is not kept, the camouflage is the game's current one.
  EXPECT_EQ(DB_WeaponKeyToValue(262087, 9), BG_MakeWeaponValue(199, 9, 0, 511));
  // Without bit 17 in the key, the camouflage passed in is ignored and the value gets 0.
  EXPECT_EQ(DB_WeaponKeyToValue(12u | 7u << 8, 9), BG_MakeWeaponValue(12, 0, 0, 7));
}

TEST_F(DbStreamSlots, ListsCountReferencesAndMatchKitsLoosely) {
  uint32_t store[4];
  StreamSlotList list;
  // The list works in storage that the caller owns, so store must live as long as list does.
  DB_StreamSlotListInit(&list, 4, store);
  // The same costume model for two players: one entry of two references.
  EXPECT_TRUE(DB_StreamSlotListAddRef(&list, DB_STREAM_SLOT_HEAD, 7));
  EXPECT_TRUE(DB_StreamSlotListAddRef(&list, DB_STREAM_SLOT_HEAD, 9));
  EXPECT_TRUE(DB_StreamSlotListAddRef(&list, DB_STREAM_SLOT_HEAD, 7));
  EXPECT_EQ(Entries(list), (std::vector<uint32_t>{Entry(7, 0, 2), Entry(9, 0, 1)}));
  // The first removal only lowers the count; the one that brings it to zero takes the entry out
  // and closes the gap, so key 9 moves to the front.
  DB_StreamSlotListRemoveRef(&list, DB_STREAM_SLOT_HEAD, 7);
  EXPECT_EQ(Entries(list), (std::vector<uint32_t>{Entry(7, 0, 1), Entry(9, 0, 1)}));
  DB_StreamSlotListRemoveRef(&list, DB_STREAM_SLOT_HEAD, 7);
  EXPECT_EQ(Entries(list), (std::vector<uint32_t>{Entry(9, 0, 1)}));
  // The count wraps inside its 6 bits and leaves the state alone.
  list.entries[0] = Entry(9, 2, 63);
  // 63 + 1 wraps to 0, yet the entry stays in the list: only a removal takes entries out.
  DB_StreamSlotListAddRef(&list, DB_STREAM_SLOT_HEAD, 9);
  EXPECT_EQ(list.entries[0], Entry(9, 2, 0));
  // A full list drops further keys.
  for (uint32_t key : {1u, 2u, 3u}) EXPECT_TRUE(DB_StreamSlotListAddRef(&list, DB_STREAM_SLOT_HEAD, key));
  // Key 9 and the three keys just added fill the four places, so a fourth new key is refused and
  // the count does not move.
  EXPECT_FALSE(DB_StreamSlotListAddRef(&list, DB_STREAM_SLOT_HEAD, 4));
  EXPECT_EQ(list.count, 4);

  // Combinations 20 and 21 are the same custom-weapon kit (5); 22 has none.
  BG_SetComboCustomWeapon(20, BG_MakeWeaponValue(0, 0, 0, 5), 0);
  BG_SetComboCustomWeapon(21, BG_MakeWeaponValue(0, 0, 0, 5), 0);
  const uint32_t rifleKitA = 30 | 20u << 8;
  // Both keys are weapon 30 and differ only in the combination held from bit 8 up.
  const uint32_t rifleKitB = 30 | 21u << 8;
  const uint32_t rifleKitBCamo = rifleKitB | 1u << 17;
  const uint32_t rifleNoKit = 30 | 22u << 8;
  uint32_t weaponStore[4];
  StreamSlotList weapons;
  DB_StreamSlotListInit(&weapons, 4, weaponStore);
  DB_StreamSlotListAddRef(&weapons, DB_STREAM_SLOT_WORLD_WEAPON, rifleKitA);
  // The result is the position of the match, so 0 means the first entry and -1 means none. Weapon
  // lists accept another combination of the same weapon when both belong to one kit.
  EXPECT_EQ(DB_StreamSlotListFind(&weapons, DB_STREAM_SLOT_WORLD_WEAPON, rifleKitB), 0);
  EXPECT_EQ(DB_StreamSlotListFind(&weapons, DB_STREAM_SLOT_VIEW_WEAPON, rifleKitB), 0);
  // The camouflage bit still has to agree, even within one kit.
  EXPECT_EQ(DB_StreamSlotListFind(&weapons, DB_STREAM_SLOT_WORLD_WEAPON, rifleKitBCamo), -1);
  EXPECT_EQ(DB_StreamSlotListFind(&weapons, DB_STREAM_SLOT_WORLD_WEAPON, rifleNoKit), -1);
  // Other categories match exactly only.
  EXPECT_EQ(DB_StreamSlotListFind(&weapons, DB_STREAM_SLOT_HEAD, rifleKitB), -1);
}

TEST_F(DbStreamSlots, MergingKeepsTheClientsStates) {
  Activate(0);
  StreamSlotList* list = &Client(0)->lists[DB_STREAM_SLOT_SHIRT];
  // Key 3 has two references here, so the merge has something to clear.
  list->entries[0] = Entry(3, DB_STREAM_SLOT_STATE_ACKED, 2);
  list->entries[1] = Entry(4, DB_STREAM_SLOT_STATE_SENT);
  list->count = 2;
  uint32_t store[SV_STREAM_CANDIDATES];
  StreamSlotList candidates;
  DB_StreamSlotListInit(&candidates, SV_STREAM_CANDIDATES, store);
  DB_StreamSlotListAddRef(&candidates, DB_STREAM_SLOT_SHIRT, 3);
  DB_StreamSlotListAddRef(&candidates, DB_STREAM_SLOT_SHIRT, 8);
  // The candidates first with the client's states, the new one marked sent; references cleared.
  EXPECT_EQ(SV_StreamMergeIntoClient(0, DB_STREAM_SLOT_SHIRT, &candidates), 1);
  EXPECT_EQ(Entries(*list), (std::vector<uint32_t>{Entry(3, 2, 0), Entry(8, 1, 0), Entry(4, 1, 0)}));
  EXPECT_EQ(Client(0)->newlySent[DB_STREAM_SLOT_SHIRT], 1);
  // Candidates that fill the room leave the client's other entries unplaced; the list is cut at
  // its capacity (18).
  DB_StreamSlotListClear(&candidates);
  // Written straight into the store, up to exactly the candidates' capacity. None of these keys is
  // in the client's list, so all of them count as new.
  for (uint32_t key = 10; key < 10 + SV_STREAM_CANDIDATES; key++) candidates.entries[candidates.count++] = Entry(key, 0);
  EXPECT_EQ(SV_StreamMergeIntoClient(0, DB_STREAM_SLOT_SHIRT, &candidates), 3 + SV_STREAM_CANDIDATES);
  EXPECT_EQ(list->count, 18);
  // The three entries left from the first merge, 3, 8 and 4, found no room.
  EXPECT_EQ(Client(0)->unplaced[DB_STREAM_SLOT_SHIRT], 3);
}

TEST_F(DbStreamSlots, WorldWeaponsCollapseByKitAndDropOldEntriesWithoutKeep) {
  Activate(1);
  BG_SetComboCustomWeapon(20, BG_MakeWeaponValue(0, 0, 0, 5), 0);
  BG_SetComboCustomWeapon(21, BG_MakeWeaponValue(0, 0, 0, 5), 0);
  StreamSlotList* list = &Client(1)->lists[DB_STREAM_SLOT_WORLD_WEAPON];
  const uint32_t kitA = 30 | 20u << 8;
  const uint32_t kitB = 30 | 21u << 8;
  const uint32_t pistol = 40;
  list->entries[0] = Entry(kitA, DB_STREAM_SLOT_STATE_ACKED, 0);
  list->entries[1] = Entry(pistol, DB_STREAM_SLOT_STATE_ACKED, 0);
  list->count = 2;
  const uint32_t shotgun = 50;
  // The order matters: the merged list starts with these keys in this order, and older entries
  // follow.
  const uint32_t keep[] = {kitB, shotgun};
  // The kit's other combination is the same asset: it keeps the acknowledged state; the pistol
  // stays while kept.
  EXPECT_TRUE(SV_StreamMergeWorldWeapons(1, keep, 2, true));
  EXPECT_EQ(Entries(*list), (std::vector<uint32_t>{Entry(kitB, 2, 0), Entry(shotgun, 1, 0), Entry(pistol, 2, 0)}));
  // The same merge again changes nothing, and the result says so.
  EXPECT_FALSE(SV_StreamMergeWorldWeapons(1, keep, 2, true));
  // Pruning: the pistol is no longer a candidate and goes.
  EXPECT_TRUE(SV_StreamMergeWorldWeapons(1, keep, 2, false));
  EXPECT_EQ(Entries(*list), (std::vector<uint32_t>{Entry(kitB, 2, 0), Entry(shotgun, 1, 0)}));
}

TEST_F(DbStreamSlots, TheWeaponRingKeepsTheNewestFirstWithoutDuplicates) {
  Activate(2);
  const uint32_t first[] = {11, 12, 13};
  // The array is noted from its last element to its first, so index 0 ends up newest.
  SV_StreamNoteWeapons(2, first, 3);  // 11 ends as the newest
  const uint32_t again[] = {12, 0, 14};
  SV_StreamNoteWeapons(2, again, 3);  // 14, then 12 moves up; weapon 0 is skipped
  StreamClientSlots* record = Client(2);
  std::vector<uint32_t> newestFirst;
  for (int i = 1; i <= SV_STREAM_WEAPON_RING; i++) {
    // ringNext is the place written next, so stepping back from it visits the newest first. Adding
    // the ring size keeps the index from going negative: with ringNext 0 and i 1 it is the last
    // place.
    const uint32_t key = record->ring[(record->ringNext + SV_STREAM_WEAPON_RING - i) % SV_STREAM_WEAPON_RING];
    // Key 0 marks a place that was never filled.
    if (key) newestFirst.push_back(key);
  }
  // 12 appears once: noting it again moved it to the front instead of adding a second copy.
  EXPECT_EQ(newestFirst, (std::vector<uint32_t>{12, 14, 11, 13}));
}

TEST_F(DbStreamSlots, TheStreamListCommandCarriesTheChangedCategories) {
  // CS_PRIMED is already enough to receive lists; the client need not be active yet.
  Activate(0, CS_PRIMED);
  Activate(1, CS_CONNECTED);  // not primed yet: nothing goes to it
  StreamClientSlots* record = Client(0);
  record->lists[DB_STREAM_SLOT_HEAD].entries[0] = Entry(64, 1);
  record->lists[DB_STREAM_SLOT_HEAD].count = 1;
  record->newlySent[DB_STREAM_SLOT_HEAD] = 1;
  record->lists[DB_STREAM_SLOT_VIEW_WEAPON].entries[0] = Entry(262087, 1);
  record->lists[DB_STREAM_SLOT_VIEW_WEAPON].entries[1] = Entry(5, 1);
  record->lists[DB_STREAM_SLOT_VIEW_WEAPON].count = 2;
  // This category has no newly sent entries; the unplaced count alone must be enough to have it
  // sent.
  record->unplaced[DB_STREAM_SLOT_VIEW_WEAPON] = 1;
  Client(1)->newlySent[0] = 1;
  SV_StreamSendLists();
  // Queued as a binary reliable command: 90, 0, the length, the bytes.
  ASSERT_EQ(g_svs.clients[0].reliableSequence, 1);
  EXPECT_EQ(g_svs.clients[1].reliableSequence, 0);
  const uint8_t* command =
      reinterpret_cast<const uint8_t*>(g_svs.clients[0].reliableCommands[1 % SV_MAX_RELIABLE_COMMANDS].text);
  EXPECT_EQ(command[0], 90);
  EXPECT_EQ(command[1], 0);
  // The length is two bytes, low byte first, and covers only what follows the four-byte head.
  const int length = command[2] | command[3] << 8;
  NetMsg msg;
  // Limiting the reader to the announced length lets the overflow check at the end prove that the
  // length covers every field read.
  MSG_InitReadOnly(&msg, command + 4, length);
  MSG_BeginReading(&msg);
  EXPECT_EQ(MSG_ReadByte(&msg), 98);
  // Categories follow in their numeric order, one flag bit each; only a set flag is followed by a
  // count and that many keys.
  EXPECT_EQ(MSG_ReadBits(&msg, 1), 0u);  // shirt
  EXPECT_EQ(MSG_ReadBits(&msg, 1), 1u);  // head
  EXPECT_EQ(MSG_ReadBits(&msg, 5), 1u);
  // Key 64 travels as 63, which just fits the 6 bits; 64 itself would not.
  EXPECT_EQ(MSG_ReadBits(&msg, 6), 63u);
  EXPECT_EQ(MSG_ReadBits(&msg, 1), 0u);  // gloves
  EXPECT_EQ(MSG_ReadBits(&msg, 1), 0u);  // world weapons
  EXPECT_EQ(MSG_ReadBits(&msg, 1), 0u);  // view arms: empty, all acknowledged
  EXPECT_EQ(MSG_ReadBits(&msg, 1), 1u);  // view weapons
  EXPECT_EQ(MSG_ReadBits(&msg, 3), 2u);
  // The largest key, 262087, is sent as 262086 in 18 bits; both entries go out although only one
  // was counted as unplaced.
  EXPECT_EQ(MSG_ReadBits(&msg, 18), 262086u);
  EXPECT_EQ(MSG_ReadBits(&msg, 18), 4u);
  EXPECT_FALSE(msg.overflowed);
  // Sent categories are clear: nothing more to send.
  SV_StreamSendLists();
  EXPECT_EQ(g_svs.clients[0].reliableSequence, 1);
  // Resending everything empties the non-empty lists and sends them empty.
  SV_StreamSetResendAll(true);
  SV_StreamSendLists();
  // The request to resend is enough for a second command, although no category had changed since
  // the first.
  EXPECT_EQ(g_svs.clients[0].reliableSequence, 2);
  EXPECT_EQ(record->lists[DB_STREAM_SLOT_HEAD].count, 0);
}

TEST_F(DbStreamSlots, AcknowledgementsMarkEntriesAndStopAtBadValues) {
  Activate(3);
  StreamClientSlots* record = Client(3);
  // Every list starts with one entry in the sent state, so an acknowledgement shows as a change
  // from 1 to 2.
  record->lists[DB_STREAM_SLOT_SHIRT].entries[0] = Entry(10, 1);
  record->lists[DB_STREAM_SLOT_SHIRT].count = 1;
  record->lists[DB_STREAM_SLOT_VIEW_ARM].entries[0] = Entry(161, 1);
  record->lists[DB_STREAM_SLOT_VIEW_ARM].count = 1;
  record->lists[DB_STREAM_SLOT_GLOVES].entries[0] = Entry(2, 1);
  record->lists[DB_STREAM_SLOT_GLOVES].count = 1;
  // Each case spells out a message as bit fields: a 4-bit category, a count, then keys minus one
  // at the category's width. Category 6, one past the last list, ends the message.
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, int>> bits;  // value, width
    uint32_t shirt, arm, gloves;                  // the states afterwards
  };
  // In the first case 9 acknowledges shirt key 10 and 160 view arm key 161. In the second, 161
  // stands for key 162, past the largest, so the valid shirt entry after it is never applied. The
  // third stops at category 9 in the same way. The last names the gloves and one entry but has no
  // key.
  const Case cases[] = {
      {"two categories then the end", {{0, 4}, {1, 5}, {9, 6}, {4, 4}, {1, 3}, {160, 11}, {6, 4}}, 2, 2, 1},
      {"a key above the largest ends the reading", {{4, 4}, {1, 3}, {161, 11}, {0, 4}, {1, 5}, {9, 6}, {6, 4}}, 1, 1, 1},
      {"a category that names no list ends it", {{9, 4}, {0, 4}, {1, 5}, {9, 6}, {6, 4}}, 1, 1, 1},
      {"a message cut short", {{2, 4}, {1, 5}}, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int category : {DB_STREAM_SLOT_SHIRT, DB_STREAM_SLOT_VIEW_ARM, DB_STREAM_SLOT_GLOVES}) {
      // Puts the entries back to sent, as an earlier case may have acknowledged them.
      record->lists[category].entries[0] = DB_StreamSlotWithState(record->lists[category].entries[0], 1);
    }
    uint8_t buffer[64];
    NetMsg out;
    MSG_Init(&out, buffer, sizeof(buffer));
    for (const auto& [value, width] : c.bits) MSG_WriteBits(&out, value, width);
    NetMsg in;
    // The reader gets only the bytes that were written, not the whole 64-byte buffer.
    MSG_InitReadOnly(&in, buffer, out.cursize);
    MSG_BeginReading(&in);
    SV_StreamReadAck(3, &in);
    EXPECT_EQ(DB_StreamSlotState(record->lists[DB_STREAM_SLOT_SHIRT].entries[0]), c.shirt);
    EXPECT_EQ(DB_StreamSlotState(record->lists[DB_STREAM_SLOT_VIEW_ARM].entries[0]), c.arm);
    EXPECT_EQ(DB_StreamSlotState(record->lists[DB_STREAM_SLOT_GLOVES].entries[0]), c.gloves);
  }
}

TEST_F(DbStreamSlots, ConnectAndSyncSectionsOfInactiveAndActiveRecords) {
  uint8_t buffer[256];
  NetMsg msg;
  MSG_Init(&msg, buffer, sizeof(buffer));
  SV_StreamWriteConnectResponse(4, &msg, true);
  EXPECT_FALSE(SV_StreamWriteSyncData(4, &msg));
  // For an inactive record the two calls together write a single bit, and the sync call reports
  // that it had nothing to add.
  EXPECT_EQ(MSG_GetUsedBitCount(&msg), 1);
  Activate(4);
  // Bits 0 and 17 are the two ends of the 18-bit mask, so a field of the wrong width or position
  // would show.
  Client(4)->pendingMask = 0x20001;
  Client(4)->lists[DB_STREAM_SLOT_VIEW_ARM].entries[0] = Entry(100, 2);
  Client(4)->lists[DB_STREAM_SLOT_VIEW_ARM].count = 1;
  // Starts the message afresh, so the bit from the inactive case does not shift what is read
  // below.
  MSG_Init(&msg, buffer, sizeof(buffer));
  SV_StreamWriteConnectResponse(4, &msg, false);
  EXPECT_TRUE(SV_StreamWriteSyncData(4, &msg));
  NetMsg in;
  MSG_InitReadOnly(&in, buffer, msg.cursize);
  MSG_BeginReading(&in);
  EXPECT_EQ(MSG_ReadBits(&in, 1), 1u);
  EXPECT_EQ(MSG_ReadBits(&in, 18), 0x20001u);
  EXPECT_EQ(MSG_ReadBits(&in, 5), 0u);  // shirt, head, gloves: empty
  EXPECT_EQ(MSG_ReadBits(&in, 5), 0u);
  EXPECT_EQ(MSG_ReadBits(&in, 5), 0u);
  // World weapons have no field in this section: the view arms follow the gloves directly, and the
  // sync mask comes straight after them.
  EXPECT_EQ(MSG_ReadBits(&in, 3), 1u);  // view arms
  // Key 100 travels as 99, like the keys in the list command.
  EXPECT_EQ(MSG_ReadBits(&in, 11), 99u);
  EXPECT_EQ(MSG_ReadBits(&in, 18), 0x20001u);  // the sync section
}

TEST_F(DbStreamSlots, AMapStartKeepsConnectedClientsAndSendsTheirCostumesAgain) {
  // Only clients 0 to 3 are within the count, so client 5 must be dropped although its state is
  // CS_ACTIVE.
  g_svs.clientCount = 4;
  Activate(0);
  Activate(1, CS_ZOMBIE);
  Activate(5);  // beyond the client count
  StreamClientSlots* kept = Client(0);
  // Two references and an acknowledged state: the restart must keep the first and take back the
  // second.
  kept->lists[DB_STREAM_SLOT_SHIRT].entries[0] = Entry(3, DB_STREAM_SLOT_STATE_ACKED, 2);
  kept->lists[DB_STREAM_SLOT_SHIRT].count = 1;
  kept->lists[DB_STREAM_SLOT_WORLD_WEAPON].entries[0] = Entry(40, DB_STREAM_SLOT_STATE_ACKED);
  kept->lists[DB_STREAM_SLOT_WORLD_WEAPON].count = 1;
  kept->ring[0] = 40;
  kept->ringNext = 1;
  DB_StreamSlotListAddRef(&SV_StreamGetSlots()->global[0], 0, 3);
  // The first argument drops every client, the second keeps the global lists; the two calls at the
  // end of the test try the other values.
  SV_StreamSpawnServer(false, true);
  EXPECT_EQ(kept->active, 1u);
  EXPECT_EQ(Entries(kept->lists[DB_STREAM_SLOT_SHIRT]), (std::vector<uint32_t>{Entry(3, DB_STREAM_SLOT_STATE_SENT, 2)}));
  // Weapons do not survive the map start: the list and the ring are emptied, while the costume
  // lists are kept.
  EXPECT_EQ(kept->lists[DB_STREAM_SLOT_WORLD_WEAPON].count, 0);
  EXPECT_EQ(kept->unplaced[DB_STREAM_SLOT_WORLD_WEAPON], 1);  // goes out empty
  EXPECT_EQ(kept->newlySent[DB_STREAM_SLOT_SHIRT], 1);
  EXPECT_EQ(kept->ring[0], 0u);
  EXPECT_EQ(SV_StreamGetSlots()->global[0].count, 1);  // kept
  // The kept global list is flagged as changed although its contents are the same.
  EXPECT_EQ(SV_StreamGetSlots()->globalChanged[0], 1u);
  EXPECT_EQ(Client(1)->active, 0u);
  EXPECT_EQ(Client(5)->active, 0u);
  SV_StreamSpawnServer(false, false);
  EXPECT_EQ(SV_StreamGetSlots()->global[0].count, 0);
  SV_StreamSpawnServer(true, false);
  EXPECT_EQ(kept->active, 0u);
}

TEST_F(DbStreamSlots, TheArchiveRestoresEveryListIntoItsOwnStore) {
  StreamServerSlots* slots = SV_StreamGetSlots();
  DB_StreamSlotListAddRef(&slots->global[DB_STREAM_SLOT_GLOVES], DB_STREAM_SLOT_GLOVES, 17);
  slots->globalChanged[DB_STREAM_SLOT_GLOVES] = 1;
  slots->roundRobin = 11;
  // Client 17 is the last of the 18 records, so a wrong record size or a loop that ends early
  // would show here.
  Activate(17);
  Client(17)->lists[DB_STREAM_SLOT_VIEW_WEAPON].entries[0] = Entry(262087, 2, 3);
  Client(17)->lists[DB_STREAM_SLOT_VIEW_WEAPON].count = 1;
  Client(17)->unplaced[DB_STREAM_SLOT_WORLD_WEAPON] = 4;
  Client(17)->ring[5] = 77;
  Client(17)->ringNext = 0;
  // A negative time checks that the sign survives the archive.
  Client(17)->nextPrune = -5;
  Client(17)->ownView = 1;
  const StreamServerSlots saved = *slots;

  static uint8_t buffer[16384];
  MemFile file;
  // In a raw segment the archive's own bytes show: 280 + 18 x 632 more than the one byte of an
  // archive without character streaming.
  uint64_t sizes[2];
  // The flag doubles as the index into sizes: 0 without character streaming, 1 with it. The loop
  // ends with the slots enabled, which the archive written after it relies on.
  for (const bool enabled : {false, true}) {
    slots->enabled = enabled;
    MemFile_InitForWriting(&file, sizeof(buffer), buffer, true, false);
    MemFile_StartSegment(&file, 1, MEMFILE_CODING_RAW);
    SV_StreamArchive(&file);
    MemFile_StartSegment(&file, -1, 0);
    ASSERT_FALSE(file.failed);
    sizes[enabled] = file.size;
  }
  EXPECT_EQ(sizes[1] - sizes[0], 280u + 18u * 632u);

  MemFile_InitForWriting(&file, sizeof(buffer), buffer, true, false);
  SV_StreamArchive(&file);
  MemFile_StartSegment(&file, -1, 0);
  ASSERT_FALSE(file.failed);
  // Kept apart because the same MemFile is set up again for reading.
  const uint64_t written = file.size;

  // Clears the live slots, so the scalar values checked below can only come from the archive.
  SV_StreamInit();
  MemFile_InitForReading(&file, written, buffer, false);
  SV_StreamRestore(&file);
  MemFile_BeginSegmentRead(&file, -1);
  EXPECT_EQ(Entries(slots->global[DB_STREAM_SLOT_GLOVES]), Entries(saved.global[DB_STREAM_SLOT_GLOVES]));
  // The entries pointer must lead into the live store, not to an address carried over by the
  // archive. Gloves are the third global list, after two of 18 entries each: 2 * 18 = 36.
  EXPECT_EQ(slots->global[DB_STREAM_SLOT_GLOVES].entries, slots->globalStore + 36);
  EXPECT_EQ(slots->roundRobin, 11);
  EXPECT_EQ(slots->globalChanged[DB_STREAM_SLOT_GLOVES], 1u);
  const StreamClientSlots* record = Client(17);
  EXPECT_EQ(record->active, 1u);
  // The same rule for a client: its view weapon list begins at entry 110 of the record's own
  // store.
  EXPECT_EQ(record->lists[DB_STREAM_SLOT_VIEW_WEAPON].entries, record->store + 110);
  EXPECT_EQ(Entries(record->lists[DB_STREAM_SLOT_VIEW_WEAPON]), (std::vector<uint32_t>{Entry(262087, 2, 3)}));
  EXPECT_EQ(record->unplaced[DB_STREAM_SLOT_WORLD_WEAPON], 4);
  EXPECT_EQ(record->ring[5], 77u);
  EXPECT_EQ(record->nextPrune, -5);
  EXPECT_EQ(record->ownView, 1u);

  // A saved count larger than its list is refused, and nothing is replaced.
  slots->enabled = true;
  // Seven is more than the view weapon list can hold, yet it is archived without complaint; the
  // check is made when restoring.
  Client(17)->lists[DB_STREAM_SLOT_VIEW_WEAPON].count = 7;
  MemFile_InitForWriting(&file, sizeof(buffer), buffer, true, false);
  SV_StreamArchive(&file);
  MemFile_StartSegment(&file, -1, 0);
  SV_StreamInit();
  // file.size is read as an argument before the call sets the same object up for reading.
  MemFile_InitForReading(&file, file.size, buffer, false);
  Q7_EXPECT_COM_ERROR(SV_StreamRestore(&file), ERR_DROP, "Streamed slot archive");
  MemFile_BeginSegmentRead(&file, -1);
  // The archived record was active and SV_StreamInit had cleared the live one, so 0 shows that the
  // error came before anything was copied in.
  EXPECT_EQ(Client(17)->active, 0u);
}

}  // namespace
