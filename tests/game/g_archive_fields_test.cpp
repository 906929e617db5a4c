// Reference fields of archived records: what the image holds for each kind, what reading makes
// of it again, and the refusals of bad indices and strings.
#include "game/g_archive_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai/ai_enthandle.h"
#include "ai/ai_sentient.h"
#include "core/memory/mem_file.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_level_fixture.h"
#include "game/g_records.h"
#include "script/scr_stringlist.h"
#include "support/expect_error.h"

namespace {

// Sends records through an in-memory file and back, checking the image, the restored references
// and the errors. The fixture holds one buffer with a writer and a reader over it: SetUp opens it
// for writing, Reopen ends the writing and returns an archive for ReadField, and Rewrite starts
// again with an empty buffer. The writing and reading flags tell Close which side is open, so it
// can be called at any point, including after a read that was cut short by an error.
class ArchiveFieldTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    StartLevel();
    buffer.assign(1 << 20, 0);
    Rewrite();
  }
  void TearDown() override {
    Close();
    LevelTest::TearDown();
  }
  // A file open on either side gives its compression lock back.
  void Close() {
    if (writing) MemFile_StartSegment(&out, -1, MEMFILE_CODING_RAW);
    if (reading) MemFile_BeginSegmentRead(&in, -1);
    // A read stopped by an error may not have given the lock back in the usual way, and the next
    // file needs it free.
    if (Com_IsCompressionLockHeld()) Com_ReleaseCompressionLockForError();
    writing = reading = false;
  }
  void Rewrite() {
    Close();
    // Zeroing the buffer keeps bytes of an earlier image from standing in for data the next one
    // lacks.
    buffer.assign(buffer.size(), 0);
    MemFile_InitForWriting(&out, buffer.size(), buffer.data(), true, false);
    writing = true;
  }
  // Ends writing and opens the bytes for reading.
  GameStateArchive* Reopen() {
    // The segment has to be ended before out.size is read, because that size tells the reader
    // where the data stops.
    MemFile_StartSegment(&out, -1, MEMFILE_CODING_RAW);
    writing = false;
    MemFile_InitForReading(&in, out.size, buffer.data(), false);
    MemFile_BeginSegmentRead(&in, 0);
    reading = true;
    archive.file = &in;
    return &archive;
  }
  bool writing = false;
  bool reading = false;
  // The image keeps a 32-bit number where the record has a pointer, so fields are read as raw
  // words; memcpy avoids reading a pointer field through another type.
  static uint32_t Word(const void* record, size_t offset) {
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof(v));
    return v;
  }
  std::vector<uint8_t> buffer;
  MemFile out{};
  MemFile in{};
  GameStateArchive archive{};
};

