// The operating-system, virtual-machine, processor and graphics sections of the hardware report
// on a fixture tree (BM_SurveySections), against a plain loop that lists every folder of the same
// tree and reads every file in it with open and read (BM_PlainTreeLoop), and asks uname: the
// least any survey of these files does. The tree holds only what the sections read. Compare the
// pair of one run.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "online/services/foundation/qv_json_node.h"
#include "online/services/foundation/qv_memory.h"
#include "sysinfo/edid_writer.h"
#include "sysinfo/hardware_report.h"
#include "sysinfo/survey_sources.h"

namespace fs = std::filesystem;

namespace {

std::string s_root;

void Write(const std::string& path, const std::string& bytes) {
  const fs::path full = s_root + "/" + path;
  fs::create_directories(full.parent_path());
  std::ofstream(full, std::ios::binary | std::ios::trunc) << bytes;
}

// A desktop with one GPU and two monitors, as the sections read it.
void MakeTree() {
  if (!s_root.empty()) return;
  char folder[] = "/tmp/sysinfo_sections_bench_XXXXXX";
  if (!mkdtemp(folder)) abort();
  s_root = folder;
  atexit([] { fs::remove_all(s_root); });
  Write("etc/os-release", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n");
  const std::string dmi = "sys/class/dmi/id/";
  Write(dmi + "board_vendor", "Dell Inc.\n");
  Write(dmi + "sys_vendor", "Dell Inc.\n");
  Write(dmi + "bios_version", "1.6.4\n");
  Write("sys/firmware/acpi/tables/FACP", std::string("FACP\x14\x01\0\0\x06\0DELL  CBX3    ", 24));
  for (int i = 0; i < 4; ++i) {
    const std::string cpu = "sys/devices/system/cpu/cpu" + std::to_string(i) + "/topology/";
    Write(cpu + "physical_package_id", "0\n");
    Write(cpu + "core_id", std::to_string(i % 2) + "\n");
  }
  Write("sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "4700000\n");
  const std::string device = "sys/class/drm/card0/device/";
  Write(device + "vendor", "0x1002\n");
  Write(device + "device", "0x73bf\n");
  Write(device + "subsystem_vendor", "0x1028\n");
  Write(device + "subsystem_device", "0x0a5c\n");
  Write(device + "revision", "0xc1\n");
  Write(device + "uevent", "DRIVER=amdgpu\nPCI_SLOT_NAME=0000:03:00.0\n");
  Write(device + "mem_info_vram_total", "17163091968\n");
  Write(device + "pp_dpm_sclk", "0: 500Mhz\n1: 2105Mhz *\n");
  const q7test::EdidWriter dell = q7test::EdidWriter()
                                      .manufacturer(0x10AC)
                                      .product(0x74, 0x40)
                                      .year(26)
                                      .detailedTiming(1920, 1200, 518, 324)
                                      .descriptor(1, 0xFC, "DELL U2415\n");
  for (const char* output : {"card0-DP-1", "card0-HDMI-A-1"}) {
    Write(std::string("sys/class/drm/") + output + "/status", "connected\n");
    Write(std::string("sys/class/drm/") + output + "/edid", dell.bytes());
  }
}

void InstallHooks() {
  qvMemory::setAllocateHook([](size_t size) { return malloc(size ? size : 1); });
  qvMemory::setDeallocateHook([](void* p) { free(p); });
  qvMemory::setReallocateHook([](void* p, size_t size) { return realloc(p, size ? size : 1); });
}

// The machine's CPUID; one Vulkan device and one display of the bench's own, so that neither a
// driver nor a display server is timed.
const SurveySources kSources = {
    SysInfo_CpuId,
    [](SysInfoVulkanDevice* out, int max) {
      if (max < 1) return 0;
      out[0] = {0x1002, 0x73bf, 2, true, true, true};
      return 1;
    },
    [](SysInfoDisplay* out, int max) {
      if (max < 1) return 0;
      out[0] = {};
      snprintf(out[0].name, sizeof(out[0].name), "DELL U2415");
      out[0].width = 1920, out[0].height = 1200, out[0].primary = true;
      return 1;
    },
    "/nonexistent/pci.ids",
};

void BM_SurveySections(benchmark::State& state) {
  InstallHooks();
  MakeTree();
  HardwareReport_SetRoot(s_root.c_str());
  HardwareReport_SetSources(&kSources);
  for (auto _ : state) {
    qvJSONNode system(QV_JSON_OBJECT);
    AddVirtualMachineInfo(&system);
    AddOperatingSystem(&system);
    AddProcessors(&system);
    AddGraphicsAdapters(&system);
    benchmark::DoNotOptimize(system.getObject());
  }
  HardwareReport_SetSources(nullptr);
  HardwareReport_SetRoot(nullptr);
}
BENCHMARK(BM_SurveySections);

size_t ReadTree(const std::string& folder, char* buffer, size_t size) {
  size_t total = 0;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const std::string path = folder + "/" + e->d_name;
    if (e->d_type == DT_DIR) {
      total += ReadTree(path, buffer, size);
      continue;
    }
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ssize_t n = read(fd, buffer, size);
    close(fd);
    total += n > 0 ? static_cast<size_t>(n) : 0;
  }
  closedir(dir);
  return total;
}

void BM_PlainTreeLoop(benchmark::State& state) {
  MakeTree();
  char buffer[4096];
  for (auto _ : state) {
    utsname names;
    size_t total = uname(&names) == 0;
    total += ReadTree(s_root, buffer, sizeof(buffer));
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_PlainTreeLoop);

}  // namespace

BENCHMARK_MAIN();
