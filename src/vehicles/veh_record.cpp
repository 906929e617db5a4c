/*
 * Holds the tables the vehicle code shares, the lookups into them and the registration of the
 * vehicle settings. A record finds its definition through defIndex, while its slot number follows
 * from its position in g_vehicles. The settings are described by one constant table, and
 * VEH_RegisterSettings turns row i into g_vehicleSettings[i]. Those pointers are null until it has
 * run, so it must come before any read of a setting.
 */
#include "vehicles/veh_record.h"

#include <cfloat>
#include <iterator>

#include "core/config/dvar.h"

// Static storage starts zeroed, so every ent is null and every slot begins free.
Vehicle g_vehicles[VEH_MAX_VEHICLES];
const VehicleDef* g_vehicleDefs[VEH_MAX_DEFS];
GraphFloat g_vehicleSpeedGraphs[VEH_MAX_DEFS];
GraphFloat g_vehicleSteerGraphs[VEH_MAX_STEERING_GRAPHS];
int32_t g_vehicleSteerGraphCount;
VehicleGround g_vehicleGround;
VehiclePrevState g_vehiclePrevState;

const VehicleDef* VEH_GetDefByIndex(int defIndex) { return g_vehicleDefs[defIndex]; }

Vehicle* VEH_GetVehicleSlot(int slot) { return &g_vehicles[slot]; }

// Pointer subtraction counts records, not bytes: a record 4112 bytes into the array is 4112 / 2056
// = slot 2. The pointer must point into g_vehicles, as a copy of a record has no slot.
int VEH_SlotOf(const Vehicle* vehicle) { return static_cast<int>(vehicle - g_vehicles); }

const VehicleDef* VEH_GetDef(const Vehicle* vehicle) { return g_vehicleDefs[vehicle->defIndex]; }

