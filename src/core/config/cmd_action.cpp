#include "core/config/cmd_action.h"

#include <cstdlib>

#include "core/config/cmd_tokenizer.h"
#include "core/memory/mem_file.h"
#include "core/platform/com_error.h"
#include "core/text/q_string.h"
#include "game/script/gsc_notify.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"

// Key bindings store indices into this table, so its order is fixed.
static const char* const s_cmdActionNames[CMD_ACTION_COUNT] = {
    "", "+attack", "-attack", "+melee", "-melee", "+frag", "-frag", "+smoke", "-smoke",
    "+breath_sprint", "-breath_sprint", "+usereload", "-usereload", "+leanleft", "-leanleft",
    "+leanright", "-leanright", "+speed_throw", "-speed_throw", "+actionslot 1",
    "-actionslot 1", "+actionslot 2", "-actionslot 2", "+actionslot 3", "-actionslot 3",
    "+actionslot 4", "-actionslot 4", "+actionslot 5", "-actionslot 5", "+actionslot 6",
    "-actionslot 6", "+actionslot 7", "-actionslot 7", "+actionslot 8", "-actionslot 8",
    "+stance", "-stance", "+gostand", "-gostand", "+melee_zoom", "-melee_zoom", "+changezoom",
    "-changezoom", "+ads_akimbo_accessible", "-ads_akimbo_accessible",
    "+attack_akimbo_accessible", "-attack_akimbo_accessible", "+melee_breath", "-melee_breath",
    "+sprint_zoom", "-sprint_zoom", "+forward", "-forward", "+back", "-back", "+moveleft",
    "-moveleft", "+moveright", "-moveright", "+movedown", "-movedown", "+left", "-left",
    "+right", "-right", "+lookup", "-lookup", "+lookdown", "-lookdown", "+strafe", "-strafe",
    "+holdbreath", "-holdbreath", "+activate", "-activate", "+reload", "-reload", "+prone",
    "-prone", "+mlook", "-mlook", "+toggleads_throw", "-toggleads_throw", "+sprint", "-sprint",
    "+scores", "-scores", "+talk", "-talk", "+togglecrouch", "-togglecrouch", "weapnext",
    "-weapnext", "togglemenu", "pause", "chatmodepublic", "chatmodeteam", "weapprev",
    "centerview", "toggleprone", "goprone", "gocrouch", "toggleads", "leaveads", "vote yes",
    "vote no", "screenshotJpeg", "togglescores", "skip", "weapmelee",
};

struct CmdActionNotify {
  int localClient;  // -1: any
  uint16_t action;
  uint32_t notifyString;
};

struct CmdActionGlobals {
  CmdActionNotify notifies[CMD_MAX_ACTION_NOTIFIES];
  int count;
};

static CmdActionGlobals s_cmdAction;

int Cmd_FindActionCommand(const char* name) {
  for (int i = 1; i < CMD_ACTION_COUNT; i++) {
    if (I_stricmp(name, s_cmdActionNames[i]) == 0) {
      return i;
    }
  }
  return 0;
}

const char* Cmd_GetActionName(int index) {
  if (index < 0 || index >= CMD_ACTION_COUNT) {
    return "";
  }
  return s_cmdActionNames[index];
}

static int Cmd_FindActionNotify(int localClient, int action, uint32_t notifyString) {
  for (int i = 0; i < s_cmdAction.count; i++) {
    const CmdActionNotify& n = s_cmdAction.notifies[i];
    if (n.localClient == localClient && n.action == action && n.notifyString == notifyString) {
      return i;
    }
  }
  return -1;
}

void Cmd_AddActionNotify(int localClient, const char* actionName, uint32_t notifyString) {
  const int action = Cmd_FindActionCommand(actionName);
  if (action == 0) {
    return;
  }
  if (Cmd_FindActionNotify(localClient, action, notifyString) >= 0) {
    SL_RemoveRefToString(notifyString);
    return;
  }
  if (s_cmdAction.count == CMD_MAX_ACTION_NOTIFIES) {
    Scr_Error();
    return;
  }
  s_cmdAction.notifies[s_cmdAction.count++] = {localClient, static_cast<uint16_t>(action),
                                               notifyString};
}

