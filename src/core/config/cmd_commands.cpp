/*
 * Handlers for the console lines that change configuration variables, reading the arguments of the
 * main tokenizer's current level. A handler checks the argument count, returns silently when it
 * does not fit, and then hands the value on as text or, for a toggle without values, as a typed
 * value. Dvar_AddCommands registers the command words, while Dvar_Command serves lines whose first
 * word is itself a variable. The start-up restriction flag alters "seta" alone.
 */
#include "core/config/cmd_commands.h"

#include <cstdlib>
#include <cstring>

#include "core/config/cmd_buffer.h"
#include "core/text/q_string.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"

// Variables that a start-up "seta" may change even when a set created them unarchived.
static const uint32_t s_setaStartupExceptions[] = {
    0xD722A9F0, 0x064A1942, 0x9B8E6AB9, 0x226A6F8F, 0xBC3E3CAE, 0xDB9118C7,
};

struct DvarCmdGlobals {
  bool startupRestricted;
  CmdFunction setCmd;
  CmdFunction setaCmd;
  CmdFunction resetCmd;
  CmdFunction setFromDvarCmd;
  CmdFunction toggleCmd;
  CmdFunction togglepCmd;
};

static DvarCmdGlobals s_dvarCmd;

void Dvar_SetStartupRestriction(bool on) { s_dvarCmd.startupRestricted = on; }
bool Dvar_IsStartupRestricted() { return s_dvarCmd.startupRestricted; }

// The value is everything from argument 2 on, joined by blanks, so "set name a b" stores "a b"
// without needing quotes.
static void Dvar_Set_f() {
  if (Cmd_Argc() < 3) {
    return;
  }
  const char* name = Cmd_GetArg(1);
  if (!Dvar_IsValidName(name)) {
    return;
  }
  char value[CMD_ARGS_CONCAT_SIZE];
  Cmd_ArgsConcat(value, 2);
  Dvar_SetCommandByName(name, value);
}

static bool Dvar_IsSetaStartupException(uint32_t hash) {
  for (uint32_t h : s_setaStartupExceptions) {
    if (h == hash) {
      return true;
    }
  }
  return false;
}

// Outside the start-up restriction this is exactly "set", and no archive flag is added. Under it,
// an unknown name goes straight to the set, while an existing variable must first get through the
// two flag tests.
static void Dvar_SetA_f() {
  if (!s_dvarCmd.startupRestricted) {
    Dvar_Set_f();
    return;
  }
  if (Cmd_Argc() < 3) {
    return;
  }
  const char* name = Cmd_GetArg(1);
  if (const Dvar* dvar = Dvar_FindByName(name)) {
    if (!(dvar->flags & (DVAR_ARCHIVE | DVAR_EXTERNAL))) {
      return;
    }
    // An external variable not yet archived needs its hash in the exception table; one already
    // archived does not.
    if ((dvar->flags & DVAR_EXTERNAL) && !(dvar->flags & DVAR_ARCHIVE) &&
        !Dvar_IsSetaStartupException(dvar->hash)) {
      return;
    }
  }
  Dvar_Set_f();
  // Looked up again because the set above may have created the variable, or may have refused the
  // name and left none.
  if (Dvar* dvar = Dvar_FindByName(name)) {
    Dvar_AddFlags(dvar, DVAR_ARCHIVE);
  }
}

static void Dvar_Reset_f() {
  if (Cmd_Argc() != 2) {
    return;
  }
  if (Dvar* dvar = Dvar_FindByName(Cmd_GetArg(1))) {
    Dvar_SetFromReset(dvar, DVAR_SOURCE_EXTERNAL);
  }
}

static void Dvar_SetFromDvar_f() {
  if (Cmd_Argc() != 3) {
    return;
  }
  const Dvar* source = Dvar_FindByName(Cmd_GetArg(2));
  if (!source) {
    return;
  }
  char text[DVAR_MAX_STRING_CHARS + 1];
  const char* current = Dvar_ValueToString(source, source->current);
  strncpy(text, current, sizeof(text) - 1);
  text[sizeof(text) - 1] = '\0';
  Dvar_SetCommand(Dvar_HashName(Cmd_GetArg(1)), "", text);
}

static bool Dvar_ToggleNumberAllowsZeroOne(float min, float max) { return min <= 0 && max >= 1; }

