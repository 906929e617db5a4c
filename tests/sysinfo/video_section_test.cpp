// The graphics adapters and their monitors on DRM trees the tests write.
#include "sysinfo/video_section.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "sysinfo/edid_writer.h"
#include "sysinfo/hardware_report.h"
#include "sysinfo/survey_test_sources.h"

namespace {

using q7test::EdidWriter;
using Flat = std::map<std::string, std::string>;

// Writes cards and outputs as the sysfs files the survey reads, runs the adapter section on them,
// and gives back the result as a flat map from paths such as [0].display_devices[1].pnp_id to
// printed JSON. Call TempRoot first, since the files go below the current root.
class VideoSectionTest : public q7test::SurveySectionTest {
 protected:
  void Card(int card, const char* vendor, const char* device, const char* driver, const char* slot) {
    const std::string folder = "sys/class/drm/card" + std::to_string(card) + "/device/";
    WriteFile(folder + "vendor", std::string(vendor) + "\n");
    WriteFile(folder + "device", std::string(device) + "\n");
    WriteFile(folder + "subsystem_vendor", "0x1028\n");
    // The report joins both subsystem ids into one number, this one in the upper half: 0x0a5c1028
    // is the 173805608 expected below.
    WriteFile(folder + "subsystem_device", "0x0a5c\n");
    WriteFile(folder + "revision", "0x02\n");
    WriteFile(folder + "uevent", std::string("DRIVER=") + driver + "\nPCI_CLASS=30000\nPCI_SLOT_NAME=" + slot + "\n");
  }
  void Output(const char* connector, bool connected, const std::string& edid) {
    const std::string folder = std::string("sys/class/drm/") + connector + "/";
    // The status file decides whether an output is listed. The edid file is written either way,
    // and is empty for an output with nothing attached.
    WriteFile(folder + "status", connected ? "connected\n" : "disconnected\n");
    WriteFile(folder + "edid", edid);
  }
  Flat Adapters() {
    qvJSONNode system = RunSection(AddGraphicsAdapters);
    const qvJSONNode* list = system.getObject()->find("graphics_adapters");
    EXPECT_TRUE(list && list->getArray());
    // The check above does not end the function, so a missing list is handled here too. An empty
    // list flattens to one entry with an empty path and the value [].
    return list ? q7test::FlatJson(*list) : Flat{};
  }
};

// Builds a desktop monitor whose pixel size equals its desktop size, that is, without scaling.
// Fields not set here are zero.
SysInfoDisplay Display(const char* name, int32_t x, int32_t y, int32_t w, int32_t h, bool primary) {
  SysInfoDisplay d = {};
  snprintf(d.name, sizeof(d.name), "%s", name);
  d.x = x, d.y = y, d.width = w, d.height = h, d.primary = primary;
  d.pixelWidth = static_cast<uint32_t>(w), d.pixelHeight = static_cast<uint32_t>(h);
  d.dpi = 96, d.bitsPerPixel = 24, d.refreshRate = 60;
  return d;
}

// The members of one prefix ("[0].display_devices[1]."), without it.
Flat Under(const Flat& flat, const std::string& prefix) {
  Flat out;
  // rfind with position 0 can match at the very start only, which makes it a prefix test. A prefix
  // without its closing dot, such as [0].display_devices, leaves keys that begin with the index.
  for (const auto& [key, value] : flat)
    if (key.rfind(prefix, 0) == 0) out[key.substr(prefix.size())] = value;
  return out;
}

TEST_F(VideoSectionTest, OneGpuWithThreeMonitorsIsOneRecordOfThree) {
  TempRoot();
  Card(0, "0x8086", "0x3e92", "i915", "0000:00:02.0");
  const EdidWriter panel = EdidWriter().manufacturer(0x30E4).product(0x4B, 0x05).detailedTiming(1920, 1080, 344, 194);
  // The fields are given as EDID stores them. 0x10AC packs three five-bit letters, 4, 5 and 12,
  // which is DEL. The product's low byte comes first, so 0x74, 0x40 reads 4074. The year counts
  // from 1990, so 26 is 2016.
  const EdidWriter left = EdidWriter()
                              .manufacturer(0x10AC)
                              .product(0x74, 0x40)
                              .year(26)
                              .serial(12345)
                              .detailedTiming(1920, 1200, 518, 324)
                              .descriptor(1, 0xFC, "DELL U2415\n");
  Output("card0-eDP-1", true, panel.bytes());
  Output("card0-DP-1", true, left.bytes());
  Output("card0-HDMI-A-1", true, EdidWriter().manufacturer(0x4C2D).standardTiming(0x81, 0x80).bytes());
  Output("card0-DP-2", false, "");
  // The two entries are tied to their outputs in different ways: the first has the product name
  // from the EDID block, the second the connector's name without its card prefix. The HDMI monitor
  // has no entry.
  machine.displays = {Display("DELL U2415", -1920, 0, 1920, 1200, false), Display("eDP-1", 0, 0, 1920, 1080, true)};
  const Flat flat = Adapters();

  // No Vulkan device is set up in this test, so the type "integrated" has to come without Vulkan's
  // help. The ids are printed in decimal: 32902 is 0x8086 and 16018 is 0x3e92.
  for (const auto& [key, value] : q7test::FlatJson(R"({"pnp_id": "0000:00:02.0", "vendor_id": 32902,
      "device_id": 16018, "subsystem_id": 173805608, "revision_id": 2, "frequency": 0, "type": "integrated",
      "driver": "i915"})"))
    EXPECT_EQ(flat.at("[0]." + key), value) << key;
  EXPECT_EQ(flat.count("[1].pnp_id"), 0u);
  const Flat monitors = Under(flat, "[0].display_devices");
  // In output order: DP-1, HDMI-A-1, eDP-1; DP-2 is not connected.
  EXPECT_EQ(monitors.count("[3].pnp_id"), 0u);
  // Whole maps are compared, so an unexpected member fails as well as a missing one. The left
  // monitor's x of -1920 is printed as an unsigned 64-bit number: 2^64 less 1920 is
  // 18446744073709549696.
  EXPECT_EQ(Under(monitors, "[0]."), q7test::FlatJson(R"({"pnp_id": "card0-DP-1", "is_builtin": false,
      "product_name": "DELL U2415", "manufacturer": "DEL", "product_id": "4074", "year_manufactured": 2016,
      "serial_number": 12345, "preferred_width": 1920, "preferred_height": 1200, "physical_width_mm": 518,
      "physical_height_mm": 324, "desktop_settings": {"desktop_x": 18446744073709549696, "desktop_y": 0,
      "desktop_width": 1920, "desktop_height": 1200, "is_main": false, "pixel_width": 1920,
      "pixel_height": 1200, "dpi": 96, "bits_per_pixel": 24, "refresh_rate": 60}})"));
  EXPECT_EQ(monitors.at("[1].pnp_id"), "\"card0-HDMI-A-1\"");
  // This block has a standard timing and no detailed one. Its first byte gives the width, (0x81 +
  // 31) * 8 = 1280, and the top bits of the second the 5:4 shape, hence 1024 lines.
  EXPECT_EQ(monitors.at("[1].preferred_height"), "1024");
  EXPECT_EQ(monitors.count("[1].desktop_settings.desktop_x"), 0u) << "not part of the desktop";
  EXPECT_EQ(monitors.at("[2].pnp_id"), "\"card0-eDP-1\"");
  EXPECT_EQ(monitors.at("[2].is_builtin"), "true");
  EXPECT_EQ(monitors.at("[2].desktop_settings.is_main"), "true");
}

TEST_F(VideoSectionTest, KindClockFeatureLevelAndMemoryComeFromTheDriverAndVulkan) {
  // The third value is Vulkan's device type: 2 is reported as discrete, 1 as integrated and 4, a
  // software device, as unknown. The last two flags are tessellation and logicOp: without logicOp
  // the level drops from 11.1 to 11.0, without tessellation none is reported.
  const SysInfoVulkanDevice full = {0x1002, 0x73bf, 2, true, true, true};
  const struct {
    const char* name;
    std::vector<SysInfoVulkanDevice> vulkan;
    const char* sclk;  // null: no file
    Flat expected;     // an empty value: absent
  } cases[] = {
      {"discrete with logicOp",
       {full},
       "0: 500Mhz\n1: 1050Mhz *\n2: 2500Mhz\n",
       {{"type", "\"discrete\""}, {"frequency", "1050000000"}, {"directx9_support", "\"11.1\""}}},
      {"without logicOp",
       {{0x1002, 0x73bf, 2, true, true, false}},
       "0: 500Mhz *\n",
       {{"type", "\"discrete\""}, {"frequency", "500000000"}, {"directx9_support", "\"11.0\""}}},
      {"without tessellation",
       {{0x1002, 0x73bf, 1, true, false, true}},
       nullptr,
       {{"type", "\"integrated\""}, {"frequency", "0"}, {"directx9_support", ""}}},
      {"a software device",
       {{0x1002, 0x73bf, 4, true, true, true}},
       "1: 1000Mhz\n",
       {{"type", "\"unknown\""}, {"frequency", "0"}, {"directx9_support", "\"11.1\""}}},
      {"no Vulkan device of these ids",
       {{0x1002, 0x1234, 2, true, true, true}},
       "0: 99999Mhz *\n",
       // 99999 MHz in hertz does not fit the record's 32 bits: no clock rather than a wrapped one.
       {{"type", ""}, {"frequency", "0"}, {"directx9_support", ""}}},
  };
  for (const auto& c : cases) {
    TempRoot();
    Card(0, "0x1002", "0x73bf", "amdgpu", "0000:03:00.0");
    WriteFile("sys/class/drm/card0/device/mem_info_vram_total", "8589934592\n");
    if (c.sclk) WriteFile("sys/class/drm/card0/device/pp_dpm_sclk", c.sclk);
    // Vulkan devices are matched to the card by vendor and device id. The last case's 0x1234
    // matches no card, so neither type nor feature level may be taken from it.
    machine.vulkan = c.vulkan;
    const Flat adapter = Under(Adapters(), "[0].");
    for (const auto& [key, value] : c.expected) {
      auto it = adapter.find(key);
      // Values are compared as printed JSON, so texts carry their quotes. No JSON value prints as
      // nothing, so an empty text can stand for an absent member.
      EXPECT_EQ(it == adapter.end() ? "" : it->second, value) << c.name << ": " << key;
    }
    // 8 GiB does not fit 32 bits, so this also shows that the size is not cut.
    EXPECT_EQ(adapter.at("vram"), "8589934592") << c.name;
    EXPECT_EQ(adapter.at("driver"), "\"amdgpu\"") << c.name;
    // The test machine's pci.ids path does not exist, and without that list the driver's name
    // stands in for the product's.
    EXPECT_EQ(adapter.at("product_name"), "\"amdgpu\"") << c.name;
  }
}

TEST_F(VideoSectionTest, CardsAreDescribedInOrderAndNoDrmGivesAnEmptyList) {
  TempRoot();
  EXPECT_EQ(Adapters(), (Flat{{"", "[]"}}));
  // Card 10 is written before card 2 and also sorts first by name, yet the checks below want card
  // 2 first: the order is by number.
  Card(10, "0x10de", "0x2684", "nvidia", "0000:01:00.0");
  Card(2, "0x8086", "0x3e92", "i915", "0000:00:02.0");
  WriteFile("sys/class/drm/version", "drm 1.1.0 20060810\n");
  WriteFile("sys/class/drm/renderD128/dev", "226:128\n");
  // A connected output whose EDID is short: listed without the block's facts.
  Output("card2-DP-3", true, EdidWriter().manufacturer(0x10AC).bytes(100));
  const Flat flat = Adapters();
  // The comparison is exact: nothing read from the 100 bytes of a 128-byte block may show up, not
  // even the manufacturer.
  EXPECT_EQ(Under(flat, "[0].display_devices[0]."),
            q7test::FlatJson(R"({"pnp_id": "card2-DP-3", "is_builtin": false})"));
  EXPECT_EQ(flat.at("[0].pnp_id"), "\"0000:00:02.0\"");
  EXPECT_EQ(flat.at("[1].pnp_id"), "\"0000:01:00.0\"");
  EXPECT_EQ(flat.at("[1].vram"), "null");  // the proprietary driver does not tell it
  EXPECT_EQ(flat.at("[1].display_devices"), "[]");
  // Neither the version file nor the render node may count as a third adapter.
  EXPECT_EQ(flat.count("[2].pnp_id"), 0u);
}

}  // namespace

namespace {

// The Vulkan layer of this machine (lavapipe where there is no GPU): each device's abilities come
// through, and a device that has all three stands for 11.1.
TEST(VideoSectionVulkanTest, TheMachinesVulkanDevicesAreListedWithTheirAbilities) {
  SysInfoVulkanDevice devices[16];
  const int count = SysInfo_ListVulkanDevices(devices, 16);
  if (count == 0) GTEST_SKIP() << "no Vulkan driver";
  bool sawSoftware = false;
  for (int i = 0; i < count; ++i) {
    EXPECT_NE(devices[i].vendor, 0u) << i;
    if (devices[i].type != 4) continue;  // VK_PHYSICAL_DEVICE_TYPE_CPU: lavapipe
    sawSoftware = true;
    EXPECT_EQ(GetMaxFeatureLevel(devices[i]), 0xB100u);
  }
  // GTEST_SKIP leaves the test, so the check below runs just when a software device was found. The
  // vendor ids have been checked by then in either case.
  if (!sawSoftware) GTEST_SKIP() << "no lavapipe device";
  // The list must respect the caller's limit even when the machine has more devices than that.
  EXPECT_LE(SysInfo_ListVulkanDevices(devices, 1), 1);
}

}  // namespace
