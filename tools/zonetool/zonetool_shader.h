#pragma once
// Shader assets from the project's GLSL: a manifest line "<stage>shader <name> <file>.<stage
// extension>" is compiled to SPIR-V by glslangValidator and becomes the asset's byte code.

#include <string>
#include <vector>

#include "zonetool_json.h"

// True for a source the shader types take as GLSL (.vert .tesc .tese .frag .comp).
bool ZoneShader_IsGlslSource(const std::string& source);
// Compiles the file and adds the shader asset of that type; false with *error set when the
// type does not fit the file's stage or the compiler refuses it (its messages in *error).
bool ZoneShader_AddGlsl(ZoneJsonBuilder* builder, uint32_t type, const std::string& name, const std::string& path,
                        std::vector<ZoneWriteAsset>* assets, std::string* error);
