#pragma once
// Shaders, input layouts and textures made from data a zone is loading.

#include <cstdint>

// (byte-code field, shader header): the shader of that kind from the byte code (its size the
// u32 at 24 of the header) into the header's field at 8, kept until the loading zone unloads;
// nothing without a device. Bytes that are not a SPIR-V module are a drop error.
void R_CreateComputeShader(const void* byteCodeField, void* shader);
void R_CreateVertexShader(const void* byteCodeField, void* shader);
void R_CreateHullShader(const void* byteCodeField, void* shader);
void R_CreateDomainShader(const void* byteCodeField, void* shader);
void R_CreatePixelShader(const void* byteCodeField, void* shader);
// The declaration's input layouts (into its 2096-byte block) for the vertex shader given.
void R_CreateVertexDeclLayouts(void* layouts, uint8_t streamCount, const void* vertexShader);
// The image's texture from its loaded pixels.
void R_CreateZoneImageTexture(const void* pixelField, void* image);