namespace {

enum VehSettingKind : uint8_t { VS_FLOAT, VS_BOOL, VS_INT, VS_ENUM };

// The default and the limits are floats for every kind and are converted at registration, so an
// integer setting should stay within 16777216, up to which a float holds every whole number.
struct VehSetting {
  uint32_t hash;
  VehSettingKind kind;
  float value;
  float min;
  float max;
  uint32_t flags;
};

// In registration order; 0xA54F228E comes twice, and the second registration finds the first.
const VehSetting s_vehSettings[] = {
    {0xD51B0E7B, VS_ENUM, 1, 0, 0, 0x4},
    {0xB9B739A4, VS_FLOAT, 1.0f, 0, FLT_MAX, 0x84},
    {0xC7B98AF4, VS_FLOAT, 150.0f, 0.01f, FLT_MAX, 0xC4},
    {0xE569F996, VS_FLOAT, 65.0f, 0.01f, FLT_MAX, 0xC4},
    {0x3FFA6373, VS_FLOAT, 45.0f, 0.01f, FLT_MAX, 0xC4},
    {0x508C42E1, VS_FLOAT, 30.0f, 0.01f, FLT_MAX, 0xC4},
    {0xA54F228E, VS_FLOAT, 120.0f, 0.01f, FLT_MAX, 0xC4},
    {0x0D539BA4, VS_FLOAT, 90.0f, 0.01f, FLT_MAX, 0xC4},
    {0x3050F5ED, VS_FLOAT, 35.0f, 0.01f, FLT_MAX, 0xC4},
    {0x4BEE2BEE, VS_FLOAT, 35.0f, 0.01f, FLT_MAX, 0xC4},
    {0x8CB88EE4, VS_FLOAT, 1.0f, 0.01f, FLT_MAX, 0xC4},
    {0x12E5E9B1, VS_FLOAT, 400.0f, 0.01f, FLT_MAX, 0x84},
    {0x4C9D2AE3, VS_FLOAT, 0.3f, 0.01f, 1.0f, 0xC4},
    {0x50F0808A, VS_FLOAT, 0.3f, 0.01f, 1.0f, 0x84},
    {0x39DA1BEC, VS_BOOL, 1, 0, 0, 0x84},
    {0xF5565134, VS_FLOAT, 0.0f, -180.0f, 180.0f, 0xC4},
    {0x5DA70024, VS_BOOL, 0, 0, 0, 0xC4},
    {0xD33A3EBB, VS_FLOAT, 0.5f, 0, FLT_MAX, 0xC4},
    {0xCA35DB85, VS_FLOAT, 1.0f, 0, FLT_MAX, 0xC4},
    {0x1001E98B, VS_FLOAT, 1.5f, 0, FLT_MAX, 0xC4},
    {0x7D16D59A, VS_BOOL, 0, 0, 0, 0xC4},
    {0xC437D024, VS_FLOAT, 5.0f, 0, FLT_MAX, 0xC4},
    {0x0CAD153D, VS_FLOAT, 1.2f, 0.01f, FLT_MAX, 0xC4},
    {0xCD36BFE6, VS_FLOAT, 2.0f, 0.01f, FLT_MAX, 0xC4},
    {0x632DE4DD, VS_FLOAT, 2.0f, 0, FLT_MAX, 0xC4},
    {0xAD139213, VS_FLOAT, 1.0f, 0, FLT_MAX, 0xC4},
    {0x43047A5F, VS_FLOAT, 0.0f, 0, FLT_MAX, 0xC4},
    {0x4965AE95, VS_FLOAT, 0.0f, 0, FLT_MAX, 0xC4},
    {0x30B11E61, VS_FLOAT, 1.0f, 0, FLT_MAX, 0xC4},
    {0x3C29619F, VS_FLOAT, 0.3f, 0.0001f, FLT_MAX, 0xC4},
    {0x6EE79667, VS_BOOL, 1, 0, 0, 0xC4},
    {0xF5482B62, VS_FLOAT, 0.4f, 0.0001f, FLT_MAX, 0xC4},
    {0x329433EE, VS_FLOAT, 50.0f, 0.0001f, FLT_MAX, 0xC4},
    {0x2D41CD96, VS_BOOL, 0, 0, 0, 0xC4},
    {0xA54F228E, VS_FLOAT, 120.0f, 0.01f, FLT_MAX, 0x84},
    {0xDE9014FA, VS_FLOAT, 0.3f, 0, 1.0f, 0xC4},
    {0xB86E79DD, VS_FLOAT, 6.0f, 0, 100.0f, 0xC4},
    {0x793EF02E, VS_FLOAT, 6.0f, 0, 100.0f, 0xC4},
    {0xC890385A, VS_INT, 1, 0, 2, 0xC4},
};

// The closing null ends the list, as Dvar_RegisterEnum is given no count.
const char* const s_viewModes[] = {"first_person", "third_person", "both", nullptr};

}  // namespace

Dvar* g_vehicleSettings[VEH_SETTING_COUNT];
// Ties the table to the array: a row added without raising VEH_SETTING_COUNT does not compile, so
// the loop below stays inside both.
static_assert(std::size(s_vehSettings) == VEH_SETTING_COUNT);

void VEH_RegisterSettings() {
  for (int i = 0; i < VEH_SETTING_COUNT; i++) {
    const VehSetting& s = s_vehSettings[i];
    Dvar*& d = g_vehicleSettings[i];
    switch (s.kind) {
      case VS_FLOAT: d = Dvar_RegisterFloat(s.hash, "", s.value, s.min, s.max, s.flags); break;
      // Any value but 0 means true; the row's limits are not used.
      case VS_BOOL: d = Dvar_RegisterBool(s.hash, "", s.value != 0.0f, s.flags); break;
      case VS_INT:
        // The last row, with 1, 0 and 2, becomes an integer that starts at 1 and ranges from 0 to
        // 2.
        d = Dvar_RegisterInt(s.hash, "", static_cast<int>(s.value), static_cast<int>(s.min), static_cast<int>(s.max),
                             s.flags);
        break;
      // The value is an index into s_viewModes, so the first row's 1 selects "third_person". All
      // enum rows share this list; one with other names would need a list of its own.
      case VS_ENUM: d = Dvar_RegisterEnum(s.hash, "", s_viewModes, static_cast<int>(s.value), s.flags); break;
    }
  }
}
