// The device sections of the hardware report over a fixture machine (tests/data/sysinfo/devices):
// sound cards, HID mice, keyboards, a touchpad and a Bluetooth pointer, two radios, SATA, NVMe,
// USB, optical and virtio disks with plain, encrypted and mirrored volumes; and the parsers they
// read devices with.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "online/services/foundation/qv_test_support.h"
#include "platform/sysinfo_linux.h"
#include "platform/sysinfo_linux_devices.h"
#include "sysinfo/hardware_report.h"
#include "sysinfo/survey_devices.h"
#include "sysinfo/survey_log.h"
#include "sysinfo/system_identity.h"

namespace {

const std::string kRoot = std::string(Q7_SOURCE_DIR) + "/tests/data/sysinfo/devices";

std::string Print(const qvJSONNode& node) {
  std::string text(static_cast<size_t>(node.writeText(nullptr, 0)) + 1, '\0');
  node.writeText(text.data(), static_cast<uint32_t>(text.size()));
  text.pop_back();
  return text;
}

// Objects with their members sorted by name: the tree keeps members in buckets, not in order.
std::string Canon(const qvJSONNode& node) {
  if (const qvJSONObject* object = node.getObject()) {
    std::map<std::string, std::string> members;
    for (const qvJSONObject::Entry* e = object->first(); e; e = object->next(e)) members[e->name.getBuffer()] = Canon(e->value);
    std::string text = "{";
    for (const auto& [name, value] : members) text += (text.size() > 1 ? "," : "") + ("\"" + name + "\":") + value;
    return text + "}";
  }
  if (const qvJSONArray* array = node.getArray()) {
    std::string text = "[";
    for (uint32_t i = 0; i < array->getCount(); i++) text += (i ? "," : "") + Canon(*array->get(i));
    return text + "]";
  }
  return Print(node);
}

std::string Canon(const char* text) {
  qvJSONNode node;
  EXPECT_TRUE(node.parse(text, nullptr)) << text;
  return Canon(node);
}

const qvJSONNode* Member(const qvJSONNode& object, const char* name) {
  return object.getObject() ? object.getObject()->find(name) : nullptr;
}

// A volume prints as an object written afresh, member by member in the order its members are
// written (uuid to device_path), would print: the DOM's member order follows its writes.
void ExpectPrintedInWriteOrder(const qvJSONNode& volume) {
  static const char* const order[] = {"uuid",         "name",     "filesystem",        "free_bytes", "total_bytes",
                                      "is_case_sensitive", "is_encrypted", "is_network_volume", "device_path"};
  qvJSONNode fresh(QV_JSON_OBJECT);
  for (const char* name : order)
    if (const qvJSONNode* value = Member(volume, name)) HardwareReport_WriteMember(&fresh, name, *value);
  ASSERT_NE(volume.getObject(), nullptr);
  EXPECT_EQ(volume.getObject()->getCount(), fresh.getObject()->getCount()) << Print(volume);
  EXPECT_EQ(Print(volume), Print(fresh));
}

std::string GuidOfMd5(const std::string& text) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EXPECT_EQ(EVP_Digest(text.data(), text.size(), d, &length, EVP_md5(), nullptr), 1);
  char guid[40];
  snprintf(guid, sizeof(guid), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", d[3], d[2],
           d[1], d[0], d[5], d[4], d[7], d[6], d[8], d[9], d[10], d[11], d[12], d[13], d[14], d[15]);
  return guid;
}

class SurveyDevicesTest : public q7test::QvMemoryTest {
 protected:
  void SetUp() override {
    QvMemoryTest::SetUp();
    HardwareReport_SetRoot(kRoot.c_str());
    MachineId_Reset();
  }
  void TearDown() override {
    HardwareReport_SetRoot(nullptr);
    MachineId_Reset();
    QvMemoryTest::TearDown();
  }
};

TEST_F(SurveyDevicesTest, SoundCardsAreAdaptersInKeyOrderHoldingTheirPcms) {
  qvJSONNode system(QV_JSON_OBJECT);
  AddAudioAdapters(&system);
  // Adapters in the order of their devices' paths, not of their cards: card 2's PCI
  // device first, then the HD-Audio card with its playback and capture PCM of device 0 in order
  // and the default, its module stating no version; the USB card has no PCI ids and no bus kind,
  // its maker named by the USB device. The loopback card hangs on no device and is left out.
  EXPECT_EQ(Canon(*Member(system, "audio_adapters")),
            Canon(
            "[{\"endpoint_devices\":["
            "{\"dataflow\":\"output\",\"is_default\":false,\"description\":\"Speaker Out\",\"form_factor\":\"speakers\","
            "\"sample_rate_hz\":96000,\"channels\":8}],"
            "\"vendor_id\":4354,\"device_id\":18,\"subsystem_id\":1052930,\"revision_id\":0,"
            "\"hardware_type\":\"discrete\",\"description\":\"Sound Blaster Live 24-bit at 0xe000 irq 17\","
            "\"driver\":\"CA0106\",\"driver_version\":\"0.1.4\"},"
            "{\"endpoint_devices\":["
            "{\"dataflow\":\"output\",\"is_default\":true,\"description\":\"ALC887 Analog\",\"form_factor\":\"unknown\","
            "\"sample_rate_hz\":48000,\"channels\":2},"
            "{\"dataflow\":\"input\",\"is_default\":true,\"description\":\"ALC887 Analog\",\"form_factor\":\"unknown\"},"
            "{\"dataflow\":\"input\",\"is_default\":false,\"description\":\"ALC887 Alt Analog\",\"form_factor\":\"unknown\"},"
            "{\"dataflow\":\"output\",\"is_default\":false,\"description\":\"HDMI 0\","
            "\"form_factor\":\"digitalaudiodisplaydevice\"}],"
            "\"vendor_id\":32902,\"device_id\":41800,\"subsystem_id\":2257850435,\"revision_id\":16,"
            "\"hardware_type\":\"builtin\",\"description\":\"HDA Intel PCH at 0xf7f10000 irq 32\",\"driver\":\"HDA-Intel\"},"
            "{\"endpoint_devices\":["
            "{\"dataflow\":\"output\",\"is_default\":false,\"description\":\"USB Audio\",\"form_factor\":\"unknown\","
            "\"sample_rate_hz\":44100,\"channels\":6},"
            "{\"dataflow\":\"input\",\"is_default\":false,\"description\":\"USB Mic\",\"form_factor\":\"microphone\"}],"
            "\"vendor_id\":0,\"device_id\":0,\"subsystem_id\":0,\"revision_id\":0,"
            "\"description\":\"C-Media USB Audio Device at usb-0000:00:14.0-3, full speed\","
            "\"manufacturer\":\"C-Media Electronics Inc.\",\"driver\":\"USB-Audio\"}]"));
}

