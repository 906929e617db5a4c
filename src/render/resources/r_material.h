#pragma once
// Materials by name, and the renderer's part of loading one.

#include <cstdint>

struct GpuBuffer;
struct Material;

// The material of that name, the database's default asset for a name it does not hold, and the
// default material for an empty name: never null. The second argument is not read.
Material* R_RegisterMaterial(const char* name, int flags);
// The same without the empty-name rule (the database is asked for it too).
Material* R_FindMaterial(const char* name);
const char* R_GetMaterialName(const Material* material);
// The code material "$default" once the renderer found it, never null.
Material* R_GetDefaultMaterial();
// True for the default material and for any material with its texture table, constant table
// and technique set (the database's defaults are copies of it).
bool R_IsDefaultMaterial(const Material* material);
// The size of a one-texture material's image (true), else 0 x 0 and false.
bool R_GetMaterialDimensions(const Material* material, int* width, int* height);
// No technique in any slot but the 2-D one (8).
bool R_MaterialHasOnlyTechnique8(const Material* material);
// (address of the material's set count, material): a constant buffer for every set and stage
// with data, named "%s vs constant buffer", "%s hs ...", "%s ds ..." or "%s ps ..." after the
// material, into the set's buffer fields.
void R_CreateMaterialConstantBuffers(const uint8_t* countField, Material* material);
// While the transmittance option is off: the registers of set `setIndex`'s pixel contents copy
// that the material's passes read the constant `hash` into become zero.
void R_ZeroTransmittanceConstants(const Material* material, uint32_t setIndex, uint8_t* contents, uint32_t hash);
// One buffer: dynamic when bit 0 of the material's flag byte D is set, else immutable.
void R_CreateMaterialConstantBuffer(uint8_t flagsD, const void* contents, uint32_t size, GpuBuffer** out);
// The material's unload: every buffer of every set released and cleared.
void R_ReleaseMaterialConstantBuffers(Material* material);
// Before the device goes: every loaded material lets go of its buffers and clears their fields.
// A field left pointing at a freed buffer would, at the material's later unload, release the
// new device's object that took the same address.
void R_ReleaseAllMaterialConstantBuffers();
// On a device made anew: every loaded material's buffers again from its zone's contents (with
// the applied transmittance state), kept with the material's zone. A copy of the default
// material shares its source's buffers and is left to it.
void R_RecreateAllMaterialConstantBuffers();
// Set `setIndex`'s pixel buffer released and made again from its contents as they are now.
void R_RecreatePixelConstantBuffer(Material* material, uint32_t setIndex);
// Rebuilds the pixel buffers of the materials with a "transmittanceColor" constant when the
// applied state changes; the same state again does nothing.
void R_SetTransmittanceEnabled(bool on);
bool R_IsTransmittanceApplied();
// Where the rebuild and the release find the loaded materials (null: the asset database).
void R_SetConstantBufferMaterialSource(Material* (*materialAt)(uint32_t poolIndex));
// The texture coordinates moved into the cell of the material's flip-book atlas that the
// material time shows; unchanged without an atlas (or for a null material).
void R_ApplyMaterialAtlasAnimation(const Material* material, float* sStart, float* sEnd, float* tStart, float* tEnd);
// (0, 1, 0, 1) moved into the current cell.
void R_GetMaterialAtlasTexCoords(const Material* material, float* sStart, float* sEnd, float* tStart, float* tEnd);
// The time (ms) atlas frames are taken from.
void R_SetMaterialTime(uint32_t ms);
uint32_t R_GetMaterialTime();