TEST_F(ArchiveFieldTest, EntityReferencesTravelAsIndicesAndComeBack) {
  GameEntity* ents = G_GetEntities();
  GameEntity* ent = G_Spawn();
  GameEntity* other = G_Spawn();
  ent->client = &G_GetLevel()->clients[3];
  ent->firstChild = other;
  ent->classname = SL_GetString("script_model", 0);
  EntHandle_SetEnt(&ent->owner, other);
  GameEntity copy;
  G_WriteArchiveRecord(g_entityArchiveFields, ent, &copy, sizeof(copy), &out);
  // The image: client 3 is 4, the child its number + 1, a null pointer and a handle of no
  // entity 0, and no pointer keeps the high half of an address.
  EXPECT_EQ(Word(&copy, offsetof(GameEntity, client)), 4u);
  EXPECT_EQ(Word(&copy, offsetof(GameEntity, client) + 4), 0u);
  EXPECT_EQ(Word(&copy, offsetof(GameEntity, firstChild)), other->s.number + 1u);
  EXPECT_EQ(Word(&copy, offsetof(GameEntity, firstChild) + 4), 0u);
  EXPECT_EQ(Word(&copy, offsetof(GameEntity, agent)), 0u);
  EXPECT_EQ(Word(&copy, offsetof(GameEntity, turretUser)), 0u);
  // A string field holds only a mark that a text follows, 1 here and 0 for the unset targetname.
  // The text itself goes after the image, since a string's number means nothing in another run.
  EXPECT_EQ(Word(&copy, offsetof(GameEntity, classname)), 1u);
  EXPECT_EQ(Word(&copy, offsetof(GameEntity, targetname)), 0u);

  GameEntity* target = &ents[100];
  // The target starts zeroed, so every value found in it afterwards came from the archive.
  std::memset(target, 0, sizeof(*target));
  ReadField(g_entityArchiveFields, target, sizeof(*target), Reopen());
  EXPECT_EQ(target->client, &G_GetLevel()->clients[3]);
  EXPECT_EQ(target->firstChild, other);
  EXPECT_EQ(target->agent, nullptr);
  EXPECT_EQ(EntHandle_GetEnt(&target->owner), other);
  EXPECT_EQ(EntHandle_GetEnt(&target->turretUser), nullptr);
  EXPECT_STREQ(SL_ConvertToString(target->classname), "script_model");
  EXPECT_EQ(target->targetname, 0u);
  // Reading took references of its own on the class name and the owner; freeing the fields must
  // give both back.
  G_FreeEntityFields(target);
  EXPECT_EQ(target->classname, 0u);
  EXPECT_EQ(EntHandle_GetEnt(&target->owner), nullptr);
  // The client was borrowed from the level for this record, so the entity lets go of it before the
  // level is taken down.
  ent->client = nullptr;
}

TEST_F(ArchiveFieldTest, TagLinksTravelInsideTheirEntity) {
  GameEntity* parent = G_Spawn();
  GameEntity* child = G_Spawn();
  TagLink link{};
  link.parent = parent;
  link.tag = SL_GetString("tag_origin", 0);
  link.origin[1] = 7.5f;
  child->tagLink = &link;
  GameEntity copy;
  G_WriteArchiveRecord(g_entityArchiveFields, child, &copy, sizeof(copy), &out);
  // The link lives on this function's stack, so the entity must not keep pointing at it once the
  // image is written.
  child->tagLink = nullptr;
  GameEntity read{};
  ReadField(g_entityArchiveFields, &read, sizeof(read), Reopen());
  ASSERT_NE(read.tagLink, nullptr);
  // The link's contents are archived with the child, and reading builds a new link instead of
  // restoring the old address.
  EXPECT_NE(read.tagLink, &link);
  EXPECT_EQ(read.tagLink->parent, parent);
  EXPECT_EQ(read.tagLink->nextSibling, nullptr);
  EXPECT_STREQ(SL_ConvertToString(read.tagLink->tag), "tag_origin");
  EXPECT_EQ(read.tagLink->origin[1], 7.5f);
  read.client = nullptr;
}

TEST_F(ArchiveFieldTest, WeaponZeroTravelsAsAnEmptyName) {
  GameEntity* ent = G_Spawn();
  ent->weapon = 0x1200;  // index byte 0: no weapon, whatever the other bits
  GameEntity copy;
  G_WriteArchiveRecord(g_entityArchiveFields, ent, &copy, sizeof(copy), &out);
  GameEntity read{};
  ReadField(g_entityArchiveFields, &read, sizeof(read), Reopen());
  // The upper bits, 0x12 here, are lost on the way: the empty name reads back as a plain 0.
  EXPECT_EQ(read.weapon, 0u);
  read.client = nullptr;
}

