#include "cgame/glass/cg_glass_states.h"

#include <cstring>

#include "bgame/anim/bg_player_anim.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/entities/cg_sound_helpers.h"
#include "cgame/glass/cg_glass.h"
#include "cgame/view/cg_view_helpers.h"
#include "core/math/math_normal.h"
#include "net/msg.h"
#include "physics/ragdoll.h"

namespace {

constexpr int kWorldSoundEntity = 2046;
constexpr float kShatterStep = 8.126985f;
constexpr float kMeleeStartBack = 10.0f;

struct CgGlassStates {
  CgGlassPending pending[CG_MAX_LOCAL_CLIENTS][CG_GLASS_MAX_PANES];
  uint8_t applied[CG_GLASS_MAX_PANES];
  bool active;
  bool soundsAllowed;
  int soundsThisSnapshot;
};
CgGlassStates s_cgGlass;

CgGlassPending* Pending(int localClient) {
  return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS ? s_cgGlass.pending[localClient] : nullptr;
}

// One pane's record; a record read past the message's end leaves the pane as it was.
[[gnu::always_inline]] inline void CG_ReadGlassRecord(NetMsg* msg, CgGlassPending* pending, int pane) {
  CgGlassPending record{};
  record.state = static_cast<uint8_t>(MSG_ReadBits(msg, 2));
  record.direction = CG_GLASS_NO_IMPACT;
  if (record.state == 2 && MSG_ReadBits(msg, 1)) {
    record.direction = static_cast<uint8_t>(MSG_ReadBits(msg, 8));
    record.x = static_cast<uint8_t>(MSG_ReadBits(msg, 6));
    record.y = static_cast<uint8_t>(MSG_ReadBits(msg, 6));
  }
  if (msg->overflowed) return;
  pending[pane] = record;
}

void PlayGlassSound(int localClient, const void* alias, const float* at) {
  if (!alias || !s_cgGlass.soundsAllowed || s_cgGlass.soundsThisSnapshot >= CG_GLASS_SOUNDS_PER_SNAPSHOT) return;
  s_cgGlass.soundsThisSnapshot++;
  CG_PlaySoundAtPosition(localClient, kWorldSoundEntity, at, static_cast<SndAliasList*>(const_cast<void*>(alias)),
                         1.0f, 1.0f);
}

// Step 2's shatter: at the impact point with the impact sound, or at the origin without one.
// A direction past the fixed normals names none of them: the pane shatters as without impact.
void ShatterPane(int localClient, uint32_t pane, const CgGlassPending& pending, const float* origin,
                 const GlassFrameRequest* request) {
  float point[3] = {origin[0], origin[1], origin[2]};
  float direction[3] = {0, 0, 0};
  const void* sound = Glass_GetPaneShatterEffect(pane);
  if (pending.direction < MATH_BYTE_DIR_COUNT) {
    float axis[3][3];
    Glass_GetPaneAxis(pane, axis);
    for (int i = 0; i < 3; i++) {
      point[i] += (pending.x - 31.5f) * kShatterStep * axis[0][i] + (pending.y - 31.5f) * kShatterStep * axis[1][i];
    }
    Math_ByteToDir(pending.direction, direction);
    sound = Glass_GetPaneImpactEffect(pane);
  }
  Ragdoll_WakeNear(origin, Glass_GetPaneRadius(pane));
  PlayGlassSound(localClient, sound, origin);
  Glass_ShatterPane(pane, point, direction, request);
}

}  // namespace

namespace {

// Both forms in one loop: the delta list names each pane and ends with 1536, the full form
// numbers its panes from 0 up to its count.
void ReadGlassBlock(NetMsg* msg, CgGlassPending* pending) {
  if (msg->overflowed || !MSG_ReadBits(msg, 1)) return;
  const bool delta = MSG_ReadBits(msg, 1) != 0;
  int end = CG_GLASS_LIST_END;
  if (!delta) {
    end = static_cast<int>(MSG_ReadBits(msg, 11));
    // A count past the pane table cannot come from a server: the message is refused as read past its end.
    if (end > CG_GLASS_MAX_PANES) {
      msg->overflowed = 1;
      return;
    }
  }
  if (!delta) {
    for (int pane = 0; pane < end && !msg->overflowed; pane++) CG_ReadGlassRecord(msg, pending, pane);
    return;
  }
  for (;;) {
    const int pane = static_cast<int>(MSG_ReadBits(msg, 11));
    if (msg->overflowed || pane >= end) return;
    CG_ReadGlassRecord(msg, pending, pane);
  }
}

}  // namespace

