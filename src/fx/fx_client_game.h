#pragma once
// What the effects ask of the client game, handed in by the client game: its entity row (the
// one tests replace), the predicted player, the view model's field of view and first hand, the
// local entities' frame, the live entities marks land on and the glass panes marks lie on.

#include <cstdint>

#include "fx/fx_bolt.h"

struct DObj;
struct GfxEntityPose;
struct PlayerState;

// A pane's placement and draw values as its glass marks need them.
struct GlassMarkPane {
  uint8_t drawn;
  uint8_t drawByte;
  uint16_t owner;
  float origin[3];
  float normal[3];  // the third axis of the pane's rotation
  float thickness;
};

// A client entity live in the newest snapshot, as marks take it for a target.
struct FxMarkEntity {
  const void* poseContext;     // what the renderer poses the entity's model by
  const GfxEntityPose* scene;  // its origin and angles as the scene has them
  bool brush;                  // its packed box names a brush model
  uint32_t brushModel;         // that brush model's index
};

struct FxClientGameHooks {
  FxClientGameRow row;
  PlayerState* (*predictedPlayerState)(int localClient);
  float (*viewModelFov)(int localClient);
  // The view model's first hand with its origin; null without one.
  DObj* (*viewModelHand)(int localClient, float origin[3]);
  // The local entities' frame, run with the effects' frame.
  void (*runLocalEntities)(int localClient);
  // False for an entity that is not live.
  bool (*markEntity)(int localClient, int entity, FxMarkEntity* out);
  // False for a slot that holds no live shape.
  bool (*glassMarkPane)(uint16_t slot, GlassMarkPane* out);
};

// Defined by the client game.
extern const FxClientGameHooks g_fxClientGame;
