#pragma once
// Doubles of the server world's neighbours in this test program: a physics world that records
// the bodies it is asked to keep, the movers' and vehicles' no-body switches, traces of model
// instances whose parts are boxes in the model frame, and the root motion of one set.

#include <cstdint>
#include <vector>

#include "cm_model_double.h"

struct PhysBodyCall {
  bool set;  // false: removed
  int world;
  int entityNum;
  float origin[3];
  float orientation[4];
  float linearVelocity[3];
  float angularVelocity[3];
  uint32_t model;
  uint32_t mask;
  uint32_t contents;
  uint32_t group;
};

struct DObj;
struct XAnimSet;

// A model instance of one entity: its parts are boxes in the model frame; each box is a hit
// box and a collision part of the given contents.
struct DObjDouble {
  DObj* obj = nullptr;  // the real instance, of one model of the radius (SvAddInstance)
  int entityNum = -1;
  float radius = 0.0f;
  std::vector<CmModelSurface> parts;
  uint8_t partIndex = 0;  // reported for a hit
  int traces = 0;
  const void* lastFilter = nullptr;
  bool lastPoseGiven = false;
};

struct ServerWorldDoubles {
  std::vector<PhysBodyCall> physCalls;
  bool vehicleNoKinematicBody = false;
  std::vector<DObjDouble*> instances;
  int skeletonUpdates = 0;
};

// Cleared for each test; the instances' real model instances are freed.
ServerWorldDoubles* SvDoubles();
void SvResetDoubles();
// Creates the server model instance of the double's entity.
void SvAddInstance(DObjDouble* instance);
