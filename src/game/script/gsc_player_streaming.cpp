// What scripts ask the server's asset streaming to prepare for a player: the weapons (by name,
// in arrays) and the costume filters (structs of team, weapon and environment) it is about to
// see, read from any mix of arguments.
#include "game/script/gsc_player_streaming.h"

#include <cstring>

#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_names.h"
#include "game/g_entity.h"
#include "game/g_records.h"
#include "game/g_utils.h"
#include "game/g_weapon_name.h"
#include "game/script/gsc_builtins.h"
#include "game/script/gsc_helpers.h"
#include "playerdata/costume_models.h"
#include "script/scr_stringlist.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"
#include "server/sv_snapshot.h"
#include "server/sv_stream.h"

namespace {

// Turns script arguments into a list of weapons and a list of costume filters and hands them to
// the SV_Stream calls. The request methods share one path: resolve the calling player to a client
// number, read the arguments into a StreamRequest on the stack, then push a bool made from the
// server's answer. Scr_ReadStreamRequestArgs walks the arguments and passes arrays on to
// GScr_ReadStreamArray; both append from the counts they are given. A false result from either
// means a script error was raised, and the callers then return without pushing a value.
constexpr int GSC_STREAM_COLLECT = 126;
constexpr int GSC_STREAM_FILTERS = 4;
constexpr int GSC_STREAMED_NAMES = 6;
constexpr int GSC_STREAM_NAME_SIZE = 128;
constexpr int GSC_ARCHIVE_LIMIT_MS = 60000;
constexpr uint32_t GSC_FIELD_TEAM = 1191;
constexpr uint32_t GSC_FIELD_WEAPON = 1299;
constexpr uint32_t GSC_FIELD_ENVIRONMENT = 13112;

bool GScr_SameFilter(const CostumeFilter& a, const CostumeFilter& b) {
  return a.team == b.team && a.weaponClass == b.weaponClass && a.environment == b.environment;
}

// A full list drops the filter silently, so a fifth distinct filter in a list of
// GSC_STREAM_FILTERS is lost without a script error. A duplicate leaves the count unchanged too.
void GScr_AddFilter(const CostumeFilter& filter, CostumeFilter* filters, int* count, int capacity) {
  if (*count >= capacity) return;
  for (int i = 0; i < *count; i++) {
    if (GScr_SameFilter(filters[i], filter)) return;
  }
  filters[(*count)++] = filter;
}

// A struct or array child's string value as text; null for any other value.
const char* GScr_ChildText(uint32_t parent, uint32_t child) {
  if (Scr_GetChildType(parent, child) != VAR_STRING) return nullptr;
  return SL_ConvertToString(Scr_GetChildValue(parent, child).stringValue);
}

// The entries of an array argument, weapons and filters collected, then added last first.
bool GScr_ReadStreamArray(uint32_t array, WeaponValue* weapons, int* weaponCount, int weaponCapacity,
                          CostumeFilter* filters, int* filterCount, int filterCapacity) {
  // Entries are gathered locally first because they are added in reverse afterwards. It also means
  // that an entry error leaves the caller's lists without anything from this array.
  WeaponValue collectedWeapons[GSC_STREAM_COLLECT];
  CostumeFilter collectedFilters[GSC_STREAM_COLLECT];
  int nw = 0;
  int nf = 0;
  const uint32_t size = Scr_GetArraySize(array);
  for (uint32_t child = Scr_GetFirstChild(array); child; child = Scr_GetNextSibling(array, child)) {
    const uint32_t type = Scr_GetChildType(array, child);
    if (type == VAR_POINTER) {
      const uint32_t object = Scr_GetChildValue(array, child).pointerValue;
      // Nested arrays and other non-struct objects are skipped without an error. Pointer entries
      // never reach the key check below, so a filter may sit under any key.
      if (Scr_GetObjectTypeById(object) != VAR_OBJECT) continue;
      CostumeFilter filter;
      Scr_ReadCostumeFilter(object, &filter);
      if (nf < GSC_STREAM_COLLECT) collectedFilters[nf++] = filter;
      continue;
    }
    const ScriptValue key = Scr_GetKeyValueOfName(Scr_GetChildName(array, child));
    const char* name = GScr_ChildText(array, child);
    // A weapon name needs an integer key from 0 to size - 1. In an array of three entries, the key
    // 5 is an error. The sign is tested before the cast, which would turn a negative key into a
    // huge unsigned one.
    if (key.type != VAR_INTEGER || !name || key.u.intValue < 0 || static_cast<uint32_t>(key.u.intValue) >= size) {
      Scr_Error();
      return false;
    }
    if (nw < GSC_STREAM_COLLECT) collectedWeapons[nw++] = G_GetWeaponForName(name);
  }
  // Running backwards gives the last collected entries first claim on the remaining room.
  for (int i = nw - 1; i >= 0 && *weaponCount < weaponCapacity; i--) {
    SV_StreamAddWeapon(weapons, weaponCount, weaponCapacity, collectedWeapons[i]);
  }
  // With three different filters collected and room for two, the third and then the second are
  // added and the first is left out.
  for (int i = nf - 1; i >= 0 && *filterCount < filterCapacity; i--) {
    GScr_AddFilter(collectedFilters[i], filters, filterCount, filterCapacity);
  }
  return true;
}

int GScr_StreamSelfClientNum(uint32_t entref) { return Scr_GetPlayerSelfClientNum(entref); }

// The array is made first because each string pushed is then appended to it. A count of zero
// therefore gives the script an empty array.
void GScr_PushWeaponNames(const WeaponValue* list, int count) {
  Scr_MakeArray();
  for (int i = 0; i < count; i++) {
    char name[GSC_STREAM_NAME_SIZE];
    BG_GetWeaponName(list[i], name, sizeof(name));
    Scr_AddString(name);
    Scr_AppendToArray();
  }
}

// The counts say how much of each fixed array is filled; entries at or past them carry no meaning.
struct StreamRequest {
  WeaponValue weapons[SV_STREAM_WEAPON_CAPACITY];
  int weaponCount;
  CostumeFilter filters[GSC_STREAM_FILTERS];
  int filterCount;
};

// Every argument read; false after the script error.
bool GScr_ReadStreamRequest(StreamRequest* r) {
  // The reader appends from the current counts instead of starting at zero, so they must be
  // cleared first.
  r->weaponCount = 0;
  r->filterCount = 0;
  return Scr_ReadStreamRequestArgs(0, &r->weaponCount, r->weapons, SV_STREAM_WEAPON_CAPACITY, &r->filterCount,
                                   r->filters, GSC_STREAM_FILTERS);
}

}  // namespace

