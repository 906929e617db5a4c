#pragma once
// Water textures of materials.

// (water record) rebuilds the record's water texture for the time stored in its first float.
void R_UpdateWaterTexture(void* water);
