#pragma once
// Shaders, input layouts and textures made from data a zone is loading.

#include <cstdint>

// Creation hooks (byte-code field, shader asset): the shader of that kind from the byte code
// (its size the u32 at 24 of the asset) into the asset's field at 8, kept until the loading zone
// unloads or the asset is released; null without a device, without byte code, or when the
// device refuses it. Vertex, hull, domain and pixel shaders are made only while the GPU-resource
// setting is on. Bytes that are not a SPIR-V module are a drop error. Compute, hull, domain and
// pixel byte code, which the zone frees after its load, is copied first and the byte-code field
// pointed at the copy, which lives until the zone unloads (made again from it on a restore).
void R_CreateComputeShaderObject(const void* byteCodeField, void* shader);
void R_CreateVertexShaderObject(const void* byteCodeField, void* shader);
void R_CreateHullShaderObject(const void* byteCodeField, void* shader);
void R_CreateDomainShaderObject(const void* byteCodeField, void* shader);
void R_CreatePixelShaderObject(const void* byteCodeField, void* shader);
// The GPU-resource setting, with the renderer's other settings.
void R_RegisterShaderObjectDvars();
// Release hooks of the asset types: the object (each input layout of a declaration), field null.
void R_ReleaseShaderObject(void* shader);
void R_ReleaseVertexDeclObject(void* decl);
// The copies of a zone's byte code, at its unload after its assets' release.
constexpr int R_MAX_KEPT_SHADER_BYTE_CODES = 1 << 16;
void R_ReleaseZoneShaderByteCode(uint16_t zoneIndex);
int R_GetKeptShaderByteCodeCount();
// Device loss and restore: every loaded declaration's layouts and shader's object released;
// every shader made again from the byte code its asset holds.
void R_ReleaseShaderObjects();
void R_RecreateShaderObjects();
// The declaration's input layouts (into its 2096-byte block) for the vertex shader given.
void R_CreateVertexDeclLayouts(void* layouts, uint8_t streamCount, const void* vertexShader);
// The image's texture from its loaded pixels.
void R_CreateZoneImageTexture(const void* pixelField, void* image);