// An endpoint's numbers are read from its substream's parameters as the kernel writes them; what
// is not a whole 32-bit number is no number.
TEST_F(SurveyDevicesTest, EndpointNumberPropertiesTakeOnlyWhole32BitValues) {
  char folder[] = "/tmp/survey_audio_test_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string pcm = std::string(folder) + "/proc/asound/card0/pcm0p";
  std::filesystem::create_directories(pcm + "/sub0");
  HardwareReport_SetRoot(folder);
  const AudioEndpoint endpoint = {"card0", 0, 0, false, "proc/asound/card0/pcm0p"};
  const struct {
    const char* line;
    bool ok;
    uint32_t value;
  } cases[] = {
      {"rate: 48000 (48000/1)", true, 48000},
      {"rate: 44100", true, 44100},
      {"rate: 4294967295", true, UINT32_MAX},
      {"rate: 4294967296", false, 0},
      {"rate: 99999999999999999999999", false, 0},
      {"rate: 48k", false, 0},
      {"rate: -1", false, 0},
      {"rate:", false, 0},
      {"closed", false, 0},
  };
  for (const auto& c : cases) {
    FILE* file = fopen((pcm + "/sub0/hw_params").c_str(), "w");
    ASSERT_NE(file, nullptr);
    fprintf(file, "channels: 2\n%s\n", c.line);
    fclose(file);
    uint32_t value = 0;
    EXPECT_EQ(GetDevicePropertyUInt32(endpoint, AUDIO_PKEY_SAMPLE_RATE, &value), c.ok) << c.line;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.line;
    }
  }
  std::string adapter;
  EXPECT_FALSE(GetEndpointAdapterId(endpoint, &adapter));
  HardwareReport_SetRoot(kRoot.c_str());
  std::filesystem::remove_all(folder);
}

class RecordingSink : public SurveyLogSink {
 public:
  void receive(const SurveyLogRecord& record) override {
    records.push_back(std::to_string(record.level) + " " + record.message);
  }
  std::vector<std::string> records;
};

TEST_F(SurveyDevicesTest, EachHidDeviceIsListedOnceTypedByItsCollections) {
  qvJSONNode system(QV_JSON_OBJECT);
  RecordingSink sink;
  SurveyLog::get().sinks = {&sink};
  EXPECT_TRUE(AddInputDevices(&system));
  SurveyLog::get().sinks.clear();
  // The descriptor of each device read once, the strings of the USB ones; the device whose
  // descriptor is malformed is logged and left out.
  const std::vector<std::string> logged = {
      "0 HidD_GetPreparsedDataFunc( deviceObject, &devicePreparsedData ): success", "0 HidD_GetManufacturerStringFunc( deviceObject, manufacturerWSTR, sizeof( manufacturerWSTR ) ): success",
      "0 HidD_GetProductStringFunc( deviceObject, productWSTR, sizeof( productWSTR ) ): success",
      "0 HidD_GetPreparsedDataFunc( deviceObject, &devicePreparsedData ): success", "3 HidD_GetManufacturerStringFunc( deviceObject, manufacturerWSTR, sizeof( manufacturerWSTR ) ): failed",
      "0 HidD_GetProductStringFunc( deviceObject, productWSTR, sizeof( productWSTR ) ): success",
      "0 HidD_GetPreparsedDataFunc( deviceObject, &devicePreparsedData ): success",
      "0 HidD_GetPreparsedDataFunc( deviceObject, &devicePreparsedData ): success",
      "3 HidD_GetPreparsedDataFunc( deviceObject, &devicePreparsedData ): failed"};
  EXPECT_EQ(sink.records, logged);
  // The mouse and the combo come from the mouse pass (the combo's mouse interface is a mouse of the
  // input layer) and are not listed again from their hidraw nodes; the combo's top collection is a
  // keyboard. The touchpad and the Bluetooth pointer come from hidraw alone.
  EXPECT_EQ(Canon(*Member(system, "input_devices")),
            Canon(
            "[{\"product_id\":49271,\"vendor_id\":1133,\"manufacturer\":\"Logitech\",\"product_name\":\"USB Optical Mouse\","
            "\"type\":\"mouse\",\"pointer_button_count\":5,\"transport\":\"usb\"},"
            "{\"product_id\":4611,\"vendor_id\":1241,\"product_name\":\"Keyboard Plus\",\"type\":\"keyboard\","
            "\"transport\":\"usb\"},"
            "{\"product_id\":12608,\"vendor_id\":1267,\"type\":\"trackpad\",\"transport\":\"unknown\"},"
            "{\"product_id\":45078,\"vendor_id\":1133,\"type\":\"mouse\",\"pointer_button_count\":3,"
            "\"transport\":\"bluetooth\"}]"));

  EXPECT_TRUE(AddBluetoothRadio(&system));
  EXPECT_EQ(Canon(*Member(system, "bluetooth_radio")), Canon("{\"vendor_id\":2578,\"product_id\":1}"));
}

std::map<std::string, std::string> Members(const qvJSONNode& object) {
  std::map<std::string, std::string> out;
  for (const qvJSONObject::Entry* e = object.getObject()->first(); e; e = object.getObject()->next(e))
    if (std::string(e->name.getBuffer()) != "volumes") out[e->name.getBuffer()] = Print(e->value);
  return out;
}

struct ExpectedVolume {
  const char* devicePath;
  const char* mountPoint;
  const char* filesystem;
  const char* name;  // null: none
  bool encrypted;
  bool caseSensitive;
};