void Cmd_RemoveActionNotify(int localClient, const char* actionName, uint32_t notifyString) {
  const int action = Cmd_FindActionCommand(actionName);
  const int index = action ? Cmd_FindActionNotify(localClient, action, notifyString) : -1;
  if (index < 0) {
    return;
  }
  SL_RemoveRefToString(s_cmdAction.notifies[index].notifyString);
  for (int i = index + 1; i < s_cmdAction.count; i++) {
    s_cmdAction.notifies[i - 1] = s_cmdAction.notifies[i];
  }
  s_cmdAction.count--;
}

void Cmd_ClearActionNotifies() {
  for (int i = 0; i < s_cmdAction.count; i++) {
    SL_RemoveRefToString(s_cmdAction.notifies[i].notifyString);
  }
  s_cmdAction.count = 0;
}

int Cmd_ActionNotifyCount() { return s_cmdAction.count; }

static void Cmd_NotifyActionNumber(int localClient, int action) {
  for (int i = 0; i < s_cmdAction.count; i++) {
    const CmdActionNotify& n = s_cmdAction.notifies[i];
    if ((n.localClient == -1 || n.localClient == localClient) && n.action == action) {
      Scr_PlayerCommandNotify(localClient, n.notifyString);
    }
  }
}

void Cmd_NotifyAction(int localClient, const char* actionName) {
  Cmd_NotifyActionNumber(localClient, Cmd_FindActionCommand(actionName));
}

void Cmd_NotifyActionIndex(int localClient) {
  Cmd_NotifyActionNumber(localClient, atoi(Cmd_ServerArg(1)));
}

static void Cmd_WriteU32(MemFile* file, uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                        static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  MemFile_WriteData(file, 4, b);
}

static uint32_t Cmd_ReadU32(MemFile* file) {
  uint8_t b[4];
  MemFile_ReadData(file, 4, b);
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

void Cmd_SaveActionNotifies(MemFile* file) {
  Cmd_WriteU32(file, static_cast<uint32_t>(s_cmdAction.count));
  for (int i = 0; i < s_cmdAction.count; i++) {
    const CmdActionNotify& n = s_cmdAction.notifies[i];
    Cmd_WriteU32(file, static_cast<uint32_t>(n.localClient));
    const uint8_t action[2] = {static_cast<uint8_t>(n.action),
                               static_cast<uint8_t>(n.action >> 8)};
    MemFile_WriteData(file, 2, action);
    MemFile_WriteCString(file, SL_ConvertToString(n.notifyString));
  }
}

// The count is set last, so an error while reading leaves no half-read entry counted.
void Cmd_LoadActionNotifies(MemFile* file) {
  s_cmdAction.count = 0;
  const uint32_t count = Cmd_ReadU32(file);
  if (count > CMD_MAX_ACTION_NOTIFIES) {
    Com_Error(ERR_DROP, "Cmd_LoadActionNotifies: %u action notifies (limit %i)", count,
              CMD_MAX_ACTION_NOTIFIES);
    return;
  }
  int loaded = 0;
  for (uint32_t i = 0; i < count; i++) {
    const int localClient = static_cast<int>(Cmd_ReadU32(file));
    uint8_t action[2];
    MemFile_ReadData(file, 2, action);
    const uint16_t actionIndex = static_cast<uint16_t>(action[0] | (action[1] << 8));
    const char* name = MemFile_ReadCString(file);
    if (actionIndex == 0 || actionIndex >= CMD_ACTION_COUNT || !name) {
      continue;
    }
    s_cmdAction.notifies[loaded++] = {localClient, actionIndex, SL_GetString(name, 0)};
  }
  s_cmdAction.count = loaded;
}
