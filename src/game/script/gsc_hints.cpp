// Cursor hints, hint strings, forced hints and use radii as scripts set them on entities; the
// use search of every client frame reads what these leave (bit 7 of the cursor hint belongs
// to the use code and survives every write here).
#include "game/script/gsc_hints.h"

#include <cstring>
#include <strings.h>

#include "bgame/bg_entity_types.h"
#include "collision/sv_world.h"
#include "game/g_configstring.h"
#include "game/g_init.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/g_use.h"
#include "game/script/gsc_builtins.h"
#include "game/script/gsc_message.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"

namespace {

constexpr int GSC_HINT_TEXT_SIZE = 1024;
// Bit in the spawnFlags of a vehicle; GScr_MakeUsable sets it and GScr_MakeUnusable takes it away
// again.
constexpr uint32_t GSC_VEHICLE_USABLE_FLAG = 0x1;
constexpr uint32_t GSC_USE_TOUCH_FLAG2 = 0x2;

bool GScr_IsUseTrigger(const GameEntity* ent) {
  return ent->classname == scr_const.trigger_use || ent->classname == scr_const.trigger_use_touch;
}

// Replaces the low seven bits and keeps bit 7: 0x83 set to type 1 becomes 0x80 | 0x01 = 0x81.
void GScr_SetHintType(GameEntity* ent, uint8_t type) {
  ent->use.hintType = static_cast<uint8_t>((ent->use.hintType & ~G_HINT_TYPE_MASK) | (type & G_HINT_TYPE_MASK));
}

// The hint-string slot of the arguments' text: 0 for an empty text.
int GScr_HintStringArgs() {
  char text[GSC_HINT_TEXT_SIZE];
  // The arguments from 0 to the last one form a single text: with three arguments the range is 0
  // to 2.
  Scr_ConstructMessageString(0, static_cast<int>(Scr_GetNumParam()) - 1, "Hint String", text, sizeof(text), false,
                             false);
  return text[0] ? G_HintStringIndex(text) : 0;
}

// True just for an argument that is present, of the plain string type and without text; presence
// and type are tested before the string is read.
bool GScr_IsEmptyPlainString(uint32_t index) {
  if (Scr_GetNumParam() <= index || Scr_GetType(index) != VAR_STRING) return false;
  const char* text = Scr_GetString(index);
  return text && !text[0];
}

}  // namespace

void GScr_SetCursorHint(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  if (ent->s.eType == ET_MISSILE || ent->s.eType == ET_PLAYER || ent->s.eType == ET_AGENT) {
    Scr_Error();
    return;
  }
  const char* name = Scr_GetString(0);
  // strcasecmp needs a real string, so a null name becomes an empty one, which matches no hint and
  // ends in the script error.
  if (!name) name = "";
  // On an entity that is no use trigger this name falls through to the list below, which lacks it,
  // and so ends in the script error.
  if (GScr_IsUseTrigger(ent) && strcasecmp(name, "HINT_INHERIT") == 0) {
    GScr_SetHintType(ent, G_HINT_INHERIT);
    return;
  }
  static const char* const kHints[] = {"HINT_NOICON", "HINT_ACTIVATE", "HINT_HEALTH", "HINT_FRIENDLY"};
  for (int i = 0; i < 4; i++) {
    if (strcasecmp(name, kHints[i]) == 0) {
      // The stored type is the place in the list plus one, which keeps 0 for no hint: HINT_HEALTH
      // at place 2 gives 3.
      GScr_SetHintType(ent, static_cast<uint8_t>(i + 1));
      return;
    }
  }
  Scr_Error();
}

void GScr_SetHintString(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  if (!GScr_IsUseTrigger(ent) && ent->s.eType != ET_TURRET && ent->s.eType != ET_SCRIPTMOVER) {
    Scr_Error();
    return;
  }
  // A plain empty string clears the hint type as well. Other arguments that merely build an empty
  // text reach the last line, where the slot becomes 0 and the type stays.
  if (GScr_IsEmptyPlainString(0)) {
    GScr_SetHintType(ent, 0);
    ent->use.hintString = 0;
    return;
  }
  ent->use.hintString = static_cast<uint8_t>(GScr_HintStringArgs());
}

void GScr_SetForcedHintString(uint32_t entref, uint32_t) {
  const GameEntity* player = Scr_GetPlayerSelf(entref);
  if (!player) return;
  // Slot 0 stands for an empty text and leaves a forced hint as it was; GScr_ClearForcedHintString
  // is the way to drop one.
  if (const int slot = GScr_HintStringArgs()) G_SetForcedHint(player->s.number, 1, static_cast<uint32_t>(slot));
}

void GScr_ClearForcedHintString(uint32_t entref, uint32_t) {
  if (const GameEntity* player = Scr_GetPlayerSelf(entref)) G_SetForcedHint(player->s.number, 0, 0);
}

void GScr_MakeUsable(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  if (ent->client || ent->agent) {
    Scr_Error();
    return;
  }
  if (ent->vehicle) ent->spawnFlags |= GSC_VEHICLE_USABLE_FLAG;
  ent->contents |= G_CONTENTS_USABLE;
  // A type that a script set earlier is kept; only an entity without one gets the default.
  if (!(ent->use.hintType & G_HINT_TYPE_MASK)) GScr_SetHintType(ent, G_HINT_NOICON);
  // Linking comes last, so that the entity is linked with its new contents.
  SV_LinkEntity(ent);
}

// Takes back the flag and the contents bit but leaves hint type and string, so a later
// GScr_MakeUsable offers the same hint again.
void GScr_MakeUnusable(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  if (ent->vehicle) ent->spawnFlags &= ~GSC_VEHICLE_USABLE_FLAG;
  ent->contents &= ~G_CONTENTS_USABLE;
  SV_LinkEntity(ent);
}

void GScr_SetUseRadius(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  // A full table takes nothing, not even a new radius for an entity already listed.
  if (G_GetScriptedUseCount() == G_MAX_SCRIPTED_USE_ENTITIES) return;
  const float radius = Scr_GetFloat(0);
  const uint32_t count = Scr_GetNumParam();
  GameEntity* user = nullptr;
  // The object type is asked for only once the argument is known to be a pointer. With an entity
  // here argument 2 is not read and the team stays 0.
  if (count > 1 && Scr_GetType(1) == VAR_POINTER && Scr_GetObjectType(1) == VAR_ENTITY) user = Scr_GetEntityArg(1);
  uint32_t team = 0;
  if (!user && count > 2) team = Scr_GetConstString(2);
  G_AddScriptedUseEntity(ent, user, team, radius);
  if (!(ent->use.hintType & G_HINT_TYPE_MASK)) GScr_SetHintType(ent, G_HINT_NOICON);
}

void GScr_ClearUseRadius(uint32_t entref, uint32_t) {
  if (GameEntity* ent = Scr_GetEntitySelf(entref)) G_RemoveScriptedUseEntity(ent);
}

void GScr_UseTriggerRequireLookAt(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  if (!GScr_IsUseTrigger(ent)) {
    Scr_Error();
    return;
  }
  ent->use.mustFace = 1;
}

void GScr_SetUseTouchTriggerFlag2(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  // Needs exactly one argument and the touch kind of use trigger; a plain trigger_use is refused
  // too.
  if (Scr_GetNumParam() != 1 || ent->classname != scr_const.trigger_use_touch) {
    Scr_Error();
    return;
  }
  if (Scr_GetInt(0)) {
    ent->spawnFlags |= GSC_USE_TOUCH_FLAG2;
  } else {
    ent->spawnFlags &= ~GSC_USE_TOUCH_FLAG2;
  }
}
