/*
 * Prepares a client that can draw weapon HUD parts without a running game, and turns what was
 * drawn into strings a test can compare. SetUp clears the shared client state; a test then adds
 * weapons with AddGun, puts them in the player's list with Give, sets Ps().weapon itself and calls
 * an owner draw. Drawn walks the command list and writes a line per command. PicLine and
 * ColorBytes build expected values in the same format, so they and Drawn must change together. The
 * list keeps growing from draw to draw until ClearDrawn empties it.
 */
#pragma once
// A local player holding weapons built in code, a 640 x 480 screen mapped one to one, and the
// 2-D commands the weapon panel writes read back as one text line each.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_hud.h"
#include "bgame/weapons/bg_weapon_test_support.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_media.h"
#include "cgame/cg_server_handlers.h"
#include "cgame/cg_test_process.h"
#include "cgame/hud/cg_hud_sets.h"
#include "cgame/hud/cg_hud_state.h"
#include "cgame/hud/cg_weapon_panel.h"
#include "client/cl_scrn.h"
#include "core/config/dvar.h"
#include "render/backend/r_cmd_list.h"
#include "render/frontend/r_colors.h"

namespace q7test {

class WeaponPanelTest : public WeaponTableTest {
 protected:
  void SetUp() override {
    CgTestProcess();
    WeaponTableTest::SetUp();
    CG_RegisterHudSetDvars();
    CG_RegisterOwnerDrawSettings();
    R_InitCommandLists();
    ScreenMapping_Set(CL_GetActiveScreenMapping(0), 0, 0, 640, 480, 640, 480);
    // Wipes the time and the predicted player state that Ps() hands out, so the time has to be set
    // after it.
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    *CG_GetActiveFrameState(0) = CgActiveFrameState{};
    *CG_ClientGameState(0) = CgClientGameState{};
    CG_SetFollowedPlayerWeapon(0, 0);
    CG_ResetServerHandlerState(0);  // the HUD shows from the client game's start
    cgameGlob[0].time = 5000;
  }
  void TearDown() override {
    R_ShutdownCommandLists();
    WeaponTableTest::TearDown();
  }

  PlayerState& Ps() { return cgameGlob[0].localPredictedState; }

  // A weapon with a clip and stock of its own name and an ammo counter style.
  WeaponValue AddGun(const char* name, int clip, uint32_t style, bool needsAmmo = true) {
    WeaponBuilder b(name);
    b.Ammo(name, name);
    b.Int(offsetof(WeaponDef, clipSize), clip);
    b.Int(offsetof(WeaponDef, maxAmmo), 999);
    // For a clip of 30 this puts the mark at 6 rounds: tests use 5 as a low clip and 20 as one
    // that is not.
    b.Float(WEAPON_KEY_LOW_AMMO_FRACTION, 0.2f);
    b.Int(WEAPON_KEY_AMMO_COUNTER_STYLE, static_cast<int32_t>(style));
    b.Byte(WEAPON_KEY_NEEDS_AMMO, needsAmmo ? 1 : 0);
    b.Byte(WEAPON_KEY_ACTION_SLOT_SHOW_AMMO, 1);
    return Add(b);
  }

  // Puts the weapon in list slot `slot` with its clip (both hands) and stock.
  void Give(int slot, WeaponValue w, int clip, int stock, int leftClip = 0) {
    // The weapon, its clip record and its stock record share one index, and the keys tie both
    // records to the weapon's clip and ammo types. clip[0] is the right hand, clip[1] the left.
    // The current weapon is left as it was.
    PlayerState& ps = Ps();
    ps.weapons[slot] = w;
    ps.clipRecords[slot].key = BG_GetWeaponClipType(w, false);
    ps.clipRecords[slot].clip[0] = clip;
    ps.clipRecords[slot].clip[1] = leftClip;
    ps.ammoRecords[slot].key = BG_GetWeaponAmmoType(w, false);
    ps.ammoRecords[slot].count = stock;
  }

  // Three decimals hide float noise: 6.6666665 reads "6.667" in drawn and expected lines alike.
  static std::string Number(float v) {
    char text[32];
    snprintf(text, sizeof(text), "%.3f", v);
    return text;
  }
  static std::string Bytes(const uint8_t* c) {
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + "," + std::to_string(c[3]);
  }
  static std::string ColorBytes(const float* color) {
    uint8_t b[4];
    R_ConvertColorToBytes(color, b);
    return Bytes(b);
  }
  static std::string PicLine(float x, float y, float w, float h, const float* color) {
    return "pic " + Number(x) + " " + Number(y) + " " + Number(w) + " " + Number(h) + " " + ColorBytes(color);
  }

  // The pictures and texts of the current command list.
  static std::vector<std::string> Drawn() {
    std::vector<std::string> out;
    const GfxCmdList* list = R_GetCurrentCommandList();
    for (uint64_t at = 0; at + sizeof(GfxCmdHeader) <= list->used;) {
      GfxCmdHeader header;
      memcpy(&header, list->base + at, sizeof(header));
      // An id of 0 ends the walk. So does a size too small for a header, since a size of 0 would
      // repeat the same command forever.
      if (header.size < sizeof(header) || header.id == 0) break;
      if (header.id == RC_DRAW_PIC || header.id == RC_DRAW_PIC_ALT) {
        GfxCmdDrawPic p;
        memcpy(&p, list->base + at, sizeof(p));
        out.push_back(std::string(header.id == RC_DRAW_PIC ? "pic " : "turned ") + Number(p.x) + " " + Number(p.y) +
                      " " + Number(p.w) + " " + Number(p.h) + " " + Bytes(p.color));
      } else if (header.id == RC_DRAW_TEXT) {
        GfxCmdDrawText t;
        // A text command may be shorter than the struct, so the copy stops at the command's own
        // size. The text itself is read from the list, because it may also run past the struct.
        memcpy(&t, list->base + at, sizeof(t) < header.size ? sizeof(t) : header.size);
        const char* text = reinterpret_cast<const char*>(list->base + at + offsetof(GfxCmdDrawText, text));
        out.push_back("text " + std::string(text) + " " + Bytes(t.color));
      } else {
        // Other commands still leave a line, so a test that expects an empty list notices them
        // too.
        out.push_back("command " + std::to_string(header.id));
      }
      at += header.size;
    }
    return out;
  }
  static void ClearDrawn() {
    R_ShutdownCommandLists();
    R_InitCommandLists();
  }

  static CgOwnerDrawItem Item(float x, float y, float w, float h, const float* color) {
    CgOwnerDrawItem item{};
    item.x = x;
    item.y = y;
    item.w = w;
    item.h = h;
    item.textScale = 0.5f;
    for (int i = 0; i < 4; i++) item.color[i] = color[i];
    return item;
  }
};

}  // namespace q7test
