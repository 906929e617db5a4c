// The vehicle effect records: eight for the vehicles in view, the least recently used one
// given up, and the rotating barrels' angle and decaying speed.
#include "cgame/entities/cg_vehicle_effects.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "cgame/cg_dvars.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_test_process.h"
#include "core/config/dvar.h"

namespace {

class VehicleEffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    CG_RegisterDvars();
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    CG_ClearVehicleEffectRecords();
  }
};

TEST_F(VehicleEffectTest, ANinthVehicleTakesTheLeastRecentlyUsedRecord) {
  for (int e = 100; e < 108; e++) {
    CG_GetVehicleEffectRecord(0, e)->barrelSpinSpeed = 50.0f;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  CG_GetVehicleEffectRecord(0, 100);  // the oldest is used again: 101 is now the oldest
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  CgVehicleEffectRecord* ninth = CG_GetVehicleEffectRecord(0, 200);
  EXPECT_EQ(ninth->entityNum, 200);
  EXPECT_EQ(ninth->barrelSpinSpeed, 0.0f) << "the record starts over";
  for (int e : {100, 102, 107}) EXPECT_EQ(CG_GetVehicleEffectRecord(0, e)->barrelSpinSpeed, 50.0f) << e;
  // 101 lost its record: asking for it again takes another one, fresh.
  EXPECT_EQ(CG_GetVehicleEffectRecord(0, 101)->barrelSpinSpeed, 0.0f);
}

TEST_F(VehicleEffectTest, TheBarrelWrapsOncePerCallAndItsSpeedNeverGoesNegative) {
  Dvar_SetFloat(const_cast<Dvar*>(g_cgDvars.barrelSpinMaxSpeed), 1000.0f);
  Dvar_SetFloat(const_cast<Dvar*>(g_cgDvars.barrelSpinDecay), 100.0f);
  cgameGlob[0].time = 1000;
  CG_GetBarrelSpinAngle(0, 5);
  CG_AddBarrelSpin(0, 5, 700.0f);
  CG_AddBarrelSpin(0, 5, 700.0f);
  EXPECT_FLOAT_EQ(CG_GetVehicleEffectRecord(0, 5)->barrelSpinSpeed, 1000.0f) << "held at the maximum";
  cgameGlob[0].time += 500;  // 500 degrees: past 360 once
  EXPECT_FLOAT_EQ(CG_GetBarrelSpinAngle(0, 5), 140.0f);
  EXPECT_FLOAT_EQ(CG_GetVehicleEffectRecord(0, 5)->barrelSpinSpeed, 950.0f);
  cgameGlob[0].time += 2000;  // 1900 degrees after a pause: still only one wrap
  EXPECT_FLOAT_EQ(CG_GetBarrelSpinAngle(0, 5), 140.0f + 1900.0f - 360.0f);
  cgameGlob[0].time += 20000;
  CG_GetBarrelSpinAngle(0, 5);
  EXPECT_EQ(CG_GetVehicleEffectRecord(0, 5)->barrelSpinSpeed, 0.0f);
}

}  // namespace
