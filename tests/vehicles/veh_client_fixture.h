#pragma once
// The client game's side of a vehicle test: the test process, the database's first zone, the
// model instances, the client settings, empty client entities and two snapshots 50 ms apart at
// client time 1050. The local client's globals are given back as they were.
#include <gtest/gtest.h>

#include <cstring>

#include "anim/dobj.h"
#include "anim/xanim.h"
#include "bgame/bg_entity_types.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_test_process.h"
#include "core/config/dvar.h"
#include "database/db_test_support.h"
#include "support/anim_test_assets.h"
#include "vehicles/veh_client.h"
#include "vehicles/veh_record.h"

class VehClientFixture : public DatabaseTest {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    DatabaseTest::SetUp();
    BeginZone(1, "code_post_gfx_mp", 0x4);
    Com_InitDObjs();
    XAnim_Init();
    DObj_InitDefaultDuplicates();
    if (!Dvar_FindByHash(VEH_DVAR_CLIENT_DETAIL_DISTANCE)) VEH_RegisterClientSettings();
    std::memset(static_cast<void*>(g_cgEntities[0]), 0, sizeof(g_cgEntities[0]));
    cg = CG_GetLocalClientGlobals(0);
    kept = *cg;
    cg->snapshots[0].serverTime = 1000;
    cg->snapshots[1].serverTime = 1050;
    cg->currentSnapshot = &cg->snapshots[0];
    cg->nextSnapshot = &cg->snapshots[1];
    cg->time = 1050;
  }
  void TearDown() override {
    *cg = kept;
    DatabaseTest::TearDown();
  }
  // A vehicle entity of the next snapshot with a model of that spec, in the slot of definition 1.
  static ClientEntity* VehicleEntity(const TestModelSpec& spec, int entityNum, int slot) {
    DObjModelEntry entry;
    std::memset(static_cast<void*>(&entry), 0, sizeof(entry));
    entry.model = TestBuildModel(spec);
    Com_ClientDObjCreate(&entry, 1, nullptr, entityNum);
    ClientEntity* cent = CG_GetClientEntity(0, entityNum);
    cent->currentState.number = entityNum;
    cent->currentState.eType = ET_VEHICLE;
    cent->flags = CG_ENTITY_IN_NEXT_SNAPSHOT;
    cent->currentState.typeData[VEH_ES_VEHICLE] = static_cast<uint32_t>(1 * 8 + slot);
    return cent;
  }
  ClientGameGlobals* cg = nullptr;
  ClientGameGlobals kept;
};
