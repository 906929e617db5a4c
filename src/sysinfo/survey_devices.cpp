#include "sysinfo/survey_devices.h"

bool SurveyDevices_CollectName(const char* name, void* context) {
  auto* names = static_cast<std::vector<std::string>*>(context);
  if (names->size() == SURVEY_MAX_FOLDER_NAMES) return false;
  names->push_back(name);
  return true;
}

bool SurveyDevices_FindLine(const std::string& text, const std::string& prefix, std::string* rest) {
  for (size_t start = 0; start < text.size();) {
    size_t stop = text.find('\n', start);
    if (stop == std::string::npos) stop = text.size();
    if (!text.compare(start, prefix.size(), prefix)) {
      *rest = text.substr(start + prefix.size(), stop - start - prefix.size());
      return true;
    }
    start = stop + 1;
  }
  return false;
}
