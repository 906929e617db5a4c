#pragma once
// The renderer's thermal flags, written once per frame by the client game's thermal view and
// read by the scene passes.

#include <cstdint>

struct Material;

struct R_ThermalState {
  uint8_t thermalOn;
  uint8_t outsideScope;   // thermal while the player is not given thermal vision (a sight)
  uint8_t withoutFlag;    // thermal while the player state lacks its second thermal flag
  uint8_t thermalUsed;    // set once thermal was on; never cleared
  Material* bodyMaterial;  // the body material thermal draws characters with
};

R_ThermalState* R_GetThermalState();
