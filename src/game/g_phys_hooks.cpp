// The game's answers to the physics.
#include "game/g_entity.h"
#include "game/g_glass.h"
#include "game/g_model.h"
#include "game/g_records.h"
#include "game/g_utils.h"
#include "physics/phys_hooks.h"
#include "physics/phys_vehicle.h"
#include "physics/phys_world.h"
#include "script/scr_vm.h"

// The physics keeps a body slot for every game entity.
static_assert(MAX_GENTITIES == PHYS_ENTITY_BODY_SLOTS);

namespace {

// A note is dropped while the script system is inactive or when its entity number is outside 0 to
// MAX_GENTITIES - 1. Otherwise its arguments are pushed in index order, ready for the notify.
void G_PhysVehicleNote(const PhysVehicleNote* note) {
  if (!Scr_IsSystemActive() || note->entity < 0 || note->entity >= MAX_GENTITIES) return;
  for (int i = 0; i < note->argCount; i++) {
    // Vectors are held per argument, while text and otherEntity hold one value for the whole note.
    switch (note->kinds[i]) {
      case PHYS_NOTE_VECTOR: Scr_AddVector(note->vectors[i]); break;
      case PHYS_NOTE_STRING: Scr_AddString(note->text); break;
      case PHYS_NOTE_ENTITY: Scr_PushEntity(G_GetEntityByNumber(note->otherEntity)); break;
      case PHYS_NOTE_UNDEFINED: Scr_AddUndefined(); break;
    }
  }
  G_NotifyEntityByName(G_GetEntityByNumber(note->entity), note->name, static_cast<uint32_t>(note->argCount));
}

}  // namespace

// The initialisers are positional, so their order must follow the fields of PhysGameHooks.
const PhysGameHooks g_physGame = {G_GlassIsSolid, G_ModelNameForIndex, G_PhysVehicleNote, G_RandomFloat,
                                  G_RandomFloatSigned};