// Fields that are not strings, or whose name is not one of the three constants, are skipped and
// keep their default.
void Scr_ReadCostumeFilter(uint32_t object, CostumeFilter* out) {
  Customization_InitFilter(out);
  for (uint32_t child = Scr_GetFirstChild(object); child; child = Scr_GetNextSibling(object, child)) {
    if (Scr_GetChildType(object, child) != VAR_STRING) continue;
    const uint32_t field = Scr_GetChildName(object, child);
    const uint32_t value = Scr_GetChildValue(object, child).stringValue;
    if (field == GSC_FIELD_TEAM) {
      out->team = static_cast<uint32_t>(G_TeamFromString(value));
    } else if (field == GSC_FIELD_WEAPON) {
      // Only the weapon's class is kept, so filters naming two weapons of one class compare equal
      // in GScr_SameFilter if team and environment agree.
      out->weaponClass = BG_GetWeaponClass(G_GetWeaponForName(SL_ConvertToString(value)), false);
    } else if (field == GSC_FIELD_ENVIRONMENT) {
      out->environment = Customization_FindEnvironmentIndex(SL_ConvertToString(value));
    }
  }
}

// Arguments before `first` are passed over, which lets a method keep leading arguments of its own.
// Types other than strings and pointers are ignored without an error. On failure, entries from
// earlier arguments stay in the lists.
bool Scr_ReadStreamRequestArgs(uint32_t first, int* weaponCount, WeaponValue* weapons, int weaponCapacity,
                               int* filterCount, CostumeFilter* filters, int filterCapacity) {
  const uint32_t count = Scr_GetNumParam();
  for (uint32_t i = first; i < count; i++) {
    const uint32_t type = Scr_GetType(i);
    if (type == VAR_POINTER) {
      const uint32_t object = Scr_GetObject(i);
      const uint32_t objectType = Scr_GetObjectTypeById(object);
      if (objectType == VAR_ARRAY) {
        if (!GScr_ReadStreamArray(object, weapons, weaponCount, weaponCapacity, filters, filterCount,
                                  filterCapacity)) {
          return false;
        }
      } else if (objectType == VAR_OBJECT) {
        CostumeFilter filter;
        Scr_ReadCostumeFilter(object, &filter);
        GScr_AddFilter(filter, filters, filterCount, filterCapacity);
      }
    } else if (type == VAR_STRING) {
      SV_StreamAddWeapon(weapons, weaponCount, weaponCapacity, G_GetWeaponForName(Scr_GetString(i)));
    }
  }
  return true;
}

