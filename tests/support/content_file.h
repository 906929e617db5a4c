#pragma once
// A file of the project's content sources (content/zones/src/), as zonetool reads it.

#include <fstream>
#include <sstream>
#include <string>

namespace q7test {

// The whole file; empty when it cannot be read.
inline std::string ReadContentFile(const std::string& relative) {
  std::ifstream in(std::string(Q7_SOURCE_DIR) + "/content/zones/src/" + relative, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace q7test
