#pragma once
// The recording device's log lines that begin with a prefix ("DrawIndexed count=36").

#include <cstring>
#include <string>
#include <vector>

#include "platform/gpu_device.h"

namespace q7test {

inline std::vector<std::string> RecordsStartingWith(const char* prefix) {
  std::vector<std::string> out;
  for (int i = 0; i < Gpu_GetRecordCount(); i++) {
    if (std::strncmp(Gpu_GetRecord(i), prefix, std::strlen(prefix)) == 0) out.push_back(Gpu_GetRecord(i));
  }
  return out;
}

inline int CountRecordsStartingWith(const char* prefix) { return static_cast<int>(RecordsStartingWith(prefix).size()); }

}  // namespace q7test
