#pragma once
// A zone of model sources built by zonetool in a test's folder and read by the engine's loader
// into a zone record, as a loaded zone's assets are found.

#include <cstdint>
#include <string>
#include <vector>

#include "core/memory/vmem.h"
#include "core/platform/com_error.h"
#include "database/db_test_support.h"
#include "database/db_zone_files.h"
#include "database/zone/zone_container_writer.h"

namespace q7test {

// Builds the folder's "zone.txt" unsigned and stored, and reads it into the zone record, whose
// bytes file keeps; empty when it loaded, else what the tool or the loader said.
inline std::string BuildAndReadZone(const zonefiles::ZoneFolder& folder, ZoneRecord* zone, std::vector<uint8_t>* file) {
  std::string out;
  if (folder.Run("build " + (folder.dir / "zone.txt").string() + " -o " + (folder.dir / "zone.ff").string() +
                     " --compression stored",
                 &out) != 0) {
    return "zonetool: " + out;
  }
  *file = zonetest::ReadFileBytes((folder.dir / "zone.ff").string());
  zone->data = file->data();
  zone->dataSize = file->size();
  std::string refused;
  VMem_BeginScope(zone->name, 0);
  {
    ComErrorJumpPoint jumpPoint;
    try {
      DB_ReadZoneFile(&zone->memory, zone, zone->signature, false);
    } catch (const ComErrorJump&) {
      Com_ResetErrorState();
      refused = std::string("zone refused: ") + Com_GetErrorText();
    }
  }
  VMem_EndScope(zone->name, 0);
  return refused;
}

}  // namespace q7test