TEST_F(SurveyDevicesTest, DisksGiveTheirKindSizeIdentityAndVolumes) {
  qvJSONNode system(QV_JSON_OBJECT);
  EXPECT_TRUE(AddStorageDevices(&system));
  struct Disk {
    std::map<std::string, std::string> members;
    std::vector<ExpectedVolume> volumes;
    bool hasVolumes;
  };
  const Disk disks[] = {
      // No ATA interface: the descriptor's serial is not taken, its model and firmware are.
      {{{"product_name", "\"NVMe Disk 970\""}, {"device_type", "\"solidstate\""}, {"capacity", "256060514304"},
        {"model", "\"NVMe Disk 970\""}, {"firmware_revision", "\"2B2QEXM7\""}},
       {{"/dev/md0", "/srv", "xfs", nullptr, false, true}},
       true},
      // IDENTIFY texts swapped back and trimmed; non-rotating at a stated 7200 rpm is solid state.
      // The empty second slot gives nothing; the third holds an encrypted volume mounted twice.
      {{{"product_name", "\"Fast SSD 860\""}, {"rotations_per_min", "7200"}, {"device_type", "\"solidstate\""},
        {"capacity", "512110190592"}, {"serial_number", "\"S3Z9NB0K\""}, {"model", "\"Fast SSD 860 EVO\""},
        {"firmware_revision", "\"RVT04B6Q\""}},
       {{"/dev/sda1", "/", "ext4", nullptr, false, true}, {"/dev/dm-0", "/home", "ext4", "home", true, true}},
       true},
      // The descriptor's serial replaces the IDENTIFY one; the firmware text ends at its first zero
      // byte; the mirror spans this disk and the NVMe.
      {{{"product_name", "\"Spinner 2TB\""}, {"device_type", "\"harddisk\""}, {"capacity", "2000398934016"},
        {"serial_number", "\"WD-DESC01\""}, {"model", "\"Spinner 2TB\""}, {"firmware_revision", "\"81.0\""}},
       {{"/dev/md0", "/srv", "xfs", nullptr, false, true}},
       true},
      {{{"product_name", "\"Generic Flash Disk\""}, {"device_type", "\"other\""}, {"capacity", "8004304896"},
        {"model", "\"Flash Disk\""}, {"firmware_revision", "\"1.00\""}},
       {{"/dev/sdc1", "/media/my usb", "vfat", "MY STICK", false, false}},
       true},
      // A logical drive of a RAID controller, with nothing mounted on it.
      {{{"product_name", "\"DELL PERC H730P Mini\""}, {"device_type", "\"raid\""}, {"capacity", "299439751168"},
        {"model", "\"PERC H730P Mini\""}, {"firmware_revision", "\"4.30\""}},
       {},
       true},
      // No medium: no size, no volumes.
      {{{"product_name", "\"DVD-RW\""}, {"device_type", "\"other\""}, {"model", "\"DVD-RW\""}}, {}, false},
      // A file system on the whole virtio disk; its label's escaped byte is not UTF-8 and is
      // replaced.
      {{{"device_type", "\"virtual\""}, {"capacity", "21474836480"}},
       {{"/dev/vda", "/data", "ext4", "data\xEF\xBF\xBD", false, true}},
       true},
  };
  const qvJSONArray* list = Member(system, "storage_devices")->getArray();
  ASSERT_EQ(list->getCount(), std::size(disks));
  std::string machine;
  ASSERT_TRUE(GetMachineIdString(&machine));
  for (uint32_t i = 0; i < list->getCount(); i++) {
    const qvJSONNode& device = *list->get(i);
    const Disk& expected = disks[i];
    EXPECT_EQ(Members(device), expected.members) << i;
    const qvJSONNode* volumes = Member(device, "volumes");
    ASSERT_EQ(volumes != nullptr, expected.hasVolumes) << i;
    if (!volumes) continue;
    ASSERT_EQ(volumes->getArray()->getCount(), expected.volumes.size()) << i;
    for (size_t v = 0; v < expected.volumes.size(); v++) {
      const ExpectedVolume& want = expected.volumes[v];
      const qvJSONNode& volume = *volumes->getArray()->get(static_cast<uint32_t>(v));
      ExpectPrintedInWriteOrder(volume);
      struct statvfs space;
      ASSERT_EQ(statvfs((kRoot + want.mountPoint).c_str(), &space), 0);
      char serial[32];
      snprintf(serial, sizeof(serial), "%" PRIu64, static_cast<uint64_t>(space.f_fsid));
      std::string text = "{\"uuid\":\"" + GuidOfMd5(machine + serial) + "\",";
      if (want.name) text += std::string("\"name\":\"") + want.name + "\",";
      text += std::string("\"filesystem\":\"") + want.filesystem + "\"," +
              "\"free_bytes\":" + std::to_string(static_cast<uint64_t>(space.f_bavail) * space.f_frsize) + "," +
              "\"total_bytes\":" + std::to_string(static_cast<uint64_t>(space.f_blocks) * space.f_frsize) + "," +
              "\"is_case_sensitive\":" + (want.caseSensitive ? "true" : "false") + "," +
              "\"is_encrypted\":" + (want.encrypted ? "true" : "false") + ",\"is_network_volume\":false," +
              "\"device_path\":\"" + want.devicePath + "\"}";
      // Free space moves while the test runs: near enough.
      const double free = static_cast<double>(Member(volume, "free_bytes")->getUInt64());
      EXPECT_NEAR(free, static_cast<double>(space.f_bavail) * space.f_frsize, 1 << 28) << i << " " << v;
      qvJSONNode made(QV_JSON_OBJECT), got(volume);
      ASSERT_TRUE(made.parse(text.c_str(), nullptr));
      HardwareReport_WriteUInt64(&got, "free_bytes", 0);
      HardwareReport_WriteUInt64(&made, "free_bytes", 0);
      EXPECT_EQ(Canon(got), Canon(made)) << i << " " << v;
    }
  }
}

