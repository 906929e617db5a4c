// The names of the keys bound to a command, as the menus and the HUD prompts show them: the
// gamepad's bindings for a player on the gamepad, and a command's stand-ins where it has no key
// of its own (a key bound to a combined command also does the command's work).

#include "ui/menus/ui_bindings.h"

#include <cstring>

#include "client/cl_controller.h"
#include "client/cl_keys.h"
#include "core/config/localize.h"
#include "core/text/q_string.h"

namespace {

struct AlternateCommands {
  const char* command;
  const char* alternates[3];
};

constexpr AlternateCommands kAlternates[] = {
    {"+attack", {"+attack_akimbo_accessible"}},
    {"+speed_throw", {"+ads_akimbo_accessible"}},
    {"+melee", {"+melee_breath", "+melee_zoom"}},
    {"+sprint", {"+breath_sprint", "+sprint_zoom"}},
    {"+holdbreath", {"+melee_breath", "+breath_sprint"}},
    {"+changezoom", {"+melee_zoom", "+sprint_zoom"}},
    {"+ads", {"+speed_throw", "+toggleads_throw", "+ads_akimbo_accessible"}},
};

int FindKeyNames(int localClient, bool gamepad, const char* command, char names[2][CL_KEY_DISPLAY_NAME_SIZE]) {
  return gamepad ? CL_GetGamepadKeyBindingNames(localClient, command, names)
                 : CL_GetAnyKeyBindingNames(localClient, command, names);
}

}  // namespace

int Binding_GetAlternateKeys(int localClient, const char* command, char names[2][CL_KEY_DISPLAY_NAME_SIZE]) {
  const bool gamepad = CL_IsGamepadEnabled(localClient);
  for (const AlternateCommands& a : kAlternates) {
    if (strcmp(a.command, command) != 0) continue;
    for (const char* alternate : a.alternates) {
      if (!alternate) break;
      const int count = FindKeyNames(localClient, gamepad, alternate, names);
      if (count) return count;
    }
    break;
  }
  return 0;
}

int Binding_GetKeyText(int localClient, const char* command, char* out, int size, int single) {
  if (!out || size <= 0) return 0;
  out[0] = '\0';
  if (!command) return 0;
  const bool gamepad = CL_IsGamepadEnabled(localClient);
  // On the gamepad one button both uses and reloads.
  if (gamepad && (!strcmp(command, "+activate") || !strcmp(command, "+reload"))) command = "+usereload";
  char names[2][CL_KEY_DISPLAY_NAME_SIZE];
  int count = FindKeyNames(localClient, gamepad, command, names);
  if (!count) count = Binding_GetAlternateKeys(localClient, command, names);
  if (single && count > 1) count = 1;
  if (count == 0) {
    I_strncpy(out, Loc_TranslateWithCopy("KEY_UNBOUND"), size);
  } else if (count == 1) {
    I_strncpy(out, Loc_TranslateWithCopy(names[0]), size);
  } else {
    char first[CL_KEY_DISPLAY_NAME_SIZE], joint[CL_KEY_DISPLAY_NAME_SIZE];
    I_strncpy(first, Loc_TranslateWithCopy(names[0]), sizeof(first));
    I_strncpy(joint, Loc_TranslateWithCopy("KEY_OR"), sizeof(joint));
    I_snprintf(out, size, "%s %s %s", first, joint, Loc_TranslateWithCopy(names[1]));
  }
  return count;
}

bool UI_GetKeyBindingText(int localClient, const char* command, char* out, int size) {
  return Binding_GetKeyText(localClient, command, out, size, 0) != 0;
}

void UI_GetKeyBindingTextAlt(int localClient, const char* command, char* out, int size) {
  Binding_GetKeyText(localClient, command, out, size, 1);
}
