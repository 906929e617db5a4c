#pragma once
// The operating-system and virtual-machine sections of the report, and their parts that the
// tests take one at a time.

#include <string>

#include "online/services/foundation/qv_json_node.h"

bool AddOsVersionInfo(qvJSONNode* os);
bool AddTimeZone(qvJSONNode* os);
bool AddLanguageAndLocale(qvJSONNode* os);
bool AddExperienceIndex(qvJSONNode* os);
bool AddBootCamp(qvJSONNode* os);
// A POSIX locale name ("en_US.UTF-8@euro") as language, separator, country ("en-US"); false
// for "C", "POSIX" and a name without a country.
bool GetLocaleName(const char* posixName, char separator, std::string* out);

// The processor's hypervisor bit (CPUID leaf 1 ECX bit 31), and the hypervisor's vendor text.
bool GetHypervisorPresent();
void GetHypervisorVendor(std::string* out);
// The firmware's version text; true when it is not empty.
bool ReadBiosVersion(std::string* out);