TEST_F(SurveyDevicesTest, VolumesOfEqualSerialsShareTheirUuidAndAnUnreadableOneKeepsItsPath) {
  qvJSONNode device(QV_JSON_OBJECT);
  std::vector<SysInfoMount> mounts(2);
  mounts[0] = {8, 1, "/", "/", "ext4", "/dev/sda1"};
  mounts[1] = {253, 0, "/", "/no/such/folder", "ext4", "/dev/dm-0"};
  ASSERT_TRUE(AddDiskVolumes(&device, "sda", mounts));
  const qvJSONArray* volumes = Member(device, "volumes")->getArray();
  ASSERT_EQ(volumes->getCount(), 2u);
  // The fixture is one file system: one serial, one uuid.
  qvJSONNode other(QV_JSON_OBJECT);
  std::vector<SysInfoMount> data = {{254, 0, "/", "/data", "ext4", "/dev/vda"}};
  ASSERT_TRUE(AddDiskVolumes(&other, "vda", data));
  EXPECT_EQ(Print(*Member(*volumes->get(0), "uuid")),
            Print(*Member(*Member(other, "volumes")->getArray()->get(0), "uuid")));
  EXPECT_EQ(Canon(*volumes->get(1)), Canon("{\"device_path\":\"/dev/dm-0\"}"));
  for (uint32_t i = 0; i < volumes->getCount(); i++) ExpectPrintedInWriteOrder(*volumes->get(i));
  // A mount point with a zero byte decoded into it names no folder: not the one it is cut to.
  qvJSONNode cut(QV_JSON_OBJECT);
  const std::vector<SysInfoMount> zero = {{254, 0, "/", std::string_view("/\0data", 6), "ext4", "/dev/vda"}};
  ASSERT_TRUE(AddDiskVolumes(&cut, "vda", zero));
  EXPECT_EQ(Print(*Member(cut, "volumes")), "[{\"device_path\": \"/dev/vda\"}]");
  // Nothing mounted: an empty list; no medium: no list.
  qvJSONNode bare(QV_JSON_OBJECT), optical(QV_JSON_OBJECT);
  EXPECT_TRUE(AddDiskVolumes(&bare, "sda", {}));
  EXPECT_EQ(Print(*Member(bare, "volumes")), "[]");
  EXPECT_FALSE(AddDiskVolumes(&optical, "sr0", mounts));
  EXPECT_EQ(Member(optical, "volumes"), nullptr);
}

// Without a machine identifier the uuid hashes the serial's decimal text alone; equal serials
// under one identifier give equal uuids, another identifier another.
TEST_F(SurveyDevicesTest, AVolumeUuidHashesTheMachineIdTextAndTheSerialsDigits) {
  const std::string id = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
  const struct {
    std::string machineId;
    uint64_t serial;
    std::string hashed;
  } cases[] = {
      {"", 0, "0"},
      {"", 1234567890, "1234567890"},
      {"", UINT64_MAX, "18446744073709551615"},
      {id, 42, id + "42"},
      {id, 4294967296, id + "4294967296"},
  };
  for (const auto& c : cases) {
    char uuid[SURVEY_UUID_TEXT_SIZE];
    ASSERT_TRUE(MakeVolumeUuid(c.machineId, c.serial, uuid)) << c.hashed;
    EXPECT_EQ(uuid, GuidOfMd5(c.hashed)) << c.hashed;
  }
  char first[SURVEY_UUID_TEXT_SIZE], again[SURVEY_UUID_TEXT_SIZE], other[SURVEY_UUID_TEXT_SIZE];
  ASSERT_TRUE(MakeVolumeUuid(id, 7, first));
  ASSERT_TRUE(MakeVolumeUuid(id, 7, again));
  ASSERT_TRUE(MakeVolumeUuid("", 7, other));
  EXPECT_STREQ(first, again);
  EXPECT_STRNE(first, other);
}

// The fixture's device folders are reached through links and ".." beyond them: a walk a component
// at a time must land where the kernel's resolution does.
TEST_F(SurveyDevicesTest, TheWalkReadsTheSameDevicesAsTheKernel) {
  std::string seen[2];
  for (int walk = 0; walk < 2; walk++) {
    SysInfo_UseKernelResolve(walk == 0);
    qvJSONNode system(QV_JSON_OBJECT);
    AddAudioAdapters(&system);
    AddInputDevices(&system);
    AddStorageDevices(&system);
    AddBluetoothRadio(&system);
    for (uint32_t i = 0; i < Member(system, "storage_devices")->getArray()->getCount(); i++) {
      const qvJSONNode* volumes = Member(*Member(system, "storage_devices")->getArray()->get(i), "volumes");
      for (uint32_t v = 0; volumes && v < volumes->getArray()->getCount(); v++)
        HardwareReport_WriteUInt64(volumes->getArray()->get(v), "free_bytes", 0);
    }
    seen[walk] = Canon(system);
  }
  SysInfo_UseKernelResolve(true);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_NE(seen[0].find("\"serial_number\":\"S3Z9NB0K\""), std::string::npos);
}

