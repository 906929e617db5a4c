/*
 * Each frame CG_UpdateBreathHold turns the predicted hold-breath flag and the frame's length into
 * sounds and a strength that CG_GetBreathHold hands out. The water queries turn the view's depth
 * and the player's stance into a level. One static record holds the breath state and the
 * default-vision flag for the whole client game, not per local client. The remaining functions
 * clear, test or convert data they are given or look up.
 */
#include "cgame/cg_client_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bgame/bg_state.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_queries.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/entities/cg_sound.h"
#include "cgame/hud/cg_overhead_names.h"
#include "cgame/view/cg_view_services.h"
#include "core/math/math_interp.h"
#include "render/frontend/r_client_view.h"
#include "sound/snd_alias.h"
#include "sound/snd_cgame_services.h"

namespace {

constexpr uint32_t CG_WEAPON_FLAG_HOLDING_BREATH = 0x4;
constexpr int32_t CG_EFLAG_CROUCHED = 0x4;
constexpr int32_t CG_EFLAG_PRONE = 0x8;
constexpr uint32_t CG_PERK_BIT31 = 0x80000000u;

struct ClientHelperGlobals {
  CgBreathHold breath;
  bool defaultVisionShown;
};

ClientHelperGlobals s_helpers = {{0, -1, 0, 0.0f}, false};

// The length of what played, 0 when nothing did.
int32_t PlayLocal(int localClient, const char* alias) {
  // A missing alias or a sound that fails to start gives length 0, so the breath-in phase then
  // ends after one frame.
  SndAliasList* list = SND_FindAliasList(alias);
  if (!list || CG_PlayLocalSound(localClient, list) < 0) return 0;
  return SND_GetAliasListLengthMs(list);
}

float ToSrgb(float c) { return c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f; }

}  // namespace

void CG_UpdateBreathHold(int localClient) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  if (!cgs || !cg) return;
  CgBreathHold& b = s_helpers.breath;
  const int32_t frame = cg->frameTime;
  // Counts down before the flag is tested, so the cooldown also runs out between holds.
  if (b.cooldownLeft > 0) b.cooldownLeft -= frame;
  const int32_t cooldownMs = static_cast<int32_t>(CG_BREATH_COOLDOWN_S * 1000.0f);
  if (cgs->localPredictedState.weapFlags & CG_WEAPON_FLAG_HOLDING_BREATH) {
    b.strength = Math_LerpTowardsClamped(1.0f, b.strength, CG_BREATH_STRENGTH_RATE, static_cast<float>(frame) * 0.001f);
    if (b.holdTimer < 0) {
      b.holdTimer = 0;
      // A new hold within the cooldown skips the breath-in: with length 0 and the timer already at
      // one frame, the next frame goes on to the heartbeat.
      if (b.cooldownLeft > 0) {
        b.breathInLength = 0;
        b.holdTimer = frame;
        return;
      }
      b.breathInLength = PlayLocal(localClient, "weap_sniper_breathin");
      b.cooldownLeft = cooldownMs;
    }
    if (b.holdTimer <= b.breathInLength) {
      b.holdTimer += frame;
      return;
    }
    PlayLocal(localClient, "weap_sniper_heartbeat");
    b.holdTimer += frame;
    return;
  }
  // A negative timer means no hold was running, so the release sounds play once per hold.
  if (b.holdTimer < 0) return;
  b.holdTimer += frame;
  // The release frame counts too: 4490 ms held plus a 16 ms frame is 4506, a gasp. A shorter hold
  // breathes out only once the cooldown is over, so a quick tap ends silently.
  if (b.holdTimer > CG_BREATH_GASP_MS) {
    PlayLocal(localClient, "weap_sniper_breathgasp");
  } else if (b.cooldownLeft <= 0) {
    PlayLocal(localClient, "weap_sniper_breathout");
    b.cooldownLeft = cooldownMs;
  }
  b.holdTimer = -1;
  b.breathInLength = 0;
  b.strength = 0.0f;
}

