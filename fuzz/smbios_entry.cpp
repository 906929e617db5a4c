// A memory-device entry of the firmware's tables, as any file below /sys may hold it: the size
// is told from the entry's own length only, and nothing past the bytes given is read. The same
// bytes are then read through a tree as the machine's only module.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sysinfo_linux.h"

static std::string s_root;

static void SmbiosFuzz_RemoveRoot() {
  std::string base = s_root;
  for (const char* part : {"/sys/firmware/dmi/entries/17-0/raw", "/sys/firmware/dmi/entries/17-0",
                           "/sys/firmware/dmi/entries", "/sys/firmware/dmi", "/sys/firmware", "/sys", ""})
    remove((base + part).c_str());
}

static void SmbiosFuzz_MakeRoot() {
  char folder[] = "/tmp/smbios_fuzz_XXXXXX";
  if (!mkdtemp(folder)) abort();
  s_root = folder;
  std::string path = s_root;
  for (const char* part : {"/sys", "/firmware", "/dmi", "/entries", "/17-0"}) {
    path += part;
    if (mkdir(path.c_str(), 0700) != 0) abort();
  }
  atexit(SmbiosFuzz_RemoveRoot);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (s_root.empty()) SmbiosFuzz_MakeRoot();
  // A copy of exactly the input's bytes, so that a read past them is a finding.
  std::vector<uint8_t> entry(data, data + size);
  uint64_t bytes = 0;
  const SysInfoModuleSize kind = SysInfo_ParseMemoryDevice(entry.data(), entry.size(), &bytes);
  if ((kind == SYSINFO_MODULE_SIZED) != (bytes != 0)) abort();

  FILE* file = fopen((s_root + "/sys/firmware/dmi/entries/17-0/raw").c_str(), "wb");
  if (!file) abort();
  fwrite(data, 1, size, file);
  fclose(file);
  uint64_t total = 0;
  int modules = 0;
  const int error = SysInfo_ReadMemoryModules(s_root.c_str(), &total, &modules);
  if (size <= SYSINFO_READ_LIMIT && kind == SYSINFO_MODULE_SIZED && (error || total != bytes || modules != 1)) abort();
  return 0;
}
