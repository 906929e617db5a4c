#pragma once
// What the kits and costumes ask of the folders above the player data, defined where the engine
// is put together: the weapon a weapon value names and its custom parts, the model records a kit
// adds, the materials a costume wears, the maps' info and whether the local server runs.

#include <cstdint>

struct DObjModelEntry;

struct KitHooks {
  // The weapon's internal name; "" for none.
  const char* (*weaponName)(uint32_t weaponValue);
  // Whether the value's camouflage carries models of its own.
  bool (*camoHasModels)(uint32_t weaponValue);
  // The custom weapon's furniture and attachment kit names; null or "" for none.
  const char* (*furnitureName)(uint32_t weaponValue);
  const char* (*kitName)(uint32_t weaponValue);
  // Record index of the list: the model registered, hung from parentBone (0: none), no collision.
  void (*fillModelRecord)(DObjModelEntry* records, int index, const char* model, uint32_t parentBone);
  // The running map's info value; its name, null before any arena list is loaded.
  const char* (*activeMapInfo)(const char* key);
  const char* (*activeMapName)();
  // A costume's material, registered; a map's info value; whether the local server runs.
  void* (*registerMaterial)(const char* name);
  const char* (*mapInfoValue)(const char* key, const char* mapName);
  bool (*localServerRunning)();
};

// Defined by the engine.
extern const KitHooks g_kitHooks;
