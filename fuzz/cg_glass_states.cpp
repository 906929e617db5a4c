// The glass block of server messages over arbitrary bytes, read and applied to a small map's
// glass snapshot after snapshot: whatever the bits, the reader writes only its pane table, the
// applied states only move forward and stay below 4, and every pane operation stays in its map.
// The first byte picks how many panes the map has (0 to 15).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cgame/glass/cg_glass.h"
#include "cgame/glass/cg_glass_states.h"
#include "net/msg.h"
#include "support/glass_system_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const float kView[3] = {100000, 0, 0};
  const int panes = data[0] % 16;
  GlassSystemBuilder b(256, 16384);
  for (int i = 0; i < panes; i++) {
    const float origin[3] = {40.0f * static_cast<float>(i), 0, 0};
    b.AddPane(GlassSystemBuilder::Rectangle(32 * 4, 32 * 2), origin, i % 2 ? 0xffffffffu : 0u);
  }
  Glass_SetSystem(panes ? b.Build() : nullptr);
  CG_InitGlassStates(0, true);
  NetMsg msg;
  MSG_InitReadOnly(&msg, data + 1, static_cast<int>(size - 1));
  MSG_BeginReading(&msg);
  uint8_t before[CG_GLASS_MAX_PANES];
  for (int snapshot = 0; snapshot < 64 && !msg.overflowed && msg.bit < msg.cursize * 8; snapshot++) {
    for (uint32_t p = 0; p < CG_GLASS_MAX_PANES; p++) before[p] = *CG_GetGlassStateRef(p);
    CG_ParseGlassStates(0, &msg);
    CG_ApplyGlassStates(0, kView);
    for (uint32_t p = 0; p < CG_GLASS_MAX_PANES; p++) {
      const uint8_t now = *CG_GetGlassStateRef(p);
      if (now < before[p] || now > 3 || (p >= static_cast<uint32_t>(panes) && now != 0)) abort();
    }
  }
  CG_ShutdownGlassStates(0);
  return 0;
}
