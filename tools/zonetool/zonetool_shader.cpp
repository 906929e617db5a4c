/*
 * Turns a GLSL file into a shader asset by running the glslang compiler through the shell and
 * passing its SPIR-V to the JSON asset builder as hexadecimal text. The file's extension decides
 * the stage, which must agree with the asset type asked for. Compiled code is kept per path for
 * the life of the process, so later assets from the same path skip the compiler.
 */
#include "zonetool_shader.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "database/db_assettypes.h"

#ifndef Q7_GLSLANG
#define Q7_GLSLANG "glslangValidator"
#endif

namespace {
struct GlslStage {
  const char* extension;
  uint32_t type;
};
constexpr GlslStage kStages[] = {
    {".vert", ASSET_TYPE_VERTEXSHADER}, {".tesc", ASSET_TYPE_HULLSHADER},  {".tese", ASSET_TYPE_DOMAINSHADER},
    {".frag", ASSET_TYPE_PIXELSHADER},  {".comp", ASSET_TYPE_COMPUTESHADER},
};

const GlslStage* StageOf(const std::string& source) {
  for (const GlslStage& s : kStages) {
    const size_t n = strlen(s.extension);
    if (source.size() > n && source.compare(source.size() - n, n, s.extension) == 0) return &s;
  }
  return nullptr;
}

// Paths go to the shell between single quotes.
std::string Quoted(const std::string& text) {
  // A quote inside the text ends the quoted part, adds an escaped quote and opens a new part: a'b
  // becomes 'a'\''b'.
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The SPIR-V of one GLSL source, through the validator's compiler.
bool ZoneShader_CompileGlsl(const std::string& path, std::vector<uint8_t>* spirv, std::string* error) {
  char spirvPath[] = "/tmp/zonetool-spirv-XXXXXX";
  const int fd = mkstemp(spirvPath);
  if (fd < 0) {
    *error = "cannot make a temporary file for the SPIR-V";
    return false;
  }
  // Only the name is needed from here on: the empty file holds it until the compiler writes there.
  close(fd);
  const std::string command =
      std::string(Q7_GLSLANG) + " -V --target-env vulkan1.3 -o " + Quoted(spirvPath) + " " + Quoted(path) + " 2>&1";
  std::string messages;
  // Stays -1 when popen fails, so that this counts as a failed compile.
  int status = -1;
  if (FILE* out = popen(command.c_str(), "r")) {
    char chunk[512];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), out)) > 0) messages.append(chunk, n);
    status = pclose(out);
  }
  std::ifstream file(spirvPath, std::ios::binary);
  spirv->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  file.close();
  unlink(spirvPath);
  // The temporary file starts out empty, so an empty result means that nothing was written, even
  // with exit status 0.
  if (status != 0 || spirv->empty()) {
    *error = "glslangValidator failed:\n" + messages;
    return false;
  }
  return true;
}

}  // namespace

bool ZoneShader_IsGlslSource(const std::string& source) { return StageOf(source) != nullptr; }

bool ZoneShader_AddGlsl(ZoneJsonBuilder* builder, uint32_t type, const std::string& name, const std::string& path,
                        std::vector<ZoneWriteAsset>* assets, std::string* error) {
  const GlslStage* stage = StageOf(path);
  if (!stage || stage->type != type) {
    *error = "the file's stage is not that of a " + std::string(g_assetTypeNames[type]);
    return false;
  }
  // A source named by many assets (the stand-in program of the passes not built) is compiled
  // once a run.
  static std::map<std::string, std::vector<uint8_t>> compiled;
  std::vector<uint8_t>& spirv = compiled[path];
  if (spirv.empty() && !ZoneShader_CompileGlsl(path, &spirv, error)) {
    // A failed run may still have left bytes in the entry; if kept, they would pass as a good
    // compile for the next asset of this path.
    compiled.erase(path);
    return false;
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(spirv.size() * 2);
  for (uint8_t b : spirv) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  // The header: name, the object the renderer makes, the byte code and its size.
  const std::string json = "{\"16\": {\"hex\": \"" + hex + "\"}, \"24\": {\"u32\": " + std::to_string(spirv.size()) + "}}";
  if (!ZoneJson_AddAsset(builder, type, name, json, assets)) {
    *error = builder->error;
    return false;
  }
  return true;
}
