#pragma once
// The renderer's shaders as the build compiles them into the shader folder (Q7_SHADER_DIR): a
// file's SPIR-V words, none when the file is missing.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace q7test {

inline std::vector<uint32_t> ReadShader(const char* name) {
  const std::string path = std::string(Q7_SHADER_DIR) + "/" + name;
  std::vector<uint32_t> code;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    code.resize(65536);
    code.resize(fread(code.data(), 4, code.size(), f));
    fclose(f);
  }
  return code;
}

}  // namespace q7test