// The volumes are found through the kernel's partition table; a tree without it has each
// device's "dev" and "size" read instead, to the same list.
TEST_F(SurveyDevicesTest, VolumesWithoutThePartitionTableAreTheSame) {
  char folder[] = "/tmp/survey_devices_test_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string copy = std::string(folder) + "/root";
  std::filesystem::copy(kRoot, copy, std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
  ASSERT_TRUE(std::filesystem::remove(copy + "/proc/partitions"));
  std::string seen[2];
  for (int table = 0; table < 2; table++) {
    HardwareReport_SetRoot(table ? kRoot.c_str() : copy.c_str());
    qvJSONNode system(QV_JSON_OBJECT);
    AddStorageDevices(&system);
    // The copy's file system may be another: its sizes and serials are not compared.
    for (uint32_t i = 0; i < Member(system, "storage_devices")->getArray()->getCount(); i++) {
      const qvJSONNode* volumes = Member(*Member(system, "storage_devices")->getArray()->get(i), "volumes");
      for (uint32_t v = 0; volumes && v < volumes->getArray()->getCount(); v++)
        for (const char* name : {"free_bytes", "total_bytes", "uuid"})
          HardwareReport_WriteUInt64(volumes->getArray()->get(v), name, 0);
    }
    seen[table] = Canon(system);
  }
  HardwareReport_SetRoot(kRoot.c_str());
  std::filesystem::remove_all(folder);
  EXPECT_EQ(seen[0], seen[1]);
  for (const char* path : {"/dev/sda1", "/dev/dm-0", "/dev/md0", "/dev/sdc1", "/dev/vda"})
    EXPECT_NE(seen[1].find(std::string("\"device_path\":\"") + path + "\""), std::string::npos) << path;
}

// The kernel's table lists every disk's partitions together; a disk takes only the names the
// kernel gives its own partitions, not those of a disk whose name begins with its name.
TEST_F(SurveyDevicesTest, ADiskTakesOnlyItsOwnPartitionsFromTheTable) {
  char folder[] = "/tmp/survey_partitions_test_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string root = folder;
  const struct {
    const char* name;
    uint32_t major, minor;
    bool disk;
  } devices[] = {
      {"sda", 8, 0, true},          {"sda1", 8, 1, false},         {"sda12", 8, 12, false},
      {"sdaa", 65, 160, true},      {"sdaa1", 65, 161, false},     {"nvme0n1", 259, 0, true},
      {"nvme0n1p2", 259, 1, false}, {"nvme0n10", 259, 2, true},    {"nvme0n10p1", 259, 3, false},
      {"mmcblk0", 179, 0, true},    {"mmcblk0boot0", 179, 8, true}, {"mmcblk0p1", 179, 1, false},
  };
  std::string table = "major minor  #blocks  name\n\n";
  std::vector<SysInfoMount> mounts;
  std::deque<std::string> sources;  // the mounts view them: they stay where they are made
  for (const auto& d : devices) {
    table += std::to_string(d.major) + " " + std::to_string(d.minor) + " 1024 " + d.name + "\n";
    if (d.disk) {
      std::filesystem::create_directories(root + "/sys/block/" + d.name);
      FILE* size = fopen((root + "/sys/block/" + d.name + "/size").c_str(), "w");
      ASSERT_NE(size, nullptr);
      fputs("2048\n", size);
      fclose(size);
    } else {
      sources.push_back(std::string("/dev/") + d.name);
      mounts.push_back({d.major, d.minor, "/", "/", "ext4", sources.back()});
    }
  }
  std::filesystem::create_directories(root + "/proc");
  FILE* partitions = fopen((root + "/proc/partitions").c_str(), "w");
  ASSERT_NE(partitions, nullptr);
  fputs(table.c_str(), partitions);
  fclose(partitions);
  HardwareReport_SetRoot(root.c_str());
  const struct {
    const char* disk;
    std::vector<std::string> paths;
  } cases[] = {
      {"sda", {"/dev/sda1", "/dev/sda12"}}, {"sdaa", {"/dev/sdaa1"}},       {"nvme0n1", {"/dev/nvme0n1p2"}},
      {"nvme0n10", {"/dev/nvme0n10p1"}},    {"mmcblk0", {"/dev/mmcblk0p1"}}, {"mmcblk0boot0", {}},
  };
  for (const auto& c : cases) {
    qvJSONNode device(QV_JSON_OBJECT);
    ASSERT_TRUE(AddDiskVolumes(&device, c.disk, mounts)) << c.disk;
    std::vector<std::string> paths;
    const qvJSONArray* volumes = Member(device, "volumes")->getArray();
    for (uint32_t i = 0; i < volumes->getCount(); i++) {
      ExpectPrintedInWriteOrder(*volumes->get(i));
      qvString text;
      ASSERT_TRUE(Member(*volumes->get(i), "device_path")->getString(text));
      paths.push_back(text.getBuffer());
    }
    EXPECT_EQ(paths, c.paths) << c.disk;
  }
  HardwareReport_SetRoot(kRoot.c_str());
  std::filesystem::remove_all(folder);
}

TEST(SurveyDeviceParsersTest, TableFilesAreReadWholeUpToTheirLimit) {
  std::string whole, cut;
  ASSERT_EQ(SysInfo_ReadFile(kRoot.c_str(), "proc/self/mountinfo", &whole, SYSINFO_TABLE_LIMIT), 0);
  ASSERT_GT(whole.size(), SYSINFO_READ_LIMIT / 16);
  EXPECT_EQ(whole.substr(0, 3), "22 ");
  EXPECT_EQ(whole.back(), '\n');
  EXPECT_EQ(SysInfo_ReadFile(kRoot.c_str(), "proc/self/mountinfo", &cut, whole.size()), 0);
  EXPECT_EQ(cut, whole);
  EXPECT_EQ(SysInfo_ReadFile(kRoot.c_str(), "proc/self/mountinfo", &cut, whole.size() - 1), EFBIG);
  EXPECT_EQ(cut, whole.substr(0, whole.size() - 1));
  EXPECT_EQ(SysInfo_ReadFile(kRoot.c_str(), "proc/self/nothing", &cut, 10), ENOENT);
  EXPECT_TRUE(cut.empty());
}

// A table's text is read whole however its size stands to the first read's room and to the limit:
// every byte kept, nothing past the limit.
TEST(SurveyDeviceParsersTest, TableTextsAreReadWholeOrRefusedPastTheirLimit) {
  char folder[] = "/tmp/survey_table_text_test_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const size_t first = SYSINFO_TABLE_FIRST_READ;
  const struct {
    size_t size;
    size_t limit;
    int error;
  } cases[] = {
      {0, 100, 0},
      {1, 100, 0},
      {100, 100, 0},
      {101, 100, EFBIG},
      {first - 1, SYSINFO_TABLE_LIMIT, 0},
      {first, SYSINFO_TABLE_LIMIT, 0},
      {first + 1, SYSINFO_TABLE_LIMIT, 0},
      {5 * first + 7, SYSINFO_TABLE_LIMIT, 0},
      {3 * first, 3 * first, 0},
      {3 * first + 1, 3 * first, EFBIG},
      {SYSINFO_TABLE_LIMIT, SYSINFO_TABLE_LIMIT, 0},
      {SYSINFO_TABLE_LIMIT + 1, SYSINFO_TABLE_LIMIT, EFBIG},
  };
  for (const auto& c : cases) {
    std::string bytes(c.size, '\0');
    for (size_t i = 0; i < c.size; i++) bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    FILE* file = fopen((std::string(folder) + "/table").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    SysInfoTableText text;
    ASSERT_EQ(SysInfo_ReadTableText(folder, "table", c.limit, &text), c.error) << c.size << " of " << c.limit;
    if (c.error) {
      EXPECT_EQ(text.length, 0u) << c.size;
      EXPECT_EQ(text.bytes, nullptr) << c.size;
      continue;
    }
    ASSERT_EQ(text.length, c.size);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), text.bytes.get())) << c.size;
  }
  SysInfoTableText missing;
  EXPECT_EQ(SysInfo_ReadTableText(folder, "nothing", 100, &missing), ENOENT);
  std::filesystem::remove_all(folder);
}

