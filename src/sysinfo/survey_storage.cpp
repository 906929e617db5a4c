// The storage devices section: one object per disk of /sys/block, with its capacity, kind,
// rotation rate, identity texts and volumes.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sysinfo_linux.h"
#include "sysinfo/hardware_report.h"
#include "sysinfo/survey_devices.h"
#include "sysinfo/survey_utils.h"

namespace {

struct AtaIdentifyField {
  const char* member;
  int byteOffset;
  int byteLength;
};
// Serial number, model number and firmware revision of the IDENTIFY DEVICE data.
constexpr AtaIdentifyField ATA_IDENTIFY_FIELDS[] = {
    {"serial_number", 20, 20},
    {"model", 54, 40},
    {"firmware_revision", 46, 8},
};
constexpr int ATA_ROTATION_RATE_WORD = 217;

}  // namespace

void SwapBytePairs(std::string* text) {
  for (size_t i = 0; i + 1 < text->size(); i += 2) std::swap((*text)[i], (*text)[i + 1]);
}

static std::string Storage_Trim(const std::string& text) { return TrimLeft(TrimRight(text)); }

static bool Storage_HasMember(qvJSONNode* object, const char* name) { return object->getObject()->find(name) != nullptr; }

// Names of whole disks: partitions are not in /sys/block, and loop, ram, zram, device-mapper and
// md devices are views of other storage.
static bool Storage_IsListedDisk(const char* name) {
  static const char* const skipped[] = {"loop", "ram", "zram", "dm-", "md"};
  for (const char* prefix : skipped)
    if (!strncmp(name, prefix, strlen(prefix))) return false;
  return name[0] != '.';
}

// The libata port folder above a disk holds link*/dev*/ata_device/dev*/id.
static bool Storage_FindAtaId(const char* root, const std::string& disk, std::string* path) {
  const std::string port = "sys/block/" + disk + "/device/../../..";
  std::vector<std::string> links, devices;
  SysInfo_ListFolder(root, port.c_str(), SurveyDevices_CollectName, &links);
  for (const std::string& link : links) {
    if (link.compare(0, 4, "link")) continue;
    devices.clear();
    SysInfo_ListFolder(root, (port + "/" + link).c_str(), SurveyDevices_CollectName, &devices);
    for (const std::string& device : devices) {
      if (device.compare(0, 3, "dev")) continue;
      *path = port + "/" + link + "/" + device + "/ata_device/" + device + "/id";
      return true;
    }
  }
  return false;
}

// The IDENTIFY DEVICE data libata read from the drive.
bool SmartIdentify(const char* root, const char* disk, uint8_t identify[SYSINFO_ATA_ID_WORDS * 2]) {
  std::string path, text;
  if (!Storage_FindAtaId(root, disk, &path)) return false;
  if (SysInfo_ReadFile(root, path.c_str(), &text, SYSINFO_READ_LIMIT) != 0) return false;
  return SysInfo_ParseAtaIdWords(text.data(), text.size(), identify);
}

// The same data asked of the drive itself through the SCSI layer, for an ATA drive libata does not
// drive. Only this machine's drives are asked: a fixture tree's disks are not its nodes.
bool ScsiMiniportIdentify(const char* root, const char* disk, uint8_t identify[SYSINFO_ATA_ID_WORDS * 2]) {
  if (strcmp(root, SYSINFO_MACHINE_ROOT) != 0 || strncmp(disk, "sd", 2) != 0) return false;
  const std::string node = std::string("/dev/") + disk;
  return SysInfo_AtaPassThroughIdentify(node.c_str(), identify) == 0;
}

bool GetAtaRotationRate(const char* root, const char* disk, uint32_t* rate) {
  uint8_t identify[SYSINFO_ATA_ID_WORDS * 2];
  if (!SmartIdentify(root, disk, identify) && !ScsiMiniportIdentify(root, disk, identify)) return false;
  *rate = identify[ATA_ROTATION_RATE_WORD * 2] | identify[ATA_ROTATION_RATE_WORD * 2 + 1] << 8;
  return true;
}