void CG_ParseGlassStates(int localClient, NetMsg* msg) {
  static CgGlassPending s_scratch[CG_GLASS_MAX_PANES];
  CgGlassPending* pending = Pending(localClient);
  // A local client without a table still reads the block, so the rest of the message lines up.
  if (!pending) pending = s_scratch;
  // Read through a copy: the table's byte stores would otherwise make the reader reload the
  // message's fields after every record.
  NetMsg local = *msg;
  ReadGlassBlock(&local, pending);
  *msg = local;
}

const CgGlassPending* CG_GetPendingGlassState(int localClient, int pane) {
  const CgGlassPending* pending = Pending(localClient);
  return pending && pane >= 0 && pane < CG_GLASS_MAX_PANES ? &pending[pane] : nullptr;
}

void CG_InitGlassStates(int localClient, bool clearPending) {
  s_cgGlass.active = true;
  memset(s_cgGlass.applied, 0, sizeof(s_cgGlass.applied));
  s_cgGlass.soundsAllowed = false;
  s_cgGlass.soundsThisSnapshot = 0;
  if (clearPending) {
    if (CgGlassPending* pending = Pending(localClient)) memset(pending, 0, sizeof(s_cgGlass.pending[0]));
  }
  // The glass's client reset: every pane whole again.
  Glass_Init();
}

void CG_ShutdownGlassStates(int) {
  Glass_Shutdown();
  s_cgGlass.active = false;
}

void CG_ApplyGlassStates(int localClient, const float* viewOrigin) {
  if (localClient != 0 || !s_cgGlass.active) return;
  CgGlassPending* pending = s_cgGlass.pending[0];
  // Panes the map does not have are ignored, whatever the server sent.
  const uint32_t panes = Glass_GetPaneCount() < static_cast<uint32_t>(CG_GLASS_MAX_PANES)
                             ? Glass_GetPaneCount()
                             : static_cast<uint32_t>(CG_GLASS_MAX_PANES);
  GlassFrameRequest request = {0, 0.0f, viewOrigin};
  for (uint32_t p = 0; p < panes; p++) {
    if (pending[p].state == 2 && pending[p].state > s_cgGlass.applied[p]) {
      request.paneCount++;
      request.area += Glass_GetPaneArea(p);
    }
  }
  s_cgGlass.soundsThisSnapshot = 0;
  for (uint32_t p = 0; p < panes; p++) {
    const CgGlassPending state = pending[p];
    if (state.state <= s_cgGlass.applied[p]) continue;
    float origin[3] = {};
    Glass_GetPaneOrigin(p, origin);
    if (state.state == 3) {
      Glass_RemovePane(p);
    } else {
      if (s_cgGlass.applied[p] == 0) {
        Glass_MarkPaneCracked(p);
        if (state.state == 1) PlayGlassSound(localClient, Glass_GetPaneDamageEffect(p), origin);
      }
      if (state.state >= 2) ShatterPane(localClient, p, state, origin, &request);
    }
    s_cgGlass.applied[p] = state.state;
  }
  memset(pending, 0, sizeof(s_cgGlass.pending[0]));
  s_cgGlass.soundsAllowed = true;
}

bool CG_IsGlassSolid(uint32_t pane) { return pane >= CG_GLASS_MAX_PANES || s_cgGlass.applied[pane] < 2; }

const uint8_t* CG_GetGlassStateRef(uint32_t pane) {
  return pane < CG_GLASS_MAX_PANES ? &s_cgGlass.applied[pane] : nullptr;
}

void CG_MeleeGlassBreak(int localClient, const ClientEntity* cent) {
  const EntityState& es = cent->currentState;
  if (!es.weapon) return;
  float position[3];
  float forward[3];
  if (!CG_GetEntityViewDirections(localClient, es.number, forward, nullptr, nullptr)) return;
  CG_GetEntityViewPosition(localClient, es.number, position);
  const ClientInfo* ci = es.clientNum >= 0 ? BG_GetClientInfo(es.clientNum) : nullptr;
  const float reach = BG_GetWeaponMeleeRange(ci ? ci->perks : nullptr, es.weapon, es.weaponFlag != 0);
  float start[3];
  float end[3];
  for (int i = 0; i < 3; i++) {
    start[i] = position[i] - forward[i] * kMeleeStartBack;
    end[i] = start[i] + forward[i] * reach;
  }
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  if (GlassSystem* system = Glass_GetSystem()) {
    Glass_TraceShards(system, start, end, cg ? cg->scene.viewOrigin : position);
  }
}
