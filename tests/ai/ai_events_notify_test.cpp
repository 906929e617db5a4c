// What listeners without a brain hear: the "ai_event" notify, whatever the team mask says for
// an entity without a sentient, nothing from an originator without a sentient and a mask of its
// enemies, and the originator's own event only where the event includes it.
#include <gtest/gtest.h>

#include <string>

#include "ai/ai_events.h"
#include "ai/ai_sentient.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_missile.h"
#include "game/g_script_level_fixture.h"
#include "script/scr_thread.h"

namespace {

class AIEventNotifyTest : public ScriptLevelTest {
 protected:
  GameEntity* Listening(float x, const char* function) {
    GameEntity* ent = G_Spawn();
    ent->currentOrigin[0] = x;
    Listen(function, ent);
    return ent;
  }
};

TEST_F(AIEventNotifyTest, PlainListenersHearByDistanceAlone) {
  StartWith(Listener("a", "ai_event", "a") + Listener("b", "ai_event", "b"), {"a", "b"});
  GameEntity* a = Listening(1024.0f, "a");
  GameEntity* b = Listening(1025.0f, "b");
  for (GameEntity* e : {a, b}) AI_AddEventListener(e->s.number, scr_const.explode);
  GameEntity* bomb = G_Spawn();
  const float origin[3] = {0, 0, 0};
  AI_BroadcastEvent(bomb, AI_EVENT_EXPLOSION, 1u << 2, origin);
  Scr_RunCurrentThreads();
  EXPECT_EQ(Printed(), "a\n") << "no sentient: any mask; the radius includes its edge";
  AI_BroadcastEvent(bomb, AI_EVENT_EXPLOSION, 0, origin);
  Scr_RunCurrentThreads();
  EXPECT_EQ(Printed(), "a\n") << "an originator without a sentient has no enemies";
}

TEST_F(AIEventNotifyTest, TheOriginatorHearsOnlyItsOwnDeath) {
  StartWith(Listener("a", "ai_event", "a"), {"a"});
  GameEntity* self = Listening(0.0f, "a");
  Sentient* s = Sentient_Alloc(SENTIENT_KIND_SCRIPT);
  Sentient_Setup(s, self, 1);
  AI_AddEventListener(self->s.number, scr_const.death);
  AI_AddEventListener(self->s.number, scr_const.gunshot);
  AI_BroadcastEvent(self, AI_EVENT_GUNSHOT, 1u << 1, self->currentOrigin);
  Scr_RunCurrentThreads();
  EXPECT_EQ(Printed(), "");
  AI_BroadcastEventFromSentient(s, AI_EVENT_DEATH);
  Scr_RunCurrentThreads();
  EXPECT_EQ(Printed(), "a\n");
}

// A grenade in flight warns those around it at most every 250 ms.
TEST_F(AIEventNotifyTest, AGrenadePingsEvery250Ms) {
  StartWith(Listener("a", "ai_event", "a"), {"a"});
  MissileWeaponDef grenade{};
  grenade.weaponKind = 1;
  G_RegisterMissileWeapon(5, &grenade);
  GameEntity* near = Listening(100.0f, "a");
  AI_AddEventListener(near->s.number, scr_const.grenade_danger);
  GameEntity* missile = G_Spawn();
  missile->handlerId = MISSILE_ROW_GRENADE;
  missile->s.weapon = 5;
  MissileState* m = G_GetMissileState(missile);
  *m = MissileState{};
  m->predictionTime = 0x7fffffff;  // no rest prediction in this test
  std::string expected;
  for (int32_t t = 1000; t <= 1500; t += 50) {
    G_GetLevel()->time = t;
    G_MissileAIEvents(missile, false);
    Scr_RunCurrentThreads();
    if (t == 1000 || t == 1250 || t == 1500) expected += "a\n";
    EXPECT_EQ(Printed(), expected) << t;
  }
  G_RegisterMissileWeapon(5, nullptr);
}

}  // namespace
