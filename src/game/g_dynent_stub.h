#pragma once
// What the dynamic-entity stand-in offers tests: spheres that game traces meet, and the
// damage calls it took.

#include <cstdint>

constexpr int DYNENT_STAND_IN_MAX = 16;

struct DynEntStandInDamage {
  uint16_t index;
  int damage;
  float point[3];
  float dir[3];
};

void DynEntStandIn_Clear();
// A dynamic model entity: a sphere; its index is the order of placing.
void DynEntStandIn_Place(const float* centre, float radius);
int DynEntStandIn_DamageCount();
const DynEntStandInDamage* DynEntStandIn_GetDamage(int i);
