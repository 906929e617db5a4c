// Bullets passing playing listeners: the notify comes from 64 units along the path on, up to the
// path's end, within the whiz-by distance of the listener's eye, never to the shooter's
// team mates unless the team switch is on, never to a listener who is not playing.
#include <gtest/gtest.h>

#include "core/config/dvar.h"
#include "game/g_bullet.h"
#include "game/g_entity.h"
#include "game/g_level_local.h"
#include "game/g_records.h"
#include "game/g_script_level_fixture.h"
#include "sound/snd_distance.h"

namespace {

class BulletWhizbyTest : public ScriptLevelTest {};

struct WhizbyCase {
  const char* what;
  float along;   // the eye's distance along the path from its start
  float aside;   // and from the path
  int listenerTeam;
  int teamSwitch;
  int sessionState;
  bool hears;
};

TEST_F(BulletWhizbyTest, AListenerNearThePathHearsTheBullet) {
  const float reach = SND_GetDistanceTableEntry(2);
  const WhizbyCase cases[] = {
      {"just short of the 64 units", 63.9f, 10.0f, 2, 0, 0, false},
      {"at 64 units along", 64.0f, 10.0f, 2, 0, 0, true},
      {"on the path", 500.0f, 0.0f, 2, 0, 0, true},
      {"at the whiz-by distance", 500.0f, reach, 2, 0, 0, true},
      {"past the whiz-by distance", 500.0f, reach + 1.0f, 2, 0, 0, false},
      {"at the path's end", 1000.0f, 10.0f, 2, 0, 0, true},
      {"past the path's end", 1001.0f, 10.0f, 2, 0, 0, false},
      {"a team mate", 500.0f, 10.0f, 1, 0, 0, false},
      {"a team mate with the team switch on", 500.0f, 10.0f, 1, 1, 0, true},
      {"a dead listener", 500.0f, 10.0f, 2, 0, 1, false},
  };
  StartWith(Listener("hears", "bulletwhizby", "w"), {"hears"});
  GameEntity* shooter = &G_GetEntities()[0];
  GameEntity* listener = &G_GetEntities()[1];
  G_InitEntity(shooter);
  G_InitEntity(listener);
  Listen("hears", listener);
  shooter->client->connected = 2;
  shooter->client->cs.csMember06 = 1;
  listener->client->connected = 2;
  BulletParams bullet = {};
  bullet.start[0] = 100.0f;
  bullet.start[1] = 40.0f;
  bullet.dir[0] = 1.0f;
  const float end[3] = {1100.0f, 40.0f, 0.0f};
  for (const WhizbyCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = Printed();
    listener->client->cs.csMember06 = static_cast<uint32_t>(c.listenerTeam);
    listener->client->sessionstate = c.sessionState;
    Dvar_SetIntByHash(G_DVAR_TEAM_WHIZBY, "", c.teamSwitch);
    // The eye, not the feet, is measured.
    PlayerState* ps = &listener->client->ps;
    ps->viewHeightCurrent = 60.0f;
    ps->origin[0] = bullet.start[0] + c.along;
    ps->origin[1] = bullet.start[1] + c.aside;
    ps->origin[2] = -60.0f;
    Bullet_WhizbyNotify(&bullet, end, shooter);
    G_RunDueScriptThreads();
    EXPECT_EQ(Printed(), before + (c.hears ? "w\n" : ""));
  }
}

}  // namespace