TEST(SurveyDeviceParsersTest, BytePairsSwapAndAnOddLastByteStays) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"", ""}, {"a", "a"}, {"0123", "1032"}, {"abcde", "badce"}, {"SS33", "SS33"}};
  for (const auto& c : cases) {
    std::string text = c.in;
    SwapBytePairs(&text);
    EXPECT_EQ(text, c.out) << c.in;
  }
}

TEST(SurveyDeviceParsersTest, MountLinesDecodeEscapesAndRefuseMalformedOnes) {
  const struct {
    std::string line;
    bool ok;
    uint32_t major, minor;
    const char* root;
    const char* mountPoint;
    const char* fsType;
    const char* source;
  } cases[] = {
      {"36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue", true, 98, 0, "/mnt1", "/mnt2",
       "ext3", "/dev/root"},
      {"27 22 8:33 / /media/my\\040usb\\011x rw - vfat /dev/sdc1 rw\n", true, 8, 33, "/", "/media/my usb\tx", "vfat",
       "/dev/sdc1"},
      {"1 2 0:5 / /a rw shared:1 master:2 propagate_from:3 - tmpfs  rw", true, 0, 5, "/", "/a", "tmpfs", ""},
      {"1 2 0:5 / /a rw - tmpfs", true, 0, 5, "/", "/a", "tmpfs", ""},
      {"1 2 0:5 / /a\\9 rw - tmpfs none rw", true, 0, 5, "/", "/a\\9", "tmpfs", "none"},
      {"1 2 0:5 / /a rw tmpfs none rw", false, 0, 0, "", "", "", ""},  // no separator
      {"1 2 05 / /a rw - tmpfs none rw", false, 0, 0, "", "", "", ""},
      {"1 2 0:99999999999 / /a rw - tmpfs none rw", false, 0, 0, "", "", "", ""},
      {"1 2 8:17 garbage", false, 0, 0, "", "", "", ""},
      {"", false, 0, 0, "", "", "", ""},
      {"1 2 0:5 / /" + std::string(SYSINFO_MOUNT_LINE_MAX, 'a') + " rw - tmpfs none rw", false, 0, 0, "", "", "", ""},
  };
  for (const auto& c : cases) {
    SysInfoMount mount = {};
    std::string line = c.line;  // decoded in place
    ASSERT_EQ(SysInfo_ParseMountInfoLine(line.data(), line.size(), &mount), c.ok) << c.line.substr(0, 80);
    if (!c.ok) continue;
    EXPECT_EQ(mount.major, c.major);
    EXPECT_EQ(mount.minor, c.minor);
    EXPECT_EQ(mount.root, c.root);
    EXPECT_EQ(mount.mountPoint, c.mountPoint);
    EXPECT_EQ(mount.fsType, c.fsType);
    EXPECT_EQ(mount.source, c.source);
  }
}

TEST(SurveyDeviceParsersTest, PartitionLinesGiveNumbersAndSysfsNamesOrAreRefused) {
  const struct {
    std::string line;
    bool ok;
    uint32_t major, minor;
    uint64_t blocks;
    const char* name;
  } cases[] = {
      {"   8        1   1048576 sda1", true, 8, 1, 1048576, "sda1"},
      {" 259\t2 18446744073709551615 nvme0n1p2\n", true, 259, 2, UINT64_MAX, "nvme0n1p2"},
      {" 104 0 100 cciss/c0d0", true, 104, 0, 100, "cciss!c0d0"},
      {"major minor  #blocks  name", false, 0, 0, 0, nullptr},
      {"", false, 0, 0, 0, nullptr},
      {"   8 1 100", false, 0, 0, 0, nullptr},
      {"   8 1 100 sda1 extra", false, 0, 0, 0, nullptr},
      {"   8 1 18446744073709551616 sda1", false, 0, 0, 0, nullptr},
      {"4294967296 1 100 sda1", false, 0, 0, 0, nullptr},
      {"8 -1 100 sda1", false, 0, 0, 0, nullptr},
      {"8 1 100 ..", false, 0, 0, 0, nullptr},
      {"8 1 100 " + std::string(SYSINFO_BLOCK_NAME_MAX, 'a'), true, 8, 1, 100, nullptr},
      {"8 1 100 " + std::string(SYSINFO_BLOCK_NAME_MAX + 1, 'a'), false, 0, 0, 0, nullptr},
      {"8 1 100 " + std::string(SYSINFO_MOUNT_LINE_MAX, 'a'), false, 0, 0, 0, nullptr},
  };
  for (const auto& c : cases) {
    SysInfoPartition entry = {};
    std::string line = c.line;  // renamed in place
    ASSERT_EQ(SysInfo_ParsePartitionLine(line.data(), line.size(), &entry), c.ok) << c.line.substr(0, 80);
    if (!c.ok) continue;
    EXPECT_EQ(entry.major, c.major);
    EXPECT_EQ(entry.minor, c.minor);
    EXPECT_EQ(entry.blocks, c.blocks);
    EXPECT_EQ(entry.name, c.name ? c.name : std::string(SYSINFO_BLOCK_NAME_MAX, 'a'));
  }
  // The fixture's table of 15 devices under its heading and blank line.
  std::vector<SysInfoPartition> table;
  SysInfoTableText text;
  ASSERT_EQ(SysInfo_ReadPartitions(kRoot.c_str(), &table, &text), 0);
  ASSERT_EQ(table.size(), 15u);
  EXPECT_EQ(table.front().name, "loop0");
  EXPECT_EQ(table.back().name, "dm-0");
  EXPECT_EQ(SysInfo_ReadPartitions((kRoot + "/nothing").c_str(), &table, &text), ENOENT);
}

