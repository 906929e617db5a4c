#pragma once
// What the shared rules ask of the folders above them that both modules share, defined by the
// engine: whether the game is online or a system link, whether the server is only a lobby, the
// content of the day's checksum, the network constant strings (animation class names), and the
// assets weapon definitions name by their owners' lookups (effects, sound aliases, models), and
// of the player data the emblems' and colour maps' materials and the kits, and the effects'
// marks that carry over when a player's models are rebuilt.

#include <cstdint>

struct AttachmentDef;
struct DObj;
struct EntityMarkModels;
struct EffectDef;
struct Material;
struct SndAliasList;
struct XModel;

struct BgEnvironmentHooks {
  bool (*isOnlineGame)();
  bool (*isSystemLink)();
  bool (*virtualLobbyMode)();
  // The checksum of the content of the day's tables, carried on from the seed.
  uint32_t (*contentChecksum)(uint32_t seed);
  // A network constant string's entry of a category; false for none.
  bool (*netConstString)(uint32_t category, uint32_t index, const void** entry);
  const EffectDef* (*findEffect)(const char* name);
  SndAliasList* (*findSoundAlias)(const char* name);
  XModel* (*registerModel)(const char* name);
  Material* (*emblemMaterial)(int row);
  Material* (*colorMapMaterial)(int index);
  // A kit's index by name, -1 for none; a kit and furniture's attachments for a weapon base.
  int (*findAttachmentKit)(const char* name);
  int (*findFurnitureKit)(const char* name);
  int (*expandKitAttachments)(const char* kitName, const char* furnitureName, const char* weaponBase,
                              const AttachmentDef** out, int capacity);
  void (*saveModelsForMarks)(EntityMarkModels* record, const DObj* modelInstance, bool hasBrush, uint16_t brushIndex);
  void (*updateModelMarks)(const EntityMarkModels* record, int localClient, int entityNumber,
                           const DObj* newModelInstance, bool hasBrush, uint16_t brushIndex);
};

// Defined by the engine.
extern const BgEnvironmentHooks g_bgEnvironment;