void GScr_GetStreamedWeapons(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  const uint32_t count = Scr_GetNumParam();
  if (count == 0) {
    Scr_Error();
    return;
  }
  int ms = Scr_SecondsToMsTruncated(Scr_GetFloat(0));
  // A request for 90 seconds becomes 90000 ms and is cut to 60000.
  if (ms > GSC_ARCHIVE_LIMIT_MS) ms = GSC_ARCHIVE_LIMIT_MS;
  PlayerState archived;
  const PlayerState* ps = &ent->client->ps;
  // A time of zero or less, or a failed lookup, leaves `ps` on the live state.
  if (ms > 0 && SV_GetArchivedClientState(ent->s.number, &ms, &archived, nullptr, nullptr, nullptr, nullptr)) {
    ps = &archived;
  }
  WeaponValue list[SV_STREAM_WEAPON_CAPACITY];
  int n = SV_StreamGatherPlayerWeapons(ent->s.number, ps, list, SV_STREAM_WEAPON_CAPACITY);
  if (count > 1) {
    CostumeFilter filters[GSC_STREAM_FILTERS];
    int filterCount = 0;
    // The player's own weapons are already in the list, so the named ones are appended from `n`
    // into what room is left. Filters are parsed as well but do not affect the names returned.
    if (!Scr_ReadStreamRequestArgs(1, &n, list, SV_STREAM_WEAPON_CAPACITY, &filterCount, filters,
                                   GSC_STREAM_FILTERS)) {
      return;
    }
  }
  // Duplicates go before the cut to GSC_STREAMED_NAMES, so that they don't use up places in the
  // result.
  n = SV_StreamDedupeWeapons(list, n);
  GScr_PushWeaponNames(list, n < GSC_STREAMED_NAMES ? n : GSC_STREAMED_NAMES);
}

void GScr_GetWantedStreamedWeapons(uint32_t entref, uint32_t) {
  const int clientNum = GScr_StreamSelfClientNum(entref);
  if (clientNum < 0) return;
  WeaponValue list[SV_STREAM_WEAPON_CAPACITY];
  // The call that fills the list also gives its count, and it completes before the names are
  // pushed. This result is not cut to GSC_STREAMED_NAMES.
  GScr_PushWeaponNames(list, SV_StreamGetWantedWeapons(clientNum, list, SV_STREAM_WEAPON_CAPACITY));
}

void GScr_RequestStreamedAssets(uint32_t entref, uint32_t) {
  const int clientNum = GScr_StreamSelfClientNum(entref);
  if (clientNum < 0) return;
  StreamRequest r;
  if (!GScr_ReadStreamRequest(&r)) return;
  // Both requests are made before their results are combined. Putting the calls inside the &&
  // would skip the weapons whenever the costume request returned zero.
  const int costumes = SV_StreamRequestCostumes(clientNum, r.filters, r.filterCount);
  const int weapons = SV_StreamRequestWeapons(clientNum, r.weapons, r.weaponCount);
  Scr_AddBool(costumes && weapons);
}

void GScr_RequestStreamedWeapons(uint32_t entref, uint32_t) {
  const int clientNum = GScr_StreamSelfClientNum(entref);
  if (clientNum < 0) return;
  StreamRequest r;
  // Filters among the arguments are accepted but not passed on; only the weapons count here.
  if (GScr_ReadStreamRequest(&r)) Scr_AddBool(SV_StreamRequestWeapons(clientNum, r.weapons, r.weaponCount) != 0);
}

void GScr_AreStreamedWeaponsLoaded(uint32_t entref, uint32_t) {
  const int clientNum = GScr_StreamSelfClientNum(entref);
  if (clientNum < 0) return;
  StreamRequest r;
  if (GScr_ReadStreamRequest(&r)) Scr_AddBool(SV_StreamAreWeaponsLoaded(clientNum, r.weapons, r.weaponCount) != 0);
}

void GScr_SetStreamingHint(uint32_t entref, uint32_t) {
  const int clientNum = GScr_StreamSelfClientNum(entref);
  if (clientNum < 0) return;
  if (Scr_GetNumParam() != 1) {
    Scr_Error();
    return;
  }
  SV_StreamSetHint(clientNum, Scr_GetInt(0));
}

void GScr_CostumeMatchesMask(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  CustomizationCostume costume;
  // The costume is copied as bytes between two types, so the build must stop if their sizes ever
  // differ.
  static_assert(sizeof(costume) == sizeof(ent->client->costume));
  std::memcpy(&costume, ent->client->costume, sizeof(costume));
  Scr_AddBool(Customization_CostumeMatchesMask(&costume));
}