// A controller's answers as an HCI socket hands them over: Command Complete events carrying the
// return parameters of one opcode, or a Command Status refusing it.
TEST(SurveyDeviceParsersTest, HciAnswersGiveTheirFieldsOrAreRefused) {
  const std::vector<uint8_t> version = {0x04, 0x0E, 0x0C, 0x01, 0x01, 0x10, 0x00, 0x0A,
                                        0x34, 0x12, 0x0B, 0x5D, 0x00, 0x78, 0x56};
  const struct {
    const char* name;
    std::vector<uint8_t> packet;
    uint16_t opcode;
    bool complete;
    size_t count;
  } cases[] = {
      {"version answer", version, SYSINFO_HCI_READ_LOCAL_VERSION, true, 9},
      {"another opcode's answer", version, SYSINFO_HCI_READ_LOCAL_FEATURES, false, 0},
      {"parameter length past the packet", {0x04, 0x0E, 0x0D, 0x01, 0x01, 0x10, 0x00}, SYSINFO_HCI_READ_LOCAL_VERSION, false, 0},
      {"parameter length short of the opcode", {0x04, 0x0E, 0x02, 0x01, 0x01, 0x10}, SYSINFO_HCI_READ_LOCAL_VERSION, false, 0},
      {"no return parameters", {0x04, 0x0E, 0x03, 0x01, 0x01, 0x10}, SYSINFO_HCI_READ_LOCAL_VERSION, true, 0},
      {"not an event", {0x02, 0x0E, 0x03, 0x01, 0x01, 0x10}, SYSINFO_HCI_READ_LOCAL_VERSION, false, 0},
      {"command status", {0x04, 0x0F, 0x04, 0x01, 0x01, 0x01, 0x10}, SYSINFO_HCI_READ_LOCAL_VERSION, false, 0},
      {"cut short", {0x04, 0x0E}, SYSINFO_HCI_READ_LOCAL_VERSION, false, 0},
  };
  for (const auto& c : cases) {
    const uint8_t* params = nullptr;
    size_t count = 0;
    ASSERT_EQ(SysInfo_ParseHciCommandComplete(c.packet.data(), c.packet.size(), c.opcode, &params, &count), c.complete)
        << c.name;
    if (c.complete) {
      EXPECT_EQ(count, c.count) << c.name;
    }
  }
  const uint8_t* params = nullptr;
  size_t count = 0;
  ASSERT_TRUE(SysInfo_ParseHciCommandComplete(version.data(), version.size(), SYSINFO_HCI_READ_LOCAL_VERSION, &params, &count));
  SysInfoHciVersion facts;
  ASSERT_TRUE(SysInfo_ParseHciVersion(params, count, &facts));
  EXPECT_EQ(facts.hciVersion, 0x0A);
  EXPECT_EQ(facts.hciRevision, 0x1234);
  EXPECT_EQ(facts.lmpVersion, 0x0B);
  EXPECT_EQ(facts.manufacturer, 0x005D);
  EXPECT_EQ(facts.lmpSubversion, 0x5678);
  EXPECT_FALSE(SysInfo_ParseHciVersion(params, count - 1, &facts));
  const uint8_t failed[9] = {0x0C};
  EXPECT_FALSE(SysInfo_ParseHciVersion(failed, sizeof(failed), &facts));

  // Feature bytes are little-endian; the extended page must be the one asked for.
  const uint8_t features[9] = {0x00, 0xBF, 0xFE, 0xCF, 0xFE, 0xDB, 0xFF, 0x7B, 0x87};
  uint64_t bits = 0;
  ASSERT_TRUE(SysInfo_ParseHciFeatures(features, sizeof(features), &bits));
  EXPECT_EQ(bits, 0x877BFFDBFECFFEBFull);
  EXPECT_FALSE(SysInfo_ParseHciFeatures(features, 8, &bits));
  const uint8_t page1[11] = {0x00, 0x01, 0x02, 0x0F, 0, 0, 0, 0, 0, 0, 0x80};
  ASSERT_TRUE(SysInfo_ParseHciExtendedFeatures(page1, sizeof(page1), 1, &bits));
  EXPECT_EQ(bits, 0x800000000000000Full);
  EXPECT_FALSE(SysInfo_ParseHciExtendedFeatures(page1, sizeof(page1), 2, &bits));
  EXPECT_FALSE(SysInfo_ParseHciExtendedFeatures(page1, 10, 1, &bits));

  const std::vector<uint8_t> refused = {0x04, 0x0F, 0x04, 0x0C, 0x01, 0x04, 0x10};
  EXPECT_TRUE(SysInfo_IsHciCommandRefused(refused.data(), refused.size(), SYSINFO_HCI_READ_LOCAL_EXT_FEATURES));
  EXPECT_FALSE(SysInfo_IsHciCommandRefused(refused.data(), refused.size(), SYSINFO_HCI_READ_LOCAL_VERSION));
  const std::vector<uint8_t> pending = {0x04, 0x0F, 0x04, 0x00, 0x01, 0x04, 0x10};
  EXPECT_FALSE(SysInfo_IsHciCommandRefused(pending.data(), pending.size(), SYSINFO_HCI_READ_LOCAL_EXT_FEATURES));
  EXPECT_FALSE(SysInfo_IsHciCommandRefused(refused.data(), 6, SYSINFO_HCI_READ_LOCAL_EXT_FEATURES));
}

// Without Bluetooth in the kernel (or on a controller that is not there) a command fails at once
// with the socket's error instead of waiting.
TEST(SurveyDeviceParsersTest, AnHciCommandWithoutAControllerFailsWithoutWaiting) {
  uint8_t answer[SYSINFO_HCI_EVENT_MAX];
  size_t length = 1;
  const int error = SysInfo_HciCommand(0xFFFF, SYSINFO_HCI_READ_LOCAL_VERSION, nullptr, 0, answer, sizeof(answer), &length);
  EXPECT_NE(error, 0);
  EXPECT_NE(error, ETIMEDOUT);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(SysInfo_HciCommand(-1, SYSINFO_HCI_READ_LOCAL_VERSION, nullptr, 0, answer, sizeof(answer), &length), EINVAL);
}

const char* HidType(const std::vector<uint8_t>& descriptor, int* buttons) {
  SysInfoHidCollections collections;
  if (!SysInfo_ParseHidCollections(descriptor.data(), descriptor.size(), &collections)) return "refused";
  *buttons = collections.buttonInputUsages;
  const struct {
    uint16_t page, usage;
    const char* type;
  } tests[] = {{1, 6, "keyboard"}, {13, 4, "touchscreen"}, {13, 5, "trackpad"}, {1, 2, "mouse"}, {1, 1, "mouse"}};
  for (const auto& t : tests)
    if (HidCollectionMatches(collections, t.page, t.usage)) return t.type;
  return "unknown";
}

