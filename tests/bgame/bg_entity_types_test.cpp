/*
 * Pins down the names of entity types and events, and which events stay with the server or with
 * the owning client. Types 0 to 19 are ordinary entities; from 20 on a type stands for an event
 * whose number is the type less 20. The tests run tables of numbers through the lookup functions,
 * so renumbering an event in the header shows up here.
 */
#include "bgame/bg_entity_types.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(BgEntityTypes, TypeNamesAndEventEntities) {
  struct Case {
    uint32_t type;
    const char* name;
  };
  // Type 59 is event 59 - 20 = 39, and 202 is event 182, the last one. Types 19 and 20 sit on
  // either side of the border between entities and events.
  const Case cases[] = {
      {0, "General"},
      {5, "Invisible entity"},
      {10, "Primary Light"},
      {17, "Vehicle spawner"},
      {18, "Agent"},
      {19, "Agent Corpse"},
      {20, "Event EV_NONE (0)"},
      {59, "Event EV_FIRE_WEAPON (39)"},
      {202, "Event EV_MISSILE_PENETRATE_SCRIPTABLE_GLASS (182)"},
  };
  for (const Case& c : cases) EXPECT_STREQ(BG_GetEntityTypeName(c.type), c.name) << c.type;
}

TEST(BgEntityTypes, TypesPastTheLastEventAreRefused) {
  // Type 203 would be event 183, one past the last, so it is the first to be refused. The largest
  // value shows that the range check holds at the far end too.
  for (uint32_t type : {203u, 255u, 0xFFFFFFFFu}) {
    const std::string name = BG_GetEntityTypeName(type);
    EXPECT_EQ(name.find("Event"), std::string::npos) << name;
    EXPECT_NE(name.find("Invalid"), std::string::npos) << name;
  }
  // The event lookup answers a number past the end with null, while the type lookup gives a text
  // that says so. Callers of the event lookup must be ready for null.
  EXPECT_EQ(BG_GetEntityEventName(EV_COUNT), nullptr);
}

// Every tenth event of the list as numbered; a name missing from the table shifts the rest.
TEST(BgEntityTypes, EventNumbersMatchTheirNames) {
  struct Case {
    uint32_t number;
    uint32_t event;
    const char* name;
  };
  // Steps of ten narrow a slip down to the ten entries before the first row that fails. The row
  // for 182 covers the end of the list.
  const Case cases[] = {
      {10, EV_STOPSOUNDS, "EV_STOPSOUNDS"},
      {20, EV_EMPTY_OFFHAND_PRIMARY, "EV_EMPTY_OFFHAND_PRIMARY"},
      {30, EV_RELOAD_ADDAMMO, "EV_RELOAD_ADDAMMO"},
      {40, EV_FIRE_WEAPON_LASTSHOT, "EV_FIRE_WEAPON_LASTSHOT"},
      {50, EV_HITCLIENT_FIRE_WEAPON_LASTSHOT_LEFT, "EV_HITCLIENT_FIRE_WEAPON_LASTSHOT_LEFT"},
      {60, EV_USE_OFFHAND, "EV_USE_OFFHAND"},
      {70, EV_MELEE_BLOOD, "EV_MELEE_BLOOD"},
      {80, EV_BULLET_HIT_CLIENT_SMALL, "EV_BULLET_HIT_CLIENT_SMALL"},
      {90, EV_DROP_CLIENT_SHIELD, "EV_DROP_CLIENT_SHIELD"},
      {100, EV_GRENADE_LETGO, "EV_GRENADE_LETGO"},
      {110, EV_BULLET, "EV_BULLET"},
      {120, EV_KILL_FX_ON_WEAPON, "EV_KILL_FX_ON_WEAPON"},
      {130, EV_DETONATE_BY_DOUBLE_TAP, "EV_DETONATE_BY_DOUBLE_TAP"},
      {140, EV_OBITUARY, "EV_OBITUARY"},
      {150, EV_FOOTSTEP_PRONE_ENTER_FROM_STAND, "EV_FOOTSTEP_PRONE_ENTER_FROM_STAND"},
      {160, EV_FOOTSTEP_SPRINT, "EV_FOOTSTEP_SPRINT"},
      {170, EV_MANTLE_OVER_MEDIUM, "EV_MANTLE_OVER_MEDIUM"},
      {180, EV_PHYS_APPLY_ACCELERATION, "EV_PHYS_APPLY_ACCELERATION"},
      {182, EV_MISSILE_PENETRATE_SCRIPTABLE_GLASS, "EV_MISSILE_PENETRATE_SCRIPTABLE_GLASS"},
  };
  for (const Case& c : cases) {
    // This catches a shifted enumerator, and the next check a shifted name; either can go wrong
    // without the other.
    EXPECT_EQ(c.event, c.number) << c.name;
    EXPECT_STREQ(BG_GetEntityEventName(c.number), c.name);
  }
}

TEST(BgEntityTypes, EventsThatNeverReachOtherClients) {
  struct Case {
    uint32_t event;
    bool serverOnly;
    bool ownerOnly;
  };
  // No row has both flags set. The shield hit is listed because, unlike the two other client hits
  // here, it is not kept to its owner.
  const Case cases[] = {
      {EV_FIRE_WEAPON, false, false},
      {EV_SV_FIRE_WEAPON, true, false},
      {EV_SV_FIRE_TURRET, true, false},
      {EV_RELOAD_ADDAMMO, true, false},
      {EV_OFFHAND_END_NOTIFY, true, false},
      {EV_BULLET_HIT_CLIENT_SMALL, false, true},
      {EV_BULLET_HIT_CLIENT_EXPLODE_FATAL, false, true},
      {EV_BULLET_HIT_CLIENT_SHIELD, false, false},
      {EV_STANCE_FORCE_STAND, false, true},
      {EV_SOUND_FOCUS, false, true},
      {EV_FOOTSTEP_RUN, false, false},
      {EV_NONE, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BG_IsServerNotificationEvent(c.event), c.serverOnly)
        << BG_GetEntityEventName(c.event);
    EXPECT_EQ(BG_IsOwnerOnlyEvent(c.event), c.ownerOnly) << BG_GetEntityEventName(c.event);
  }
}

}  // namespace