static void Storage_ApplyIdentify(qvJSONNode* device, const uint8_t* identify) {
  for (const AtaIdentifyField& field : ATA_IDENTIFY_FIELDS) {
    const char* bytes = reinterpret_cast<const char*>(identify + field.byteOffset);
    std::string text(bytes, strnlen(bytes, static_cast<size_t>(field.byteLength)));
    if (text.empty() || Storage_HasMember(device, field.member)) continue;
    SwapBytePairs(&text);
    text = Storage_Trim(text);
    if (!text.empty()) HardwareReport_WriteString(device, field.member, text.c_str());
  }
}

bool QueryStorageProperty(const char* root, const char* disk, const char* property, std::string* out) {
  char text[SYSINFO_READ_LIMIT];
  const std::string path = std::string("sys/block/") + disk + "/" + property;
  if (SysInfo_ReadText(root, path.c_str(), text, sizeof(text)) != 0 || !text[0]) return false;
  *out = text;
  return true;
}

static bool Storage_ReadNumber(const char* root, const char* disk, const char* property, uint64_t* out) {
  std::string text;
  if (!QueryStorageProperty(root, disk, property, &text)) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || value > (UINT64_MAX - 9) / 10) return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  *out = value;
  return true;
}

// The storage stack's own description of the drive: model, revision and serial as the kernel
// keeps them. Its texts are in order already, so the serial is not swapped.
static void Storage_ApplyDescriptor(const char* root, const char* disk, qvJSONNode* device) {
  std::string text;
  if (Storage_HasMember(device, "serial_number") &&
      (QueryStorageProperty(root, disk, "device/serial", &text) || QueryStorageProperty(root, disk, "serial", &text))) {
    text = Storage_Trim(text);
    if (!text.empty()) HardwareReport_WriteString(device, "serial_number", text.c_str());
  }
  if (!Storage_HasMember(device, "model") && QueryStorageProperty(root, disk, "device/model", &text) &&
      !(text = Storage_Trim(text)).empty())
    HardwareReport_WriteString(device, "model", text.c_str());
  if (!Storage_HasMember(device, "firmware_revision") &&
      (QueryStorageProperty(root, disk, "device/rev", &text) || QueryStorageProperty(root, disk, "device/firmware_rev", &text)) &&
      !(text = Storage_Trim(text)).empty())
    HardwareReport_WriteString(device, "firmware_revision", text.c_str());
}

static bool Storage_IsVirtualBus(const char* root, const char* disk) {
  std::string alias;
  if (!QueryStorageProperty(root, disk, "device/modalias", &alias)) return false;
  return StartsWith(alias, "virtio:") || StartsWith(alias, "xen:");
}

// The SCSI host drivers of hardware RAID controllers: each disk of theirs is a logical drive.
constexpr const char* STORAGE_RAID_DRIVERS[] = {"megaraid_sas", "megaraid_mbox", "megaraid", "hpsa",  "aacraid", "arcmsr",
                                                "3w-9xxx",      "3w-sas",        "3w-xxxx",  "esas2r", "ips",     "stex"};

// Whether the SCSI host the disk hangs on is driven by a RAID controller's driver.
static bool Storage_IsRaidAdapter(const char* root, const char* disk) {
  std::vector<std::string> hosts;
  const std::string folder = std::string("sys/block/") + disk + "/device/../../scsi_host";
  if (SysInfo_ListFolder(root, folder.c_str(), SurveyDevices_CollectName, &hosts) != 0 || hosts.size() != 1) return false;
  std::string driver;
  if (!QueryStorageProperty(root, disk, ("device/../../scsi_host/" + hosts[0] + "/proc_name").c_str(), &driver))
    return false;
  for (const char* name : STORAGE_RAID_DRIVERS)
    if (driver == name) return true;
  return false;
}

