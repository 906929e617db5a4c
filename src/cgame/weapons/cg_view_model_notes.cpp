// What the notes of the first-person weapon's animations start: sounds at the player, effects
// on the hand's bones (a '#' note stops the effect instead), rumbles and hidden or shown parts.

#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "anim/dobj_skel.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_hide_parts.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/entities/cg_rumble.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/weapons/cg_view_model.h"
#include "cgame/weapons/cg_weapon_events.h"
#include "fx/fx_spawn.h"
#include "script/scr_stringlist.h"
#include "sound/snd_alias.h"

namespace {

// A table of the definition at a byte offset: a pointer to count entries, null when not set.
template <typename T>
const T* DefTable(const WeaponDef* def, int offset) {
  if (!def) return nullptr;
  const T* table = nullptr;
  memcpy(&table, reinterpret_cast<const uint8_t*>(def) + offset, sizeof(table));
  return table;
}

// Calls each(i) for every entry of the list, up to the first empty one, whose note is notetrack.
template <typename Fn>
void ForEachMatch(const uint32_t* notes, int count, uint32_t notetrack, Fn each) {
  if (!notes || !notetrack) return;
  for (int i = 0; i < count && notes[i]; i++) {
    if (notes[i] == notetrack) each(i);
  }
}

}  // namespace

void CG_ViewModelNotetrackEffects(int localClientNum, int hand, uint32_t notetrack, const uint32_t* notetracks,
                                  const EffectDef* const* effects, const uint32_t* tags) {
  if (!effects || !tags || hand < 0 || hand >= CG_VIEWMODEL_HANDS) return;
  const int entityNum = CG_VIEWMODEL_ENTITY + hand;
  DObj* dobj = Com_GetClientDObj(entityNum);
  if (!dobj) return;
  const char* name = SL_ConvertToString(notetrack);
  const bool stop = name && name[0] == '#';
  ForEachMatch(notetracks, CG_NOTE_LIST_ENTRIES, notetrack, [&](int i) {
    uint8_t bone = DOBJ_NO_START_BONE;
    if (!effects[i] || !tags[i] || !DObj_GetBoneIndex(dobj, tags[i], &bone)) return;
    if (stop) {
      FX_StopEffectOnTag(localClientNum, effects[i], entityNum, bone);
    } else {
      CG_PlayBoneEffect(localClientNum, effects[i], entityNum, bone, true);
    }
  });
}

void CG_ViewModelNotetrackParts(int localClientNum, int hand, uint32_t notetrack, const CgNotetrackParts& lists) {
  const CgViewModelInfo* vm = CG_GetViewModelInfo(localClientNum);
  if (!vm || !lists.hidden || !lists.bones || hand < 0 || hand >= CG_VIEWMODEL_HANDS) return;
  DObj* dobj = vm->hands[hand].dobj;
  if (!dobj) return;
  ForEachMatch(lists.notes, CG_NOTE_LIST_ENTRIES, notetrack, [&](int i) {
    if (lists.bones[i]) BG_SetTagHidden(dobj, lists.bones[i], 0, lists.hidden[i] != 0);
  });
}

void CG_ViewModelNotetrackRumbles(int localClientNum, uint32_t notetrack, const CgNotetrackRumbles& lists) {
  if (!lists.rumbles) return;
  ForEachMatch(lists.notes, CG_NOTE_LIST_ENTRIES, notetrack, [&](int i) {
    if (lists.rumbles[i]) CG_PlayRegisteredRumbleOnPlayer(localClientNum, SL_ConvertToString(lists.rumbles[i]));
  });
}

// Custom-weapon kits carry no sound map of their own: the definition's holds for them too.
void CG_WeaponNotetrackSounds(int localClientNum, uint32_t notetrack, WeaponValue weapon, bool altMode) {
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  const WeaponDef* def = BG_GetWeaponDefForMode(weapon, altMode);
  const uint32_t* aliases = DefTable<uint32_t>(def, CG_FIELD_NOTE_SOUND_ALIASES);
  if (!ps || !aliases) return;
  ForEachMatch(DefTable<uint32_t>(def, CG_FIELD_NOTE_SOUND_NOTES), CG_NOTE_SOUND_ENTRIES, notetrack, [&](int i) {
    const char* alias = aliases[i] ? SL_ConvertToString(aliases[i]) : nullptr;
    if (SndAliasList* list = alias ? SND_FindLoadedAliasList(alias) : nullptr) {
      CG_PlaySoundAliasAt(localClientNum, ps->clientNum, ps->origin, list);
    }
  });
}

void CG_ViewModelNotetrack(int localClientNum, int hand, const char* note, WeaponValue weapon, bool altMode) {
  // A name no script string holds is no listed note.
  const uint32_t notetrack = note ? SL_FindString(note) : 0;
  if (!notetrack) return;
  const WeaponDef* def = BG_GetWeaponDefForMode(weapon, altMode);
  if (!def) return;
  CG_ViewModelNotetrackRumbles(localClientNum, notetrack,
                               {DefTable<uint32_t>(def, CG_FIELD_NOTE_RUMBLE_NOTES),
                                DefTable<uint32_t>(def, CG_FIELD_NOTE_RUMBLES)});
  CG_WeaponNotetrackSounds(localClientNum, notetrack, weapon, altMode);
  CG_ViewModelNotetrackEffects(localClientNum, hand, notetrack, DefTable<uint32_t>(def, CG_FIELD_NOTE_EFFECT_NOTES),
                               DefTable<const EffectDef*>(def, CG_FIELD_NOTE_EFFECTS),
                               DefTable<uint32_t>(def, CG_FIELD_NOTE_EFFECT_TAGS));
  CG_ViewModelNotetrackParts(localClientNum, hand, notetrack,
                             {DefTable<uint32_t>(def, CG_FIELD_NOTE_PART_NOTES),
                              DefTable<uint8_t>(def, CG_FIELD_NOTE_PART_HIDDEN),
                              DefTable<uint32_t>(def, CG_FIELD_NOTE_PART_BONES)});
}