// References are stored as index plus one with 0 for none, so 19 asks for client 18 and 2049 for
// entity 2048. Each value is refused by its own field's check, and the message reports the stored
// number, not the index.
TEST_F(ArchiveFieldTest, OutOfRangeIndicesAreRefusedWithEveryReferenceCleared) {
  struct Case {
    size_t offset;
    uint32_t value;
    const char* text;
  } cases[] = {
      {offsetof(GameEntity, client), 19, "ReadField: client out of range (19)"},
      {offsetof(GameEntity, agent), 25, "ReadField: agent out of range (25)"},
      {offsetof(GameEntity, turret), 65, "ReadField: turret out of range (65)"},
      {offsetof(GameEntity, sentient), 67, "ReadField: sentient out of range (67)"},
      {offsetof(GameEntity, vehicle), 9, "ReadField: vehicle out of range (9)"},
      {offsetof(GameEntity, firstChild), 2049, "ReadField: entity out of range (2049)"},
      {offsetof(GameEntity, owner), 2049, "ReadField: entity out of range (2049)"},
  };
  for (const Case& c : cases) {
    GameEntity image{};
    // The rest of the image stays zero, which reads as no reference, so the planted value is the
    // only one that can fail.
    std::memcpy(reinterpret_cast<uint8_t*>(&image) + c.offset, &c.value, sizeof(c.value));
    Rewrite();
    MemFile_WriteData(&out, sizeof(image), &image);
    // Trailing data of the fields that have some: no strings, and an empty name for each of the
    // three weapon fields.
    const uint8_t none[3] = {};
    MemFile_WriteData(&out, sizeof(none), none);
    GameEntity read{};
    Q7_EXPECT_COM_ERROR(ReadField(g_entityArchiveFields, &read, sizeof(read), Reopen()), ERR_DROP, c.text);
    // A stored number left in a pointer field would look like an address to whatever cleans the
    // record up, so a failed read must leave them null.
    EXPECT_EQ(read.client, nullptr) << c.text;
    EXPECT_EQ(read.firstChild, nullptr) << c.text;
    EXPECT_EQ(read.owner.number, 0) << c.text;
  }
  // A level whose rules make no agents has no pool an index could name.
  {
    GameLevel* level = G_GetLevel();
    AgentRecord* const agents = level->agents;
    const int maxagents = level->maxagents;
    for (bool pool : {false, true}) {
      // Two ways to have no agents: no pool but the usual count, then the usual pool with a count
      // of 0. Index 1, the lowest that names an agent, is refused in both.
      level->agents = pool ? agents : nullptr;
      level->maxagents = pool ? 0 : maxagents;
      GameEntity image{};
      const uint32_t agent = 1;
      std::memcpy(reinterpret_cast<uint8_t*>(&image) + offsetof(GameEntity, agent), &agent, sizeof(agent));
      Rewrite();
      MemFile_WriteData(&out, sizeof(image), &image);
      const uint8_t none[3] = {};
      MemFile_WriteData(&out, sizeof(none), none);
      GameEntity read{};
      Q7_EXPECT_COM_ERROR(ReadField(g_entityArchiveFields, &read, sizeof(read), Reopen()), ERR_DROP,
                          "ReadField: agent out of range (1)");
      EXPECT_EQ(read.agent, nullptr);
    }
    // The level gets its real pool back before the fixture takes it down.
    level->agents = agents;
    level->maxagents = maxagents;
  }
  // A path node is looked up by its number, and this level has none.
  Sentient image{};
  // The entity number is a good one, so the check on ent below shows that references before the
  // failing node are cleared too.
  const uint32_t entity = 4;
  const uint32_t node = 3;
  std::memcpy(reinterpret_cast<uint8_t*>(&image) + offsetof(Sentient, ent), &entity, sizeof(entity));
  std::memcpy(reinterpret_cast<uint8_t*>(&image) + offsetof(Sentient, prevnode), &node, sizeof(node));
  Rewrite();
  MemFile_WriteData(&out, sizeof(image), &image);
  Sentient read{};
  Q7_EXPECT_COM_ERROR(ReadField(g_sentientArchiveFields, &read, sizeof(read), Reopen()), ERR_DROP,
                      "Path_LoadNode: node out of range (3)");
  EXPECT_EQ(read.ent, nullptr);
  EXPECT_EQ(read.prevnode, nullptr);
}