bool AddStorageDevice(qvJSONNode* system, const char* disk, const VolumeTables& tables) {
  const char* root = HardwareReport_GetRoot();
  uint64_t sectors = 0;
  const bool haveSize = Storage_ReadNumber(root, disk, "size", &sectors);
  std::string dev;
  if (!haveSize && !QueryStorageProperty(root, disk, "dev", &dev)) return false;

  // Built where it lies in the list: appending a built one would copy it, volumes and all.
  qvJSONNode* member = system->getObject() ? system->getObject()->find("storage_devices") : nullptr;
  qvJSONArray* list = member ? member->getArray() : nullptr;
  if (!list || !list->append(qvJSONNode(QV_JSON_OBJECT))) return false;
  qvJSONNode& device = *list->get(list->getCount() - 1);
  std::string text;
  if (QueryStorageProperty(root, disk, "device/model", &text) && !(text = Storage_Trim(text)).empty()) {
    std::string vendor;
    if (QueryStorageProperty(root, disk, "device/vendor", &vendor) && !(vendor = Storage_Trim(vendor)).empty() &&
        vendor != "ATA")
      text = vendor + " " + text;
    HardwareReport_WriteString(&device, "product_name", text.c_str());
  }
  bool solidState = false;
  uint64_t rotational = 0;
  if (Storage_ReadNumber(root, disk, "queue/rotational", &rotational)) solidState = rotational == 0;
  uint32_t rate = 0;
  if (GetAtaRotationRate(root, disk, &rate)) {
    if (rate == 1) solidState = true;
    if (rate > 1) HardwareReport_WriteUInt64(&device, "rotations_per_min", rate);
  }
  HardwareReport_WriteString(&device, "device_type", "other");
  // A drive without a medium reports no size, like a failed geometry query.
  if (haveSize && sectors > 0 && sectors <= UINT64_MAX / 512) {
    HardwareReport_WriteUInt64(&device, "capacity", sectors * 512);
    uint64_t removable = 1;
    if (Storage_ReadNumber(root, disk, "removable", &removable) && removable == 0)
      HardwareReport_WriteString(&device, "device_type", solidState ? "solidstate" : "harddisk");
    if (Storage_IsRaidAdapter(root, disk)) HardwareReport_WriteString(&device, "device_type", "raid");
    if (Storage_IsVirtualBus(root, disk)) HardwareReport_WriteString(&device, "device_type", "virtual");
  }
  uint8_t identify[SYSINFO_ATA_ID_WORDS * 2];
  // The drive is asked itself only when libata has not read the same data already.
  if (SmartIdentify(root, disk, identify)) Storage_ApplyIdentify(&device, identify);
  else if (ScsiMiniportIdentify(root, disk, identify)) Storage_ApplyIdentify(&device, identify);
  Storage_ApplyDescriptor(root, disk, &device);
  AddDiskVolumes(&device, disk, tables.mounts, tables);
  return true;
}

bool AddStorageDevicesOfClass(qvJSONNode* system, const VolumeTables& tables) {
  std::vector<std::string> names;
  if (SysInfo_ListFolder(HardwareReport_GetRoot(), "sys/block", SurveyDevices_CollectName, &names) != 0) return false;
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    // The paths of a multipath NVMe namespace are hidden behind the namespace's own disk.
    uint64_t hidden = 0;
    if (!Storage_IsListedDisk(name.c_str()) ||
        (Storage_ReadNumber(HardwareReport_GetRoot(), name.c_str(), "hidden", &hidden) && hidden))
      continue;
    AddStorageDevice(system, name.c_str(), tables);
  }
  return true;
}

bool AddStorageDevices(qvJSONNode* system) {
  HardwareReport_WriteMember(system, "storage_devices", qvJSONNode(QV_JSON_ARRAY));
  const SysInfoRootHold hold(HardwareReport_GetRoot());
  VolumeTables tables;
  ReadVolumeTables(&tables);
  AddStorageDevicesOfClass(system, tables);
  return true;
}
