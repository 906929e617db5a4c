#pragma once
// What a change of an entity's models keeps of the old ones, so that the effects' marks on
// them carry over to the new instance: the player models hand it to the effects.

#include <cstdint>

struct XModel;

constexpr uint32_t MARK_ENTITY_MODELS = 32;

struct EntityMarkModels {
  const XModel* models[MARK_ENTITY_MODELS];
  uint32_t modelCount;
  uint8_t hasBrush;
  uint16_t brushIndex;
};