TEST_F(ArchiveFieldTest, DataEndingInsideTheTrailingTextsLeavesNoImageValueBehind) {
  GameEntity* ent = G_Spawn();
  GameEntity* other = G_Spawn();
  ent->client = &G_GetLevel()->clients[2];
  ent->classname = SL_GetString("script_model", 0);
  EntHandle_SetEnt(&ent->owner, other);
  // The image alone: the class name's text that should follow is missing.
  GameEntity image = *ent;
  // Converting field by field gives the same image as a full write but appends no texts, which
  // leaves the file ending where the class name should start.
  for (const ArchiveFieldDef* f = g_entityArchiveFields; f->kind != AF_END; f++) {
    WriteField1(f, reinterpret_cast<uint8_t*>(&image), reinterpret_cast<const uint8_t*>(ent));
  }
  MemFile_WriteData(&out, sizeof(image), &image);
  GameEntity read{};
  Q7_EXPECT_COM_ERROR(ReadField(g_entityArchiveFields, &read, sizeof(read), Reopen()), ERR_DROP,
                      "Trying to read corrupted file");
  EXPECT_EQ(read.client, nullptr);
  // The image holds 1 here as its mark; left in place it would pass for a string number on which
  // no reference was taken.
  EXPECT_EQ(read.classname, 0u);
  EXPECT_EQ(read.owner.number, 0);
  EXPECT_EQ(read.firstChild, nullptr);
  ent->client = nullptr;
}

TEST_F(ArchiveFieldTest, ATextStoredAsNoneNamesNothing) {
  // Images that say a text follows, and the texts after them stored as none.
  struct Record {
    uint32_t name;
    // Fills the gap before the pointer, so the image has no bytes of unknown value.
    uint32_t pad;
    const void* model;
  };
  const ArchiveFieldDef fields[] = {
      {offsetof(Record, name), AF_SCRIPT_STRING}, {offsetof(Record, model), AF_MODEL}, {0, AF_END}};
  // Both fields hold 1, the mark that a text follows, so the reader fetches two texts and must
  // accept finding none.
  Record image{1, 0, reinterpret_cast<const void*>(uintptr_t{1})};
  MemFile_WriteData(&out, sizeof(image), &image);
  // One text for each field, in the order of the field table.
  MemFile_WriteCString(&out, nullptr);
  MemFile_WriteCString(&out, nullptr);
  Record read{};
  ReadField(fields, &read, sizeof(read), Reopen());
  EXPECT_EQ(read.name, 0u);
  EXPECT_EQ(read.model, nullptr);
}

TEST_F(ArchiveFieldTest, WritingAPointerOutsideItsArrayIsRefused) {
  GameEntity* ent = G_Spawn();
  GameClient stray{};
  // The stray client is on the stack, not in the level's array, so no index can stand for it and
  // the write has to fail.
  ent->client = &stray;
  GameEntity copy;
  Q7_EXPECT_COM_ERROR(G_WriteArchiveRecord(g_entityArchiveFields, ent, &copy, sizeof(copy), &out), ERR_DROP,
                      "WriteField1: client out of range (19)");
  // The stray goes away with this function, so the entity must drop it first.
  ent->client = nullptr;
}

TEST_F(ArchiveFieldTest, StringsOfTheirLimitLengthAreRefused) {
  // With its terminator this fills a 64-byte limit exactly, the longest text that fits.
  const std::string shortText(63, 'a');
  const std::string longText(300, 'b');
  G_WriteArchiveString(shortText.c_str(), 64, &out);
  G_WriteArchiveString(longText.c_str(), 1024, &out);
  // Writing 64 characters under a limit of 64 raises nothing; the refusal comes on reading, where
  // the terminator would need a 65th byte.
  G_WriteArchiveString(std::string(64, 'c').c_str(), 64, &out);
  GameStateArchive* a = Reopen();
  char text[1024];
  // Texts have to be read in the order written and with the same limits, as the file is one
  // stream.
  G_ReadArchiveString(text, 64, a);
  EXPECT_EQ(text, shortText);
  G_ReadArchiveString(text, 1024, a);
  EXPECT_EQ(text, longText);
  Q7_EXPECT_COM_ERROR(G_ReadArchiveString(text, 64, a), ERR_DROP, "GAME_ERR_SAVEGAME_BAD");
}

}  // namespace