const CgBreathHold* CG_GetBreathHold() { return &s_helpers.breath; }

void CG_ResetHeartbeatState() { s_helpers.breath = {0, -1, 0, 0.0f}; }

int CG_GetWaterDepthLevel(int localClient) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  float d = 0.0f;
  if (!CG_GetViewWaterDepth(localClient, &d)) return 0;
  return CG_WaterDepthLevelAt(cgs && cgs->currentSnapshot ? cgs->currentSnapshot->ps.eFlags : 0, d);
}

int CG_GetViewWaterLevel(int localClient) { return CG_GetWaterDepthLevel(localClient); }

// Prone is tested first and wins over crouched. At d = -20 a standing player gets 2 (-25 reached),
// a crouched one 1 (-38 reached) and a prone one 0.
int CG_WaterDepthLevelAt(int32_t entityFlags, float d) {
  static const float kThresholds[3][3] = {{-12.0f, -25.0f, -55.0f}, {-9.0f, -19.0f, -38.0f}, {-2.5f, -5.0f, -10.0f}};
  int row = 0;
  if (entityFlags & CG_EFLAG_PRONE) {
    row = 2;
  } else if (entityFlags & CG_EFLAG_CROUCHED) {
    row = 1;
  }
  const float* t = kThresholds[row];
  if (d >= 0.0f) return 4;
  if (d >= t[0]) return 3;
  if (d >= t[1]) return 2;
  if (d >= t[2]) return 1;
  return 0;
}

void CG_ClearCenterPrint(int localClient) {
  if (CgCenterPrint* cp = CG_GetCenterPrint(localClient)) cp->startTime = 0;
}

void CG_ClearNameFadeRecords() {
  for (int lc = 0; lc < CG_MAX_LOCAL_CLIENTS; lc++) {
    for (int c = 0; c < CG_NAME_CLIENTS; c++) *CG_GetNameRecord(lc, c) = {};
  }
}

void CG_ClearDefaultVisionFlag() { s_helpers.defaultVisionShown = false; }

void CG_SetDefaultVisionFlag() { s_helpers.defaultVisionShown = true; }

bool CG_IsDefaultVisionShown(int) { return s_helpers.defaultVisionShown && !R_IsVisionOverrideOn(); }

bool CG_HasPerkBit31(const PlayerState* ps) { return (ps->perks[1] & CG_PERK_BIT31) != 0; }

// With an inverse light scale of 1, (4, 2, 1) becomes about (1, 0.74, 0.54) with intensity log2(4)
// + 2.84 = 4.84. The small addend keeps the logarithm finite for black.
float CG_SplitHdrColor(float* colour, float* intensity) {
  const float m = std::max(colour[0], std::max(colour[1], colour[2]));
  const float value = std::log2(m * R_GetInverseWorldLightScale() + 0.000061f) + 2.84f;
  // A nearly black colour is left unscaled and unencoded, with intensity 1, which avoids dividing
  // by zero.
  if (m > 0.001f) {
    for (int i = 0; i < 3; i++) colour[i] = ToSrgb(colour[i] / m);
    *intensity = value;
  } else {
    *intensity = 1.0f;
  }
  return *intensity;
}

int CG_ResetTextRecord(CgTextRecord* record) {
  record->length = 0;
  record->capacity = CG_TEXT_RECORD_SIZE;
  memset(record->text, 0, sizeof(record->text));
  return 0;
}

bool CG_CopyShortText(const char* text, char* buffer) {
  // The scan stops at 256 characters, so an unterminated text is refused. A 255-character text
  // writes 256 bytes, which the buffer must hold.
  const size_t n = strnlen(text, CG_SHORT_TEXT_SIZE);
  if (n >= static_cast<size_t>(CG_SHORT_TEXT_SIZE)) return false;
  memcpy(buffer, text, n + 1);
  return true;
}
