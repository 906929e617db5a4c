// The engine's own frames run in this process as a player on the vehicles' test map: the map's
// jeep, tank, helicopter and boat reach the player as vehicles of their definitions, the jeep's
// physics vehicle drops it onto the floor, where it comes to rest on its wheels, a velocity the
// level script adds to its body makes it hop, and the tank fires its turret gun when the script
// says so; a grenade hitting the tank from its side rocks its body, a bullet does not.

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_state.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_fields.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "game/g_configstring.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"
#include "vehicles/veh_record.h"

namespace {

using q7test::Check;

// A body roll below this (degrees) is level: a shake peaks near its definition's limit (5).
constexpr float kStill = 0.5f;

// The vehicle of the snapshot whose spawn point lies at (x, y), or null.
const ClientEntity* FindVehicle(float x, float y) {
  const ClientGameSnapshot* snap = cgameGlob[0].nextSnapshot;
  for (int i = 0; snap && i < snap->numEntities; i++) {
    const ClientEntity* cent = CG_GetClientEntity(0, snap->entities[i].number);
    if (!cent || (cent->currentState.eType != ET_VEHICLE && cent->currentState.eType != ET_HELICOPTER)) continue;
    const float* at = cent->currentState.pos.trBase;
    if (std::fabs(at[0] - x) < 8.0f && std::fabs(at[1] - y) < 8.0f) return cent;
  }
  return nullptr;
}

std::string DefinitionOf(const ClientEntity* cent) {
  const uint32_t word = cent->currentState.typeData[VEH_ES_VEHICLE];
  const char* name = CL_GetConfigstring(0, G_CS_VEHICLES + static_cast<int>(word >> VEH_WORD_SLOT_BITS));
  return name ? name : "";
}

int VehicleMapScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testvehicles");
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  q7test::StartEngineInProcess("q7vehmap", "+connect 127.0.0.1:" + std::to_string(port) + " +unattended",
                               q7test::InProcessPicture::kSmall);
  const bool active = q7test::RunEngineFramesUntil([]() { return CL_GetConnectionState(0) == CA_ACTIVE; },
                                                   q7test::kEngineStartPatienceMs);
  Check(active, "the player plays on the listen server");
  const ClientEntity *jeep = nullptr, *tank = nullptr, *heli = nullptr, *boat = nullptr;
  if (active) {
    q7test::RunEngineFramesUntil(
        [&]() {
          jeep = FindVehicle(-200, 0);
          tank = FindVehicle(200, 0);
          heli = FindVehicle(0, 150);
          boat = FindVehicle(400, -150);
          return jeep && tank && heli && boat;
        },
        q7test::kEngineStartPatienceMs);
    Check(jeep && tank && heli && boat, "the map's four vehicles are entities of the snapshot");
  }
  if (jeep && tank && heli && boat) {
    Check(heli->currentState.eType == ET_HELICOPTER, "the helicopter is a helicopter entity");
    Check(jeep->currentState.eType == ET_VEHICLE && tank->currentState.eType == ET_VEHICLE &&
              boat->currentState.eType == ET_VEHICLE,
          "the others are vehicle entities");
    Check(DefinitionOf(jeep) == "test_jeep" && DefinitionOf(tank) == "test_tank" && DefinitionOf(heli) == "test_heli" &&
              DefinitionOf(boat) == "test_boat",
          "each names its definition's vehicle configstring: " + DefinitionOf(jeep) + " " + DefinitionOf(tank) + " " +
              DefinitionOf(heli) + " " + DefinitionOf(boat));
    uint32_t slots = 0;
    for (const ClientEntity* c : {jeep, tank, heli, boat}) slots |= 1u << (c->currentState.typeData[VEH_ES_VEHICLE] & 7);
    Check(__builtin_popcount(slots) == 4, "each holds a slot of its own");
    // The jeep starts 40 above the floor: its physics vehicle drops it onto its wheels, where it
    // stays; the tank has no physics and stands where the map put it.
    // A second of snapshots with the jeep still, below its start.
    float last = jeep->currentState.pos.trBase[2];
    int32_t lastTime = 0;
    int quiet = 0;
    q7test::RunEngineFramesUntil(
        [&]() {
          const ClientGameSnapshot* snap = cgameGlob[0].nextSnapshot;
          if (!snap || snap->serverTime == lastTime) return false;
          lastTime = snap->serverTime;
          const float z = jeep->currentState.pos.trBase[2];
          quiet = std::fabs(z - last) < 0.01f && z < 30.0f ? quiet + 1 : 0;
          last = z;
          return quiet >= 20;
        },
        q7test::kEngineStartPatienceMs);
    // Its chassis stands 15 to 35 above its origin: resting on its wheels, it is clear of the floor.
    Check(quiet >= 20 && last + 15.0f > 0.0f && last < 30.0f,
          "the jeep came to rest on its wheels, its origin at " + std::to_string(last));
    // The level script gives the resting jeep's body 40 mph upwards: it leaves the floor (the
    // stretching suspension's dampers take part of the push) and comes down again.
    if (quiet >= 20) {
      const float rest = last;
      Check(server->Send("set scr_testvehicles_hop 1"), "the server takes the command");
      float top = rest;
      const bool rose = q7test::RunEngineFramesUntil(
          [&]() {
            top = std::max(top, jeep->currentState.pos.trBase[2]);
            return top > rest + 40.0f;
          },
          q7test::kEngineStartPatienceMs);
      Check(rose, "the added velocity lifts the jeep off the floor: from " + std::to_string(rest) + " to " +
                      std::to_string(top));
      const bool down = rose && q7test::RunEngineFramesUntil(
                                    [&]() { return jeep->currentState.pos.trBase[2] < rest + 5.0f; },
                                    q7test::kEngineStartPatienceMs);
      Check(!rose || down, "and it falls back to the floor");
    }
    // The level script fires the tank's turret gun once: the tank's next fire event reaches the
    // player.
    const int32_t events = tank->currentState.eventCounter;
    Check(server->Send("set scr_testvehicles_fire 1"), "the server takes the command");
    const bool fired = q7test::RunEngineFramesUntil(
        [&]() {
          const EntityState& s = tank->currentState;
          for (int32_t n = events; n < s.eventCounter; n++) {
            if (s.events[n & BG_EVENT_RING_MASK].event == EV_SV_FIRE_WEAPON) return true;
          }
          return false;
        },
        q7test::kEngineStartPatienceMs);
    Check(fired, "the player sees the tank fire its turret gun");
    // A grenade from the tank's side (the tank faces +y) rocks its body about its length: the
    // roll the player receives leaves zero and dies away within the shake's second.
    const auto roll = [&]() {
      float r;
      std::memcpy(&r, &tank->currentState.typeData[VEH_ES_BODY_ROLL], sizeof(r));
      return r;
    };
    Check(std::fabs(roll()) < kStill, "the tank's body is level before the blast: " + std::to_string(roll()));
    Check(server->Send("set scr_testvehicles_blast 1"), "the server takes the command");
    float peak = 0.0f;
    const bool rocked = q7test::RunEngineFramesUntil(
        [&]() {
          peak = std::max(peak, std::fabs(roll()));
          return peak > 1.0f;
        },
        q7test::kEngineStartPatienceMs);
    Check(rocked, "the grenade rocks the tank's body: its roll reached " + std::to_string(peak));
    const bool settled = rocked && q7test::RunEngineFramesUntil([&]() { return std::fabs(roll()) < kStill; },
                                                                q7test::kEngineStartPatienceMs);
    Check(!rocked || settled, "and the body comes back level: " + std::to_string(roll()));
    // A rifle bullet from the same side does not: the script first fires a shot without recoil,
    // whose event tells the player the bullet has hit; the roll stays level for the half second
    // after it (a shake's whole period).
    if (settled) {
      const int32_t before = tank->currentState.eventCounter;
      Check(server->Send("set scr_testvehicles_bullet 1"), "the server takes the command");
      int32_t lastTime = 0, seenAt = 0;
      float most = 0.0f;
      q7test::RunEngineFramesUntil(
          [&]() {
            const ClientGameSnapshot* snap = cgameGlob[0].nextSnapshot;
            if (!snap || snap->serverTime == lastTime) return false;
            lastTime = snap->serverTime;
            const EntityState& s = tank->currentState;
            for (int32_t n = before; !seenAt && n < s.eventCounter; n++) {
              if (s.events[n & BG_EVENT_RING_MASK].event == EV_SV_FIRE_WEAPON) seenAt = lastTime;
            }
            if (seenAt) most = std::max(most, std::fabs(roll()));
            return seenAt && lastTime - seenAt >= 500;
          },
          q7test::kEngineStartPatienceMs);
      Check(seenAt != 0, "the player sees the mark shot");
      Check(seenAt != 0 && most < kStill, "the bullet leaves the body level: its roll reached " + std::to_string(most));
    }
    Check(tank->currentState.pos.trBase[2] == 0.0f, "the tank stands on its spawn point");
    Check(std::fabs(tank->currentState.apos.trBase[1] - 90.0f) < 0.1f,  // angles travel quantised
          "the tank keeps the map's yaw: " + std::to_string(tank->currentState.apos.trBase[0]) + " " +
              std::to_string(tank->currentState.apos.trBase[1]) + " " + std::to_string(tank->currentState.apos.trBase[2]));
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineVehicleMapRunTest, TheMapsVehiclesReachThePlayerTheJeepRestsAndHopsTheTankFiresItsGunAndAGrenadeRocksIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(VehicleMapScenario), ::testing::ExitedWithCode(0), "");
}
