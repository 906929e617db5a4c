/*
 * Turns engine changes into named UI events. Each sender picks a local client, directly or through
 * ClientOfController, and gives LUI_SendEngineEvent a callable that fills in the event's fields.
 * That callable runs only if LUI_BeginEvent succeeded, and LUI_EndEvent then closes the event.
 * Senders without fields go through SendPlain.
 */
#include "ui/lui/lui_notify.h"

extern "C" {
#include <lua.h>
}

#include "client/cl_controller.h"
#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "net/omnvar.h"
#include "server/sv_client_kick.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_input.h"

namespace {

// A controller with no local client falls back to client 0, so its event still reaches a root. The
// senders that add a "controller" field keep the number they were given: controller 3 without a
// client is delivered to client 0 with controller = 3.
int ClientOfController(int controller) {
  const int client = CL_GetLocalClientForController(controller);
  return client >= 0 ? client : 0;
}

// Every notification: the event begun on the client's root (nothing without a UI, a root or a
// handler), its fields set on the event table, the handler called and the UI lock left.
template <typename Fields>
void LUI_SendEngineEvent(int localClient, const char* name, Fields setFields) {
  // The callable must return normally, because LUI_EndEvent has to follow each successful begin.
  // It runs before this function returns, which is why the senders' lambdas may capture their
  // parameters by reference.
  lua_State* L = LUI_GetLuaState();
  if (!LUI_BeginEvent(localClient, name, L)) return;
  setFields(L);
  LUI_EndEvent(L);
}

void SendPlain(int localClient, const char* name) {
  LUI_SendEngineEvent(localClient, name, [](lua_State*) {});
}

}  // namespace

void LUI_SendCameraClientChanged(int localClient) { SendPlain(localClient, "camera_client_changed"); }
void LUI_SendPlayerStateClientChanged(int localClient) { SendPlain(localClient, "playerstate_client_changed"); }
void LUI_SendInitHud(int controller) { SendPlain(ClientOfController(controller), "init_hud"); }
void LUI_SendShowHostMigration(int localClient) { SendPlain(localClient, "show_host_migration"); }
void LUI_SendHideHostMigration(int localClient) { SendPlain(localClient, "hide_host_migration"); }
void LUI_SendIntermissionBegan(int localClient) { SendPlain(localClient, "intermission_began"); }

void LUI_SendDvarUpdateEvent(int controller, const Dvar* dvar) {
  if (!dvar) return;
  LUI_SendEngineEvent(ClientOfController(controller), "dvar_update", [&](lua_State* L) {
    LUI_SetFieldString("dvar", Dvar_HashToText(dvar), L);
    switch (dvar->type) {
      // Sent as the number 1 or 0, while a boolean omnvar goes out as a Lua boolean; script
      // handlers depend on the difference, as 0 is true in Lua.
      case DVAR_TYPE_BOOL: LUI_SetFieldInt("value", dvar->current.enabled ? 1 : 0, L); break;
      case DVAR_TYPE_INT: LUI_SetFieldInt("value", dvar->current.integer, L); break;
      case DVAR_TYPE_FLOAT: LUI_SetFieldFloat("value", dvar->current.value, L); break;
      case DVAR_TYPE_STRING: LUI_SetFieldString("value", Dvar_GetString(dvar), L); break;
      default: break;  // vectors, enumerations and colours carry no value
    }
    LUI_SetFieldInt("controller", controller, L);
  });
}

// The watch flag is tested here and not in LUI_SendDvarUpdateEvent, which sends whatever variable
// it is given. Changes are reported as controller 0's.
void LUI_WatchedDvarChanged(const Dvar* dvar) {
  // The UI is the main thread's: changes made elsewhere are not reported.
  if (dvar && (dvar->flags & DVAR_UI_WATCHED) && Sys_IsMainThread()) LUI_SendDvarUpdateEvent(0, dvar);
}

void LUI_SendOmnvarUpdate(int controller, const OmnvarDef* def, const OmnvarSlot* slot) {
  if (!def || !slot) return;
  const int client = ClientOfController(controller);
  LUI_SendEngineEvent(client, "omnvar_update", [&](lua_State* L) {
    LUI_SetFieldString("omnvar", def->name, L);
    switch (def->type) {
      case OMNVAR_TYPE_BOOL: LUI_SetFieldBool("value", slot->value != 0, L); break;
      case OMNVAR_TYPE_FLOAT: {
        float f;
        static_assert(sizeof(f) == sizeof(slot->value));
        // The slot keeps the float's bits in an integer, so they are copied and not converted:
        // 0x3F800000 becomes 1.0. The assertion stops the build if the sizes ever differ.
        __builtin_memcpy(&f, &slot->value, sizeof(f));
        LUI_SetFieldFloat("value", f, L);
        break;
      }
      case OMNVAR_TYPE_INT:
        // The value is stored as an offset from encodeBase and added as unsigned, so a negative
        // base wraps to the right result: base -10 with a stored 3 gives -7.
        LUI_SetFieldInt("value", static_cast<int>(slot->value + static_cast<uint32_t>(def->encodeBase)), L);
        break;
      case OMNVAR_TYPE_TIME:
        // The time is worked out for the local client, hence the client index kept outside the
        // lambda; the slot's raw time goes along as timeModified.
        LUI_SetFieldInt("value", static_cast<int>(Omnvar_GetClientTimeValue(def, slot, client)), L);
        LUI_SetFieldInt("timeModified", static_cast<int>(slot->time), L);
        break;
      case OMNVAR_TYPE_STRING: {
        const char* text = nullptr;
        // If the text cannot be found, the event still goes out, only without a value.
        if (Omnvar_GetStringValue(def, slot, &text) && text) LUI_SetFieldString("value", text, L);
        break;
      }
      default: break;
    }
    LUI_SetFieldInt("controller", controller, L);
  });
}

void LUI_SendObituary(int controller, int attacker, int victim, const Material* icon, bool flip) {
  // Raising for a missing icon from engine code would take the whole UI down: nothing is sent.
  if (!icon) return;
  LUI_SendEngineEvent(ClientOfController(controller), "obituary", [&](lua_State* L) {
    // An attacker of 41 is sent, while 42 or more leaves the field out, so a handler sees nil; the
    // victim is sent either way.
    if (attacker < LUI_OBITUARY_MAX_ATTACKER) LUI_SetFieldInt("attacker", attacker, L);
    LUI_SetFieldInt("victim", victim, L);
    // Light userdata is a bare address: Lua neither owns the material nor keeps it alive.
    LUI_SetFieldLightUserdata("icon", const_cast<Material*>(icon), L);
    LUI_SetFieldBool("flip", flip, L);
  });
}

void LUI_SendShowInviteEula(int controller) {
  LUI_SendEngineEvent(ClientOfController(controller), "show_invite_eula",
                      [&](lua_State* L) { LUI_SetFieldInt("controller", controller, L); });
}

void LUI_TogglePause(int controller) {
  // The variable matters only in virtual lobby mode, where pausing needs it set; outside that mode
  // it is not even read.
  if (SV_VirtualLobbyMode() && !Dvar_GetBoolByHash(LUI_DVAR_VIRTUAL_LOBBY_PAUSE)) return;
  SendPlain(ClientOfController(controller), "toggle_pause");
}

void LUI_SendToggleScoreboard(int controller, bool keyUp) {
  LUI_SendEngineEvent(ClientOfController(controller), "toggle_scoreboard", [&](lua_State* L) {
    LUI_SetFieldInt("controller", controller, L);
    LUI_SetFieldBool("keyUp", keyUp, L);
  });
}
