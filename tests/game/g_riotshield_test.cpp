// Riot shields: the share of an explosion a raised shield stops by the angle it comes from, the
// shield tag chosen for a point or a direction, planted shields, and the missiles stuck in a
// shield following it between hand, back and a planted shield.

#include "game/g_riotshield.h"

#include <cmath>
#include <cstring>

#include "anim/xmodel_types.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapon_table_reset.h"
#include "collision/sv_world.h"
#include "g_level_fixture.h"
#include "g_model_fixture.h"
#include "game/g_combat.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_level_local.h"
#include "game/g_model.h"
#include "game/g_taglink.h"
#include "game/g_use.h"
#include "game/g_utils.h"
#include "game/g_weapon_name.h"
#include "server/sv_game.h"

namespace {

// Bones lie 10 units apart along x with no rotation: tag_weapon_left at x 10 and
// tag_shield_back at x 20, both facing the entity's forward.
class RiotShieldTest : public LevelTest {
 protected:
  // The client member has no initialiser, so it is zeroed here and each test begins with no shield
  // slots set and no status flags. The first bone in each list sits at x 0, the second at 10 and
  // the third at 20.
  void SetUp() override {
    LevelTest::SetUp();
    StartLevel();
    RegisterChainModel("rs_body", {"tag_origin", "tag_weapon_left", "tag_shield_back"});
    RegisterChainModel("rs_planted", {"tag_origin", "tag_weapon", "tag_riot_shield"});
    G_GetLevel()->initializing = 1;
    std::memset(&client, 0, sizeof(client));
  }
  // No origin or angles are set here; the positions the tests expect count on the entity standing
  // unrotated at the world origin.
  GameEntity* WithModel(const char* model) {
    GameEntity* e = G_Spawn();
    G_SetModel(e, model);
    G_UpdateEntityModel(e);
    return e;
  }
  // A carrier with the given shield slots, its shield up or down.
  GameEntity* Carrier(bool held, bool stowed, bool up) {
    // Slot 0 is the shield in the hand and slot 1 the one on the back. All carriers share the
    // fixture's single client, so making another one overwrites the slots and flags of the first.
    GameEntity* e = WithModel("rs_body");
    e->client = &client;
    client.riotShieldPresent[0] = held;
    client.riotShieldPresent[1] = stowed;
    client.ps.statusFlags = up ? G_STATUS_RIOT_SHIELD_UP : 0;
    return e;
  }
  // The type is set to missile before linking; a test that needs some other child changes the type
  // on the returned entity. The offset is relative to the tag, not to the parent's origin.
  GameEntity* MissileAt(GameEntity* parent, const char* tag, const float* offset) {
    GameEntity* m = G_Spawn();
    m->s.eType = ET_MISSILE;
    const float zero[3] = {};
    EXPECT_TRUE(G_EntityLinkToWithOffset(m, parent, Tag(tag), offset, zero));
    return m;
  }
  // A riot shield weapon with one round (so that it can be dropped) and a world model.
  WeaponValue ShieldWeapon() {
    // The reset comes first, so weapon indexes obtained before this call must not be used after
    // it.
    TestResetWeaponTable(weapons_);
    RegisterChainModel("rs_shield_world", {"tag_origin"});
    // Static because the registered weapon keeps a pointer to this array after the function has
    // returned.
    static XModel* models[2];
    models[0] = models[1] = const_cast<XModel*>(SV_FindModelAsset("rs_shield_world"));
    weapons_.push_back(std::make_unique<WeaponBuilder>("q7_shield_mp"));
    weapons_.back()->Int(1340, WEAPTYPE_RIOTSHIELD).Ammo("ammo_shield", "q7_shield_mp").Int(1608, 1).Int(1600, 1);
    weapons_.back()->Pointer(992, models).Pointer(24, models).Register();
    weapons_.push_back(std::make_unique<WeaponBuilder>("q7_pistol_mp"));
    weapons_.back()->Int(1340, WEAPTYPE_BULLET).Register();
    // Only the shield's index is returned; a test that also needs the pistol looks it up by name
    // afterwards.
    return G_GetWeaponForName("q7_shield_mp");
  }
  std::vector<std::unique_ptr<WeaponBuilder>> weapons_;
  static uint32_t Tag(const char* name) { return SL_GetString(name, 0); }
  // An unlinked entity or a link without a tag gives an empty string, so the string comparisons
  // never receive null.
  static const char* TagOf(const GameEntity* e) {
    return e->tagLink && e->tagLink->tag ? SL_ConvertToString(e->tagLink->tag) : "";
  }
  GameClient client;
};

// Equal results at 0 and 29 degrees show a flat share near the front, while 100 degrees shows that
// nothing is stopped from behind the shield's plane.
TEST_F(RiotShieldTest, ARaisedShieldStopsLessOfABlastTheFurtherItComesFromItsFacing) {
  GameEntity* e = Carrier(true, false, true);
  struct Case {
    float degrees;
    float expected;
  };
  for (const Case& c : {Case{0, 0.9f}, Case{29, 0.9f}, Case{45, 0.85f}, Case{80, 0.65f}, Case{100, 0.0f},
                        Case{180, 0.0f}}) {
    const float r = c.degrees * 0.017453292f;
    // The circle is centred on tag_weapon_left at x 10, not on the entity, so the angle is the one
    // seen from the shield. For 45 degrees the point is about (80.7, 70.7, 0).
    const float point[3] = {10.0f + 100.0f * std::cos(r), 100.0f * std::sin(r), 0.0f};
    EXPECT_FLOAT_EQ(G_GetRiotShieldBlockFraction(e, point), c.expected) << c.degrees;
  }
  const float front[3] = {200.0f, 0.0f, 0.0f};
  EXPECT_NEAR(G_GetRiotShieldFacingDot(e, front), 1.0f, 1e-5f);
  client.ps.statusFlags = 0;
  EXPECT_EQ(G_GetRiotShieldBlockFraction(e, front), 0.0f);
  // The shield is raised again so that the next zero can come only from the empty hand slot.
  client.ps.statusFlags = G_STATUS_RIOT_SHIELD_UP;
  client.riotShieldPresent[0] = 0;
  // Without a held shield the result is -1, the same as for a point straight behind, so a caller
  // comparing it with a limit sees the least favourable angle.
  EXPECT_EQ(G_GetRiotShieldFacingDot(e, front), -1.0f);
  EXPECT_EQ(G_GetRiotShieldBlockFraction(e, front), 0.0f);
  GameEntity* bare = WithModel("rs_body");  // no client or agent record
  EXPECT_EQ(G_GetRiotShieldBlockFraction(bare, front), 0.0f);
}

TEST_F(RiotShieldTest, TheNearestOrMostOpposedShieldTagIsChosen) {
  GameEntity* e = Carrier(true, true, false);
  const float yaw90[3] = {0.0f, 90.0f, 0.0f};
  // The quarter turn moves the hand tag from x 10 to y 10 and the back tag from x 20 to y 20, so
  // the y of the returned transform tells which was chosen.
  G_SetEntityAngles(e, yaw90);
  Mat43 t;
  // At y 40 the back tag is 20 away and the hand tag 30. At y 9 below, the hand tag is 1 away and
  // the back tag 11.
  const float nearBack[3] = {0.0f, 40.0f, 0.0f};
  ASSERT_TRUE(G_GetNearestRiotShieldTransform(e, nearBack, t));
  EXPECT_NEAR(t[3][1], 20.0f, 1e-3f);
  const float nearHand[3] = {0.0f, 9.0f, 0.0f};
  ASSERT_TRUE(G_GetNearestRiotShieldTransform(e, nearHand, t));
  EXPECT_NEAR(t[3][1], 10.0f, 1e-3f);
  // Both face the same way: the tie keeps the held shield.
  const float against[3] = {0.0f, -5.0f, 0.0f};
  ASSERT_TRUE(G_GetFacingRiotShieldTransform(e, against, t));
  EXPECT_NEAR(t[3][1], 10.0f, 1e-3f);
  float normal[3];
  // The normal is the chosen shield's forward, which is +y after the turn.
  G_GetRiotShieldNormal(e, nearBack, normal);
  EXPECT_NEAR(normal[0], 0.0f, 1e-5f);
  EXPECT_NEAR(normal[1], 1.0f, 1e-5f);

  client.riotShieldPresent[0] = client.riotShieldPresent[1] = 0;
  EXPECT_FALSE(G_GetNearestRiotShieldTransform(e, nearBack, t));
  EXPECT_FALSE(G_GetFacingRiotShieldTransform(e, against, t));
  // The array still holds (0, 1, 0) from the call above, so this shows that straight up is written
  // as the fallback when there is no shield.
  G_GetRiotShieldNormal(e, nearBack, normal);
  EXPECT_EQ(normal[0], 0.0f);
  EXPECT_EQ(normal[1], 0.0f);
  EXPECT_EQ(normal[2], 1.0f);
  // A present slot whose tag the model lacks is no shield.
  GameEntity* stub = WithModel("rs_planted");
  stub->client = &client;
  client.riotShieldPresent[0] = client.riotShieldPresent[1] = 1;
  EXPECT_FALSE(G_GetNearestRiotShieldTransform(stub, nearBack, t));
}

TEST_F(RiotShieldTest, APlantedShieldIsAMarkedScriptMoverWithItsShieldAtTagWeapon) {
  GameEntity* planted = WithModel("rs_planted");
  Mat43 t;
  const float point[3] = {100.0f, 0.0f, 0.0f};
  planted->s.eType = ET_SCRIPTMOVER;
  EXPECT_FALSE(G_IsDeployedRiotShield(planted));
  EXPECT_FALSE(G_GetNearestRiotShieldTransform(planted, point, t));
  // The entity type and this bit are both needed: the type alone failed above, and the bit with
  // another type fails below.
  planted->s.typeData[0] |= G_DEPLOYED_SHIELD_BIT;
  EXPECT_TRUE(G_IsDeployedRiotShield(planted));
  ASSERT_TRUE(G_GetNearestRiotShieldTransform(planted, point, t));
  // An x of 10 means tag_weapon was used; tag_riot_shield lies at 20 on this model.
  EXPECT_NEAR(t[3][0], 10.0f, 1e-3f);
  planted->s.eType = ET_GENERAL;
  EXPECT_FALSE(G_IsDeployedRiotShield(planted));

  EXPECT_TRUE(G_IsRiotShieldTag(Tag("tag_weapon_left")));
  EXPECT_TRUE(G_IsRiotShieldTag(Tag("tag_shield_back")));
  // The predicate knows the two tags of a carried shield only. The planted model's tag and the
  // empty tag 0 are both refused.
  EXPECT_FALSE(G_IsRiotShieldTag(Tag("tag_riot_shield")));
  EXPECT_FALSE(G_IsRiotShieldTag(0));
}

TEST_F(RiotShieldTest, StuckMissilesFollowTheShieldThatMoves) {
  constexpr uint32_t A = 0x105, B = 0x207;  // two shields; only the low bytes count
  struct Case {
    const char* what;
    uint32_t oldHeld, oldStowed, newHeld, newStowed;
    const char* leftEnds;  // where the missile at tag_weapon_left ends
    const char* backEnds;  // where the missile at tag_shield_back ends
  };
  // In a swap both missiles change tag. When a shield moves into an empty place, a missile already
  // at that tag stays. In the last row 0x105 becomes 0x1105, whose low byte is still 0x05, so
  // nothing moves.
  const Case cases[] = {
      {"swap", A, B, B, A, "tag_shield_back", "tag_weapon_left"},
      {"hand to back alone", A, 0, 0, A, "tag_shield_back", "tag_shield_back"},
      {"back to hand alone", 0, A, A, 0, "tag_weapon_left", "tag_weapon_left"},
      {"no change", A, B, A, B, "tag_weapon_left", "tag_shield_back"},
      {"new shield in hand", 0, B, A, B, "tag_weapon_left", "tag_shield_back"},
      {"high bytes only", A, B, A | 0x1000, B, "tag_weapon_left", "tag_shield_back"},
  };
  for (const Case& c : cases) {
    // Both client slots are left empty, so the re-tagging rests on the two state arrays passed in
    // and not on the carrier's own flags.
    GameEntity* e = Carrier(false, false, false);
    const float off[3] = {1.0f, 2.0f, 3.0f};
    GameEntity* left = MissileAt(e, "tag_weapon_left", off);
    GameEntity* back = MissileAt(e, "tag_shield_back", off);
    const uint32_t oldState[2] = {c.oldHeld, c.oldStowed};
    const uint32_t newState[2] = {c.newHeld, c.newStowed};
    G_RetagShieldMissiles(e, newState, oldState);
    EXPECT_STREQ(TagOf(left), c.leftEnds) << c.what;
    EXPECT_STREQ(TagOf(back), c.backEnds) << c.what;
    // The link stores a bone index beside the tag name, and both must change together: bone 1 for
    // the hand, bone 2 for the back.
    EXPECT_EQ(left->tagLink->index, SV_GetEntityBoneIndex(e, left->tagLink->tag)) << c.what;
    EXPECT_EQ(left->tagLink->parent, e) << c.what;
    EXPECT_FLOAT_EQ(left->tagLink->origin[1], 2.0f) << c.what;
  }
  // Only missiles, and only those whose tag resolved, are re-tagged.
  GameEntity* e = Carrier(false, false, false);
  const float zero[3] = {};
  GameEntity* other = MissileAt(e, "tag_weapon_left", zero);
  other->s.eType = ET_GENERAL;
  GameEntity* lost = MissileAt(e, "tag_weapon_left", zero);
  // An index of -1 marks a link whose tag was not found on the parent. The states below describe a
  // move from hand to back, so an eligible missile would end at tag_shield_back.
  lost->tagLink->index = -1;
  const uint32_t oldState[2] = {A, 0};
  const uint32_t newState[2] = {0, A};
  G_RetagShieldMissiles(e, newState, oldState);
  EXPECT_STREQ(TagOf(other), "tag_weapon_left");
  EXPECT_STREQ(TagOf(lost), "tag_weapon_left");
}

TEST_F(RiotShieldTest, MissilesMoveBetweenTheHandAndAPlantedShieldWithTheirOffsets) {
  GameEntity* player = Carrier(true, false, true);
  GameEntity* planted = WithModel("rs_planted");
  const float off[3] = {4.0f, -2.0f, 7.0f};
  GameEntity* inHand = MissileAt(player, "tag_weapon_left", off);
  GameEntity* onBack = MissileAt(player, "tag_shield_back", off);
  GameEntity* notMissile = MissileAt(player, "tag_weapon_left", off);
  notMissile->s.eType = ET_GENERAL;

  G_MoveHandMissilesToShield(player, planted);
  EXPECT_EQ(inHand->tagLink->parent, planted);
  EXPECT_STREQ(TagOf(inHand), "tag_riot_shield");
  // What is kept is the offset from the tag, not the place in the world: the hand tag is at x 10
  // and the planted tag at x 20, so the missile itself shifts by 10.
  for (int i = 0; i < 3; i++) EXPECT_NEAR(inHand->tagLink->origin[i], off[i], 1e-4f) << i;
  EXPECT_EQ(onBack->tagLink->parent, player);
  EXPECT_EQ(notMissile->tagLink->parent, player);

  // The player comes first and the planted shield second in both directions.
  G_MoveShieldMissilesToHand(player, planted);
  EXPECT_EQ(inHand->tagLink->parent, player);
  EXPECT_STREQ(TagOf(inHand), "tag_weapon_left");
  for (int i = 0; i < 3; i++) EXPECT_NEAR(inHand->tagLink->origin[i], off[i], 1e-4f) << i;
  EXPECT_EQ(planted->firstChild, nullptr);
}


TEST_F(RiotShieldTest, APlantedShieldStandsBehindAndAboveItsTargetForItsPlanterOnly) {
  const WeaponValue shield = ShieldWeapon();
  ASSERT_NE(shield, 0u);
  struct Case {
    const char* who;
    bool agent;
  };
  for (const Case& c : {Case{"player", false}, Case{"agent", true}}) {
    GameEntity* e = c.agent ? &G_GetEntities()[FIRST_AGENT_ENTITY] : &G_GetEntities()[3];
    std::memset(&client, 0, sizeof(client));
    AgentRecord* agent = G_GetLevel()->agents;
    e->inUse = 1;
    e->s.number = static_cast<uint16_t>(e - G_GetEntities());
    e->s.eType = c.agent ? ET_AGENT : ET_PLAYER;
    // Exactly one of the client and agent pointers is set, and the player state is taken from that
    // record. The same checks then cover both kinds of planter.
    e->client = c.agent ? nullptr : &client;
    e->agent = c.agent ? agent : nullptr;
    PlayerState* ps = G_GetClientOrAgentState(e);
    ASSERT_NE(ps, nullptr) << c.who;
    ASSERT_TRUE(BG_GiveWeaponToPlayer(ps, shield));
    ps->weapon = shield;
    GameEntity* target = G_Spawn();
    target->s.eType = ET_SCRIPTMOVER;
    const float origin[3] = {100.0f, 50.0f, 10.0f}, angles[3] = {0.0f, 90.0f, 0.0f};
    G_SetEntityOrigin(target, origin);
    G_SetEntityAngles(target, angles);
    GameEntity* item = G_DropRiotShieldAtEntity(e, target);
    ASSERT_NE(item, nullptr) << c.who;
    // Facing +y: 9 behind is y - 9, and 15 up.
    EXPECT_NEAR(item->currentOrigin[0], 100.0f, 1e-3f) << c.who;
    EXPECT_NEAR(item->currentOrigin[1], 41.0f, 1e-3f) << c.who;
    EXPECT_NEAR(item->currentOrigin[2], 25.0f, 1e-3f) << c.who;
    EXPECT_FLOAT_EQ(item->currentAngles[1], 90.0f) << c.who;
    // The player is entity 3, so the mask is all ones except bit 3, 0xFFFFFFF7. An agent clears no
    // bit.
    EXPECT_EQ(item->use.itemClientMask, c.agent ? ~0u : ~(1u << 3)) << c.who;
    EXPECT_TRUE(item->use.itemFlags & G_ITEM_FLAG_PLANTED_SHIELD);
    // The target itself becomes the planted shield, taking the mark, the health and the weapon,
    // while the returned item is a separate entity placed near it.
    EXPECT_TRUE(G_IsDeployedRiotShield(target));
    EXPECT_EQ(target->health, 300);
    EXPECT_EQ(target->s.weapon, shield);
    EXPECT_FALSE(BG_PlayerHasWeapon(ps, shield)) << "the weapon left the player";
    // Nothing to plant: the target is left alone.
    GameEntity* other = G_Spawn();
    // The first drop already took the shield out of this player state, so the second call returns
    // null.
    EXPECT_EQ(G_DropRiotShieldAtEntity(e, other), nullptr) << c.who;
    EXPECT_FALSE(G_IsDeployedRiotShield(other));
  }
}

TEST_F(RiotShieldTest, AnExplosionSeesWhatNoSolidHides) {
  // Paired with the removal at the end of the test, after the last visibility query.
  G_InstallGameContext();
  auto box = [](float x, float y, float half) {
    GameEntity* e = G_Spawn();
    const float p[3] = {x, y, 0.0f};
    G_SetEntityOrigin(e, p);
    e->box = {{0, 0, 0}, {half, half, half}};
    // This bit is part of the mask 0x802011 passed to the queries, so the boxes can block them.
    // Origin, box and contents are set before linking, which enters the entity into the world with
    // them.
    e->contents = 1;
    SV_LinkEntity(e);
    return e;
  };
  GameEntity* target = box(100, 0, 4);
  const float blast[3] = {0, 0, 0};
  EXPECT_EQ(G_GetDamageVisibility(target, target->currentOrigin, nullptr, blast, -1.0f, -1.0f, nullptr, 0.0f, false,
                                  0x802011, 0),
            1.0f);
  // The target's near face is at x 96, well past a range of 50. The call above passes -1 and is
  // not limited.
  EXPECT_EQ(G_GetDamageVisibility(target, target->currentOrigin, nullptr, blast, 50.0f, -1.0f, nullptr, 0.0f, false,
                                  0x802011, 0),
            0.0f)
      << "beyond the range";
  const float away[3] = {-1, 0, 0};
  // The direction points along -x and the target lies along +x, so their dot product is -1, below
  // the 0.5 asked for. The wall does not exist yet, so only the cone can give this zero.
  EXPECT_EQ(G_GetRadiusDamageVisibility(target, blast, nullptr, 0.5f, away, 0x802011, 0), 0.0f) << "outside the cone";
  // The wall covers x 30 to 70 and 20 units to either side, enough to hide the whole target, which
  // is only 4 units to either side.
  GameEntity* wall = box(50, 0, 20);
  EXPECT_EQ(G_GetRadiusDamageVisibility(target, blast, nullptr, -1.0f, nullptr, 0x802011, 0), 0.0f);
  EXPECT_EQ(G_GetRadiusDamageVisibility(target, blast, wall, -1.0f, nullptr, 0x802011, 0), 1.0f) << "the wall ignored";
  G_RemoveGameContext();
}

TEST_F(RiotShieldTest, TheShieldModelsFollowTheShieldBetweenHandAndBack) {
  const WeaponValue shield = ShieldWeapon();
  const WeaponValue pistol = G_GetWeaponForName("q7_pistol_mp");
  GameEntity* e = &G_GetEntities()[3];
  e->inUse = 1;
  e->s.number = 3;
  e->s.eType = ET_PLAYER;
  e->client = &client;
  e->health = 100;
  G_SetModel(e, "rs_body");
  G_UpdateEntityModel(e);
  PlayerState* ps = &client.ps;
  ASSERT_TRUE(BG_GiveWeaponToPlayer(ps, shield));
  // The player owns both weapons throughout, so the rows change only which one is current and
  // which name is passed.
  ASSERT_TRUE(BG_GiveWeaponToPlayer(ps, pistol));
  auto attachedAt = [&](const char* tag) {
    for (int i = 0; i < 16; i++) {
      // A slot counts only when it has a model as well as the tag, so a tag left in an emptied
      // slot is not taken for a shield.
      if (e->attachModelNames[i] && e->attachTagNames[i] == Tag(tag)) return true;
    }
    return false;
  };
  struct Case {
    const char* what;
    WeaponValue current;
    const char* arg;
    WeaponValue held, stowed;
  };
  // A null name lets the current weapon decide, a weapon name overrides it, and "none" empties the
  // hand even while the shield is current.
  const Case cases[] = {
      {"in the hand", shield, nullptr, shield, 0},
      {"to the back", pistol, nullptr, 0, shield},
      {"named back into the hand", pistol, "q7_shield_mp", shield, 0},
      {"none", shield, "none", 0, shield},
  };
  // The rows run in order on one entity, so each also checks that the shield attached by the row
  // before was taken off its old tag.
  for (const Case& c : cases) {
    ps->weapon = c.current;
    G_UpdateShieldModels(e, c.arg);
    const uint32_t* state = G_GetRiotShieldState(e);
    EXPECT_EQ(state[0], c.held) << c.what;
    EXPECT_EQ(state[1], c.stowed) << c.what;
    EXPECT_EQ(attachedAt("tag_weapon_left"), c.held != 0) << c.what;
    EXPECT_EQ(attachedAt("tag_shield_back"), c.stowed != 0) << c.what;
    // The flag is set even with the shield on the back, so it does not by itself tell that one is
    // in the hand.
    EXPECT_TRUE(ps->statusFlags & G_STATUS_RIOT_SHIELD_UP) << c.what;
  }
  e->health = 0;
  ps->weapon = shield;
  // The weapon and the null name are those of the first row; only the health differs, and the hand
  // slot now ends empty.
  G_UpdateShieldModels(e, nullptr);
  EXPECT_EQ(G_GetRiotShieldState(e)[0], 0u) << "the dead hold nothing";
  EXPECT_EQ(G_GetRiotShieldState(G_Spawn()), nullptr) << "no shields without a player or agent";
}

}  // namespace