TEST(SurveyDeviceParsersTest, HidDescriptorsGiveTheirCollectionsOrAreRefused) {
  std::vector<uint8_t> deep = {0x05, 0x01};
  for (int i = 0; i < SYSINFO_HID_MAX_DEPTH + 1; i++) deep.insert(deep.end(), {0x09, 0x01, 0xA1, 0x00});
  std::vector<uint8_t> deepest(deep.begin(), deep.end() - 4);
  deepest.insert(deepest.end(), SYSINFO_HID_MAX_DEPTH, 0xC0);
  const struct {
    const char* name;
    std::vector<uint8_t> descriptor;
    const char* type;
    int buttons;
  } cases[] = {
      {"touch screen", {0x05, 0x0D, 0x09, 0x04, 0xA1, 0x01, 0xC0}, "touchscreen", 0},
      // A keyboard whose second top collection is a mouse stays a keyboard.
      {"combo", {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0xC0, 0x09, 0x02, 0xA1, 0x01, 0xC0}, "keyboard", 0},
      // A mouse inside a vendor collection is found among the links.
      {"nested mouse", {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x05, 0x01, 0x09, 0x02, 0xA1, 0x00, 0xC0, 0xC0}, "mouse", 0},
      // A four-byte usage names its own page: Generic Desktop Keyboard under a vendor page.
      {"extended usage", {0x06, 0x00, 0xFF, 0x0B, 0x06, 0x00, 0x01, 0x00, 0xA1, 0x01, 0xC0}, "keyboard", 0},
      // Eight button usages in a range reported through a count of 16 variables: 8; an array: its count.
      {"button range",
       {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x05, 0x09, 0x19, 0x01, 0x29, 0x08, 0x95, 0x10, 0x75, 0x01, 0x81, 0x02,
        0x19, 0x01, 0x29, 0x20, 0x95, 0x02, 0x75, 0x08, 0x81, 0x00, 0x91, 0x02, 0xC0},
       "mouse", 10},
      {"vendor", {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0xC0}, "unknown", 0},
      {"empty", {}, "unknown", 0},
      {"nested 32 deep", deepest, "mouse", 0},
      {"nested 33 deep", deep, "refused", 0},
      {"item past the end", {0x05, 0x01, 0x0A, 0x02}, "refused", 0},
      {"long item", {0xFE, 0x00, 0x00}, "refused", 0},
      {"end without collection", {0xC0}, "refused", 0},
  };
  for (const auto& c : cases) {
    int buttons = 0;
    EXPECT_STREQ(HidType(c.descriptor, &buttons), c.type) << c.name;
    EXPECT_EQ(buttons, c.buttons) << c.name;
  }
  std::vector<uint8_t> many;
  for (int i = 0; i <= SYSINFO_HID_MAX_COLLECTIONS + 1; i++) many.insert(many.end(), {0xA1, 0x00, 0xC0});
  int buttons = 0;
  EXPECT_STREQ(HidType(many, &buttons), "refused");
}

TEST(SurveyDeviceParsersTest, AtaIdFilesHoldExactly256Words) {
  std::string words;
  for (int i = 0; i < SYSINFO_ATA_ID_WORDS; i++) words += (i % 8 ? " " : i ? "\n" : "") + std::string(i == 217 ? "1c20" : "4142");
  uint8_t data[SYSINFO_ATA_ID_WORDS * 2];
  ASSERT_TRUE(SysInfo_ParseAtaIdWords(words.data(), words.size(), data));
  EXPECT_EQ(data[0], 0x42);  // little-endian: the text's second character first
  EXPECT_EQ(data[1], 0x41);
  EXPECT_EQ(data[434] | data[435] << 8, 7200);
  const std::string bad[] = {words.substr(0, words.size() - 5), words + " 0000", words.substr(0, words.size() - 1) + "g",
                             words + "0", ""};
  for (const std::string& text : bad) EXPECT_FALSE(SysInfo_ParseAtaIdWords(text.data(), text.size(), data)) << text.size();
}

// What a drive hands back for IDENTIFY DEVICE through the SCSI layer is taken only when it reads
// as IDENTIFY data; a node that is not a block device is never sent the command.
TEST(SurveyDeviceParsersTest, PassThroughIdentifyTakesOnlyWholeCheckedBlocks) {
  auto block = [](bool signed_, int damage) {
    std::vector<uint8_t> data(SYSINFO_ATA_ID_WORDS * 2, 0);
    for (int i = 20; i < 40; i++) data[i] = static_cast<uint8_t>('A' + i % 26);
    if (signed_) {
      data[510] = 0xA5;
      uint8_t sum = 0;
      for (int i = 0; i < 511; i++) sum = static_cast<uint8_t>(sum + data[i]);
      data[511] = static_cast<uint8_t>(-sum);
    }
    data[100] = static_cast<uint8_t>(data[100] + damage);
    return data;
  };
  const struct {
    const char* name;
    std::vector<uint8_t> data;
    bool valid;
  } cases[] = {
      {"signed and summing to zero", block(true, 0), true},
      {"signed, one byte changed", block(true, 1), false},
      {"without the signature", block(false, 7), true},
      {"all zeros", std::vector<uint8_t>(SYSINFO_ATA_ID_WORDS * 2, 0), false},
  };
  for (const auto& c : cases) EXPECT_EQ(SysInfo_IsAtaIdentifyValid(c.data.data()), c.valid) << c.name;

  uint8_t identify[SYSINFO_ATA_ID_WORDS * 2];
  EXPECT_EQ(SysInfo_AtaPassThroughIdentify((kRoot + "/sys/block/sda/size").c_str(), identify), ENOTBLK);
  EXPECT_EQ(SysInfo_AtaPassThroughIdentify((kRoot + "/dev/none").c_str(), identify), ENOENT);
  EXPECT_EQ(SysInfo_AtaPassThroughIdentify("/dev/null", identify), ENOTBLK);
  // A fixture tree's disks are not this machine's nodes.
  EXPECT_FALSE(ScsiMiniportIdentify(kRoot.c_str(), "sda", identify));
}

}  // namespace