bool Dvar_ToggleSimple(Dvar* dvar) {
  switch (dvar->type) {
    case DVAR_TYPE_BOOL:
      Dvar_SetBoolWithSource(dvar, !dvar->current.enabled, DVAR_SOURCE_EXTERNAL);
      return true;
    case DVAR_TYPE_FLOAT: {
      const float min = dvar->domain.value.min;
      const float max = dvar->domain.value.max;
      const float v = dvar->current.value;
      float next;
      // A range of 0 to 10 toggles between 0 and 1, so 7 goes to 0. A range of 2 to 5 holds
      // neither, so it swaps its ends: 2 goes to 5, and anything else goes to 2.
      if (Dvar_ToggleNumberAllowsZeroOne(min, max)) {
        next = v != 0.0f ? 0.0f : 1.0f;  // NaN is not 0
      } else {
        next = v == min ? max : min;
      }
      Dvar_SetFloatWithSource(dvar, next, DVAR_SOURCE_EXTERNAL);
      return true;
    }
    case DVAR_TYPE_INT: {
      const int min = dvar->domain.integer.min;
      const int max = dvar->domain.integer.max;
      const int v = dvar->current.integer;
      int next;
      if (min <= 0 && max >= 1) {
        next = v == 0 ? 1 : 0;
      } else {
        next = v == min ? max : min;
      }
      Dvar_SetIntWithSource(dvar, next, DVAR_SOURCE_EXTERNAL);
      return true;
    }
    case DVAR_TYPE_ENUM: {
      const int count = dvar->domain.enumeration.stringCount;
      // With three names, index 2 wraps to 0. An empty list is left alone, since a remainder by
      // zero is undefined.
      if (count > 0) {
        Dvar_SetIntWithSource(dvar, (dvar->current.integer + 1) % count, DVAR_SOURCE_EXTERNAL);
      }
      return true;
    }
    default:
      return false;
  }
}

// An enumeration toggled by index numbers compares and sets the names they stand for.
static const char* Dvar_ToggleValueText(const Dvar* dvar, const char* text) {
  if (dvar->type != DVAR_TYPE_ENUM || !text[0]) {
    return text;
  }
  for (const char* c = text; *c; c++) {
    if (*c < '0' || *c > '9') {
      return text;
    }
  }
  const char* name = Dvar_EnumNameFromIndexText(dvar, text);
  return name[0] ? name : text;
}

static void Dvar_Toggle_f() {
  if (Cmd_Argc() < 2) {
    return;
  }
  Dvar* dvar = Dvar_FindByName(Cmd_GetArg(1));
  if (!dvar) {
    return;
  }
  if (Cmd_Argc() == 2) {
    Dvar_ToggleSimple(dvar);
    return;
  }
  char current[DVAR_MAX_STRING_CHARS + 1];
  strncpy(current, Dvar_ValueToString(dvar, dvar->current), sizeof(current) - 1);
  current[sizeof(current) - 1] = '\0';
  const int lastValue = Cmd_Argc() - 1;
  // The last value is left out of the search because nothing follows it. With "toggle x 1 2 3", 1
  // gives 2 and 2 gives 3, while 3 or an unlisted value falls through to the first one, 1.
  for (int i = 2; i < lastValue; i++) {
    if (I_stricmp(current, Dvar_ToggleValueText(dvar, Cmd_GetArg(i))) == 0) {
      Dvar_SetCommand(dvar->hash, "", Dvar_ToggleValueText(dvar, Cmd_GetArg(i + 1)));
      return;
    }
  }
  Dvar_SetCommand(dvar->hash, "", Dvar_ToggleValueText(dvar, Cmd_GetArg(2)));
}

bool Dvar_Command() {
  Dvar* dvar = Dvar_FindByName(Cmd_GetArg(0));
  if (!dvar) {
    return false;
  }
  // The name alone changes nothing but still counts as handled.
  if (Cmd_Argc() == 1) {
    return true;
  }
  char value[CMD_ARGS_CONCAT_SIZE];
  Cmd_ArgsConcat(value, 1);
  Dvar_SetCommand(dvar->hash, "", value);
  return true;
}

void Dvar_AddCommands() {
  Cmd_AddCommand("set", Dvar_Set_f, &s_dvarCmd.setCmd);
  Cmd_AddCommand("seta", Dvar_SetA_f, &s_dvarCmd.setaCmd);
  Cmd_AddCommand("reset", Dvar_Reset_f, &s_dvarCmd.resetCmd);
  Cmd_AddCommand("setfromdvar", Dvar_SetFromDvar_f, &s_dvarCmd.setFromDvarCmd);
  // Both words share a handler yet need a record each, because a record holds the link to a single
  // next entry.
  Cmd_AddCommand("toggle", Dvar_Toggle_f, &s_dvarCmd.toggleCmd);
  Cmd_AddCommand("togglep", Dvar_Toggle_f, &s_dvarCmd.togglepCmd);
}
