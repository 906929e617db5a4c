/*
 * Drives client 0's local entity list through allocation, freeing, eviction, tracer drawing and
 * weapon attachment refreshes, then checks what remains listed and which sounds, effects and beams
 * came out. The fixture zeroes the client's globals and entities, empties the list and installs an
 * observer that copies events into s_seen, where tests count them by name. Tests set the clock by
 * hand through SetTime, so expiry can be checked to the millisecond. Attachment tests first
 * prepare an entity with a model instance, then fetch and renew its attachment, and only then
 * refresh or remove it.
 */
#include "cgame/entities/cg_local_ents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <list>
#include <random>
#include <string>
#include <vector>

#include "anim/dobj.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_trajectory.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_test_process.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/entities/cg_local_ent_services.h"
#include "cgame/predict/cg_predict.h"
#include "core/math/math_vector.h"
#include "core/platform/com_error.h"
#include "fx/fx_beams.h"
#include "fx/fx_system.h"
#include "fx/fx_types.h"
#include "script/scr_stringlist.h"
#include "sound/snd_types.h"
#include "support/anim_test_assets.h"

namespace {

// One observed event, copied by value; the name is a std::string so that it doesn't depend on how
// long the event's own text lives.
struct Seen {
  std::string name;
  int entityNum;
  float origin[3];
  float value;
};
std::vector<Seen> s_seen;

void Record(const CgEventOutput& out) {
  // A null name becomes an empty string, because a std::string can't be built from a null pointer.
  Seen s{out.name ? out.name : "", out.entityNum, {out.origin[0], out.origin[1], out.origin[2]}, out.value};
  s_seen.push_back(s);
}

int CountSeen(const char* name) {
  int n = 0;
  for (const Seen& s : s_seen) n += s.name == name;
  return n;
}

class LocalEntityTest : public ::testing::Test {
 protected:
  // The observer goes in last, after s_seen is cleared, so nothing from the setup itself is
  // counted.
  void SetUp() override {
    q7test::CgTestProcess();
    std::memset(static_cast<void*>(&cgameGlob[0]), 0, sizeof(cgameGlob[0]));
    std::memset(static_cast<void*>(g_cgEntities[0]), 0, sizeof(g_cgEntities[0]));
    // Makes entity 0 the own player, which the refresh cases below rely on.
    cgameGlob[0].localPredictedState.clientNum = 0;
    CG_GetActiveFrameState(0)->turretShotCount = 0;
    CG_InitLocalEntities(0);
    Com_InitDObjs();
    s_seen.clear();
    CG_SetEventObserver(Record);
  }
  // The observer is removed first, so emptying the list records nothing.
  void TearDown() override {
    CG_SetEventObserver(nullptr);
    CG_InitLocalEntities(0);
    // Covers entity numbers 0 to 15 only. A test that gives a higher number a model instance has
    // to free it itself.
    for (int e = 0; e < 16; e++) Com_ClientDObjFree(e);
  }
  static void SetTime(int32_t t) { cgameGlob[0].time = t; }
  // The loop an attachment's weapon started, by its name in what was seen.
  static SndAliasList* Loop() {
    // Static, since attachments keep a pointer to it beyond the call.
    static SndAliasList loop{"attachment_loop", nullptr, nullptr, 0, 0, {}};
    return &loop;
  }
  // Prepares an entity the refresh accepts as present. Flags are added to those already set, and
  // an existing model instance is kept, so a test that needs other bones must replace the instance
  // itself.
  static ClientEntity* Entity(int num, int eType, int32_t eFlags) {
    ClientEntity* ce = CG_GetClientEntity(0, num);
    ce->flags |= CG_ENTITY_IN_NEXT_SNAPSHOT;
    ce->currentState.number = static_cast<uint16_t>(num);
    ce->currentState.eType = static_cast<uint8_t>(eType);
    ce->currentState.eFlags = eFlags;
    // A weapon model whose laser tag the attachment's beam leaves from.
    if (!Com_GetClientDObj(num)) {
      DObjModelEntry model{};
      model.model = TestBuildModel({"q7_laser_holder", {"tag_origin", "tag_laser"}});
      Com_ClientDObjCreate(&model, 1, nullptr, num);
    }
    return ce;
  }
  // An attachment with loop sounds (weapon index byte 5) and a laser, renewed now.
  static LocalEntity* Attachment(int entityNum, WeaponValue weapon = 0x105) {
    // The entity number must be in range, because the result is used without a null check. SetTime
    // has to come before this helper, as the renewal counts from the current time.
    LocalEntity* le = CG_GetWeaponAttachment(0, entityNum);
    le->weapon = weapon;
    CG_RenewWeaponAttachment(0, le);
    return le;
  }
  // Walks the circular list from its head record, which is not an entity itself, and returns the
  // oldest first. The result is a snapshot, so take a new one after each allocation or free.
  static std::vector<const LocalEntity*> Active() {
    std::vector<const LocalEntity*> out;
    const LocalEntity* head = CG_LocalEntityHead(0);
    for (const LocalEntity* le = head->next; le != head; le = le->next) out.push_back(le);
    return out;
  }
  // Returns the error text, or an empty string when the free succeeds. The text is copied out
  // before the error state is reset, so that a later call starts without the old error.
  static std::string FreeError(LocalEntity* le, bool withSideEffects) {
    ComErrorJumpPoint jump;
    std::string text;
    try {
      if (withSideEffects) {
        CG_FreeWeaponAttachment(0, le);
      } else {
        CG_FreeLocalEntity(0, le);
      }
    } catch (const ComErrorJump&) {
      text = Com_GetErrorText();
      EXPECT_EQ(Com_GetErrorLevel(), ERR_DROP);
      Com_ResetErrorState();
    }
    return text;
  }
};

// Compares raw bytes with only the two links blanked. Padding counts too, so a new record has to
// be cleared as a block; setting its fields one by one might not pass.
bool IsZeroedPastLinks(const LocalEntity* le) {
  LocalEntity copy;
  std::memcpy(static_cast<void*>(&copy), le, sizeof(copy));
  copy.next = copy.prev = nullptr;
  LocalEntity zero;
  std::memset(static_cast<void*>(&zero), 0, sizeof(zero));
  return std::memcmp(&copy, &zero, sizeof(copy)) == 0;
}

// A std::list of ids mirrors the expected order, and the real list is compared with it after every
// step.
TEST_F(LocalEntityTest, ChurnKeepsTheActiveListInCreationOrderAndEvictsTheOldest) {
  // The fixed seed makes a failing step number repeatable.
  std::mt19937 rng(163);
  std::list<uint32_t> model;
  // Ids start at 1 so that none equals the zero a cleared record holds.
  uint32_t nextId = 1;
  for (int step = 0; step < 100000; step++) {
    // About 60 of 100 steps allocate, so the list tends to grow towards the limit, where evictions
    // happen.
    const bool alloc = model.empty() || rng() % 100 < 60;
    if (alloc) {
      LocalEntity* le = CG_AllocLocalEntity(0);
      ASSERT_TRUE(IsZeroedPastLinks(le)) << "step " << step;
      le->type = rng() % 2;
      le->ownerWord = nextId;
      // When the list is full, the allocation above has already evicted the oldest record, so the
      // mirror drops its front too.
      if (model.size() == CG_LOCAL_ENTITY_LIMIT) model.pop_front();
      model.push_back(nextId++);
    } else {
      const size_t k = rng() % model.size();
      auto it = model.begin();
      std::advance(it, k);
      // Position k counts from the oldest in both lists; the owner check proves they agree before
      // anything is freed.
      LocalEntity* victim = const_cast<LocalEntity*>(Active()[k]);
      ASSERT_EQ(victim->ownerWord, *it);
      CG_FreeLocalEntity(0, victim);
      model.erase(it);
    }
    const std::vector<const LocalEntity*> active = Active();
    ASSERT_EQ(active.size(), model.size()) << "step " << step;
    auto it = model.begin();
    for (size_t i = 0; i < active.size(); i++, ++it) {
      ASSERT_EQ(active[i]->ownerWord, *it) << "step " << step << " position " << i;
      // Checks the back links as well; for the last record, next is the list head.
      ASSERT_EQ(active[i]->next->prev, active[i]);
    }
  }
}

TEST_F(LocalEntityTest, TheRecordPastTheLimitEvictsTheOldestWithoutSideEffects) {
  SetTime(1000);
  ClientEntity* ce = Entity(7, ET_PLAYER, 0);
  ce->flags |= CG_ENTITY_ATTACHMENT_FLAGS;
  LocalEntity* oldest = Attachment(7);
  oldest->attach.loopStarted = 1;
  oldest->attach.loopAlias = Loop();
  // Starts at 1 because the attachment already holds one place. The list is then exactly full, and
  // owner 1 is the second oldest.
  for (int i = 1; i < CG_LOCAL_ENTITY_LIMIT; i++) CG_AllocLocalEntity(0)->ownerWord = static_cast<uint32_t>(i);
  ASSERT_EQ(Active().size(), static_cast<size_t>(CG_LOCAL_ENTITY_LIMIT));
  LocalEntity* fresh = CG_AllocLocalEntity(0);
  EXPECT_TRUE(IsZeroedPastLinks(fresh));
  const std::vector<const LocalEntity*> active = Active();
  ASSERT_EQ(active.size(), static_cast<size_t>(CG_LOCAL_ENTITY_LIMIT));
  EXPECT_EQ(active.back(), fresh);
  // With the attachment gone, the record made right after it is now the oldest.
  EXPECT_EQ(active.front()->ownerWord, 1u);
  EXPECT_EQ(CG_FindLocalEntity(0, 7, CG_LE_WEAPON_ATTACHMENT), nullptr);
  // Eviction stops no sound and leaves the entity's flags.
  EXPECT_EQ(CountSeen("attachment_loop"), 0);
  EXPECT_EQ(ce->flags & CG_ENTITY_ATTACHMENT_FLAGS, CG_ENTITY_ATTACHMENT_FLAGS);
}

TEST_F(LocalEntityTest, FreeingARecordThatIsNotActiveIsALevelOneError) {
  LocalEntity* le = CG_AllocLocalEntity(0);
  CG_FreeLocalEntity(0, le);
  // The literal is split after \x1f because a hex escape takes in every hex digit that follows,
  // and the C of the name would count as one.
  EXPECT_EQ(FreeError(le, false), "\x1f" "CG_FreeLocalEntity: not active");
  EXPECT_EQ(FreeError(le, true), "\x1f" "CG_FreeLocalEntity: not active");
  EXPECT_TRUE(Active().empty());
}

// A tracer from the origin along +x at 1000 units/s, started at 1000 ms: 500 units of flight
// (it ends at 1500 ms) with a streak of 100.
TEST_F(LocalEntityTest, TracersDrawTheirStreakWithinTheFlightAndDieOutsideIt) {
  // At 1200 ms the tail has flown 200 units, so the tip is at 300. At 1450 ms the tail is at 450
  // and the tip would be at 550, but it is cut to the flight's 500, which leaves a streak of 50.
  struct Case {
    int32_t time;
    bool kept;
    float tipX;    // where the drawn streak ends
    float length;  // of the drawn streak
  };
  const Case cases[] = {
      {999, false, 0, 0},       // starts in the future: freed, not kept
      {1000, true, 100, 100},   // at the start
      {1200, true, 300, 100},   // mid-flight
      {1450, true, 500, 50},    // near the end the streak shrinks to what is left
      {1499, true, 500, 1},
      {1500, false, 0, 0},      // at its end time
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    // All cases share one test, so the list, the events and the beams are emptied before each.
    CG_InitLocalEntities(0);
    s_seen.clear();
    FX_ClearBeams();
    LocalEntity* le = CG_AllocLocalEntity(0);
    le->type = CG_LE_TRACER;
    // The start position is left alone, since a new record is zeroed and so starts at the origin.
    le->pos.trType = TR_LINEAR;
    le->pos.trTime = 1000;
    le->pos.trDelta[0] = 1000.0f;
    le->endTime = 1500;
    le->tracer.totalDistance = 500.0f;
    le->tracer.streakLength = 100.0f;
    SetTime(c.time);
    CG_AddLocalEntities(0);
    EXPECT_EQ(Active().size(), c.kept ? 1u : 0u);
    const FxBeamList* beams = FX_GetBeamList();
    ASSERT_EQ(beams->count, c.kept ? 1 : 0);
    if (!c.kept) continue;
    const FxBeam& beam = beams->beams[0];
    EXPECT_NEAR(beam.end[0], c.tipX, 1e-3f);
    EXPECT_NEAR(beam.end[0] - beam.start[0], c.length, 1e-3f);
  }
}

TEST_F(LocalEntityTest, AnAttachmentItsCreatorStopsRenewingDiesWithinTheRenewTime) {
  SetTime(1000);
  Entity(5, ET_PLAYER, 0x800000);
  LocalEntity* le = Attachment(5);
  // Refreshes every 25 ms without renewing, up to just before the limit, and the attachment must
  // survive each one.
  for (int32_t t = 1000; t < 1000 + CG_ATTACHMENT_RENEW_MS; t += 25) {
    SetTime(t);
    CG_UpdateWeaponAttachments(0, 0);
    ASSERT_NE(CG_FindLocalEntity(0, 5, CG_LE_WEAPON_ATTACHMENT), nullptr) << t;
    EXPECT_EQ(le->attach.loopStarted, 1) << "the loop starts once, on the first refresh";
    // Set by hand so that the later stop can be recognised by its name.
    le->attach.loopAlias = Loop();
  }
  s_seen.clear();
  // An age of exactly CG_ATTACHMENT_RENEW_MS already counts as expired.
  SetTime(1000 + CG_ATTACHMENT_RENEW_MS);
  CG_UpdateWeaponAttachments(0, 1);
  EXPECT_EQ(CG_FindLocalEntity(0, 5, CG_LE_WEAPON_ATTACHMENT), nullptr);
  EXPECT_EQ(CountSeen("attachment_loop"), 1) << "and is stopped once, when the attachment goes";
}

TEST_F(LocalEntityTest, AnAttachmentOfAnEntityThatLeftGoesOnTheNextRefreshWithItsSounds) {
  SetTime(1000);
  ClientEntity* ce = Entity(5, ET_PLAYER, 0x800000);
  LocalEntity* le = Attachment(5);
  CG_UpdateWeaponAttachments(0, 0);
  SndAliasList hit{"laser_hit_loop", nullptr, nullptr, 0, 0, {}};
  le->attach.hitLoopAlias = &hit;
  le->attach.loopAlias = Loop();
  // A plain assignment drops CG_ENTITY_IN_NEXT_SNAPSHOT and leaves just the attachment flags,
  // which the refresh must then clear along with the attachment.
  ce->flags = CG_ENTITY_ATTACHMENT_FLAGS;  // not valid any more
  s_seen.clear();
  CG_UpdateWeaponAttachments(0, 1);
  EXPECT_EQ(CG_FindLocalEntity(0, 5, CG_LE_WEAPON_ATTACHMENT), nullptr);
  // The loop alias (through the loop stop) and the hit loop are both stopped on the entity.
  EXPECT_EQ(CountSeen("attachment_loop"), 1);
  EXPECT_EQ(CountSeen("laser_hit_loop"), 1);
  EXPECT_EQ(ce->flags, 0u);
}

// For the own player the laser flag 0x800000 is read from the predicted state, not from the
// entity: with the flag on the entity alone the attachment goes. Turrets without 0x2000 stay while
// renewed; with 0x2000 they need a shot this frame or the laser flag. 0x802000 is both bits
// together.
TEST_F(LocalEntityTest, TheRefreshKeepsAnAttachmentByItsEntitysFlags) {
  struct Case {
    const char* what;
    int entityNum;
    int eType;
    int32_t eFlags;
    int32_t ownFlags;
    // CG_ENTITY_LASER_ON keeps an attachment even 500 ms after its last renewal, while a turret
    // without it goes at the renewal limit.
    uint32_t clientFlags;
    int turretShots;
    int32_t age;  // since the last renewal
    bool kept;
  };
  const Case cases[] = {
      {"own player, laser flag", 0, ET_PLAYER, 0, 0x800000, 0, 0, 0, true},
      {"own player, no laser flag", 0, ET_PLAYER, 0x800000, 0, 0, 0, 0, false},
      {"other player, laser flag", 3, ET_PLAYER, 0x800000, 0, 0, 0, 0, true},
      {"other player, no laser flag", 3, ET_PLAYER, 0, 0x800000, 0, 0, 0, false},
      {"turret without 0x2000, no laser flag", 9, ET_TURRET, 0, 0, 0, 0, 0, true},
      {"turret without 0x2000, laser flag", 9, ET_TURRET, 0x800000, 0, 0, 0, 0, true},
      {"turret with 0x2000, no shot, no flag", 9, ET_TURRET, 0x2000, 0, 0, 0, 0, false},
      {"turret with 0x2000, a shot this frame", 9, ET_TURRET, 0x2000, 0, 0, 1, 0, true},
      {"turret with 0x2000 and the laser flag", 9, ET_TURRET, 0x802000, 0, 0, 0, 0, true},
      {"turret past its renewal", 9, ET_TURRET, 0, 0, 0, 0, CG_ATTACHMENT_RENEW_MS, false},
      {"laser-on entity flag past its renewal", 3, ET_PLAYER, 0, 0, CG_ENTITY_LASER_ON, 0, 500, true},
      {"effect-on entity flag, no laser flag", 3, ET_PLAYER, 0, 0, CG_ENTITY_ATTACHED_EFFECT_ON, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CG_InitLocalEntities(0);
    // Entity() only adds flags, so those of the previous case have to be wiped here.
    std::memset(static_cast<void*>(g_cgEntities[0]), 0, sizeof(g_cgEntities[0]));
    SetTime(1000);
    ClientEntity* ce = Entity(c.entityNum, c.eType, c.eFlags);
    ce->flags |= c.clientFlags;
    cgameGlob[0].localPredictedState.eFlags = c.ownFlags;
    CG_GetActiveFrameState(0)->turretShotCount = c.turretShots;
    Attachment(c.entityNum);
    // The clock moves only after the renewal at 1000, which makes c.age the attachment's age at
    // the refresh.
    SetTime(1000 + c.age);
    CG_UpdateWeaponAttachments(0, 0);
    EXPECT_EQ(CG_FindLocalEntity(0, static_cast<int16_t>(c.entityNum), CG_LE_WEAPON_ATTACHMENT) != nullptr, c.kept);
  }
}

// The attachment's laser query leaves from the laser tag, else the flash tag, of the entity's
// instance and reaches 8192 units when it hits nothing; without either tag it fails.
TEST_F(LocalEntityTest, TheLaserQueryLeavesFromATagOfTheInstance) {
  struct Case {
    const char* what;
    std::vector<const char*> bones;  // empty: no instance at all
    bool found;
  };
  const Case cases[] = {{"a laser tag", {"tag_origin", "tag_laser"}, true},
                        {"only a flash tag", {"tag_origin", "tag_flash"}, true},
                        {"neither", {"tag_origin", "j_gun"}, false},
                        {"no instance", {}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Com_ClientDObjFree(7);
    ClientEntity* ce = Entity(7, ET_PLAYER, 0);
    // Entity() has just created an instance with a tag_laser, which would make every case succeed.
    // It is freed so that the case's own bones, or none, apply.
    Com_ClientDObjFree(7);
    if (!c.bones.empty()) {
      DObjModelEntry model{};
      model.model = TestBuildModel({"q7_laser_case", c.bones});
      Com_ClientDObjCreate(&model, 1, nullptr, 7);
    }
    ce->lerpOrigin[0] = 100.0f;
    // The fraction starts at -1, so the 1 expected for a query that hits nothing must come from
    // the call.
    float start[3] = {}, end[3] = {}, fraction = -1.0f;
    ASSERT_EQ(CG_GetLaserTagPoints(0, 7, 0x105, false, 0, 0, 0, 0, 0, 0, start, end, &fraction), c.found);
    // After a failed query the points and the fraction are not looked at.
    if (!c.found) continue;
    EXPECT_FLOAT_EQ(fraction, 1.0f);
    EXPECT_NEAR(std::sqrt(Vec3_DistanceSquared(start, end)), 8192.0f, 0.05f);
  }
}

// Attachments 4 and 6 share owner 2048 and 5 has 2049, so a removal by owner must take two and
// leave one. The tracer carries entity number 5 to show that removals look at the type as well as
// the number.
TEST_F(LocalEntityTest, RemovalsTakeOnlyTheirAttachmentsAndStopWhatWasStarted) {
  SetTime(1000);
  for (int e : {4, 5, 6}) Entity(e, ET_PLAYER, 0x800000)->flags |= CG_ENTITY_ATTACHMENT_FLAGS;
  LocalEntity* tracer = CG_AllocLocalEntity(0);
  tracer->type = CG_LE_TRACER;
  tracer->entityNum = 5;
  tracer->endTime = 5000;
  LocalEntity* a = Attachment(4);
  a->ownerWord = 2048;
  alignas(8) static EffectDef attachmentEffect{};
  attachmentEffect.name = "q7_attachment_fx";
  a->attach.effect = &attachmentEffect;
  a->attach.effectTag = SL_GetString("tag_fx", 0);
  FX_InitSystem(0);
  DObjModelEntry model{};
  model.model = TestBuildModel({"q7_attachment_holder", {"tag_origin", "tag_fx", "tag_laser"}});
  // Entity() gave number 4 an instance without tag_fx, so it is replaced by one that has the tag
  // the effect starts on.
  Com_ClientDObjFree(4);
  Com_ClientDObjCreate(&model, 1, nullptr, 4);
  Attachment(5)->ownerWord = 2049;
  Attachment(6, 0x100)->ownerWord = 2048;  // no weapon index: no loop sounds
  // Refreshed twice on purpose: a second refresh must not start the effect again.
  CG_UpdateWeaponAttachments(0, 0);
  CG_UpdateWeaponAttachments(0, 0);
  EXPECT_EQ(CountSeen("q7_attachment_fx"), 1) << "the attachment's effect starts once, at its tag";
  a->attach.loopAlias = Loop();
  s_seen.clear();

  EffectSystem* fx = FX_GetSystem(0);
  // The low bit of the index selects one of two command sets. The count is read before the
  // removal, so it is also the position at which the kill command will be queued.
  const uint32_t set = fx->cmdCounts->setIndex & 1;
  const uint32_t queued = fx->cmdCounts->counts[set][FX_CMDQ_TAG];
  CG_RemoveAttachmentsByOwner(0, 2048);
  EXPECT_EQ(CG_FindLocalEntity(0, 4, CG_LE_WEAPON_ATTACHMENT), nullptr);
  EXPECT_EQ(CG_FindLocalEntity(0, 6, CG_LE_WEAPON_ATTACHMENT), nullptr);
  EXPECT_EQ(CountSeen("attachment_loop"), 1) << "the one with loop sounds stops its loop";
  // The started effect is killed on the bone of its tag (bone 1 of the holder).
  ASSERT_EQ(fx->cmdCounts->counts[set][FX_CMDQ_TAG], queued + 1);
  const FxCmdStopTag& kill = fx->cmdQueues[set].tag[queued];
  EXPECT_EQ(kill.def, &attachmentEffect);
  EXPECT_EQ(kill.entity, 4u);
  // The top bit marks the kill and the low bits hold the bone: tag_fx is second in the holder's
  // bone list, so 1.
  EXPECT_EQ(kill.tagAndKill, 0x80000001u) << "a kill, on bone 1";
  Com_ClientDObjFree(4);
  // Shut down only after the queued command has been checked, since kill refers into the system's
  // queue.
  FX_ShutdownSystem(0);
  EXPECT_EQ(CG_GetClientEntity(0, 4)->flags & CG_ENTITY_ATTACHMENT_FLAGS, 0u);

  CG_RemoveAttachmentsForEntity(0, 5);
  EXPECT_EQ(CG_FindLocalEntity(0, 5, CG_LE_WEAPON_ATTACHMENT), nullptr);
  // The tracer of the same entity number is no attachment.
  EXPECT_EQ(CG_FindLocalEntity(0, 5, CG_LE_TRACER), tracer);

  // Made again so that removing all attachments has one to take; only the tracer may remain.
  Attachment(5);
  CG_RemoveAllAttachments(0);
  ASSERT_EQ(Active().size(), 1u);
  EXPECT_EQ(Active()[0], tracer);
}

// Asking again for the same entity number returns the same record with its state untouched.
// Numbers 2048 and -1 get null instead of a record, so callers with unchecked numbers must test
// the result.
TEST_F(LocalEntityTest, AFoundAttachmentKeepsItsStateAndAMadeOneStartsEmpty) {
  SetTime(1000);
  LocalEntity* made = CG_GetWeaponAttachment(0, 12);
  EXPECT_EQ(made->type, CG_LE_WEAPON_ATTACHMENT);
  EXPECT_EQ(made->entityNum, 12);
  made->attach.loopStarted = 1;
  EXPECT_EQ(CG_GetWeaponAttachment(0, 12), made);
  EXPECT_EQ(made->attach.loopStarted, 1);
  EXPECT_EQ(CG_GetWeaponAttachment(0, 2048), nullptr);
  EXPECT_EQ(CG_GetWeaponAttachment(0, -1), nullptr);
}

}  // namespace
