// The input devices section: the HID mice and keyboards the input layer knows, then every hidraw
// device, each listed once, typed by the collections of its report descriptor; and the USB
// Bluetooth radio.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sysinfo_linux.h"
#include "sysinfo/hardware_report.h"
#include "sysinfo/survey_devices.h"
#include "sysinfo/survey_log.h"
#include "sysinfo/survey_utils.h"

namespace {

constexpr size_t INPUT_MAX_DEVICES = 256;
constexpr uint32_t HID_BUS_USB = 3;
constexpr uint32_t HID_BUS_BLUETOOTH = 5;
// EV_REP: the input layer repeats keys of keyboards only.
constexpr uint64_t INPUT_EVENT_REPEAT = 1u << 20;

struct HidTypeTest {
  uint16_t usagePage;
  uint16_t usage;
  const char* type;
};
// The first that matches decides.
constexpr HidTypeTest HID_TYPE_TESTS[] = {
    {1, 6, "keyboard"}, {13, 4, "touchscreen"}, {13, 5, "trackpad"}, {1, 2, "mouse"}, {1, 1, "mouse"},
};

enum InputPass { INPUT_PASS_MOUSE, INPUT_PASS_KEYBOARD };

// A HID device's folder name: "0003:046D:C52B.0001".
bool Input_IsHidName(const std::string& name) {
  if (name.size() != 19 || name[4] != ':' || name[9] != ':' || name[14] != '.') return false;
  for (size_t i = 0; i < name.size(); i++)
    if (i != 4 && i != 9 && i != 14 && !isxdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

std::string Input_UeventValue(const std::string& uevent, const char* key) {
  std::string value;
  SurveyDevices_FindLine(uevent, std::string(key) + "=", &value);
  return value;
}

// The HID folders of the input layer's mice or keyboards, in its order.
void Input_DevicesOfPass(const char* root, InputPass pass, std::vector<std::string>* folders) {
  std::string table;
  SysInfo_ReadFile(root, "proc/bus/input/devices", &table, SYSINFO_TABLE_LIMIT);
  std::string sysfs, handlers;
  uint64_t events = 0;
  auto finish = [&]() {
    const bool mouse = handlers.find("mouse") != std::string::npos;
    const bool keyboard = handlers.find("kbd") != std::string::npos && (events & INPUT_EVENT_REPEAT);
    if (pass == INPUT_PASS_MOUSE ? mouse : keyboard) {
      // The HID device is the folder above input/inputN.
      size_t at = 0;
      std::string path;
      while (at < sysfs.size()) {
        size_t next = sysfs.find('/', at + 1);
        if (next == std::string::npos) next = sysfs.size();
        const std::string name = sysfs.substr(at + 1, next - at - 1);
        path = sysfs.substr(0, next);
        if (Input_IsHidName(name)) {
          if (folders->size() < INPUT_MAX_DEVICES) folders->push_back("sys" + path);
          break;
        }
        at = next;
      }
    }
    sysfs.clear();
    handlers.clear();
    events = 0;
  };
  for (size_t start = 0; start <= table.size();) {
    size_t stop = table.find('\n', start);
    if (stop == std::string::npos) stop = table.size();
    const std::string line = table.substr(start, stop - start);
    if (line.empty()) finish();
    else if (StartsWith(line, "S: Sysfs=")) sysfs = line.substr(9);
    else if (StartsWith(line, "H: Handlers=")) handlers = " " + line.substr(12) + " ";
    else if (StartsWith(line, "B: EV=")) events = strtoull(line.c_str() + 6, nullptr, 16);
    start = stop + 1;
  }
}

bool Input_ReadText(const char* root, const std::string& path, std::string* out) {
  char text[SYSINFO_READ_LIMIT];
  if (SysInfo_ReadText(root, path.c_str(), text, sizeof(text)) != 0 || !text[0]) return false;
  *out = text;
  return true;
}

}  // namespace

bool HidCollectionMatches(const SysInfoHidCollections& collections, uint16_t usagePage, uint16_t usage) {
  if (!collections.haveTop) return false;
  if (collections.top.page == usagePage && collections.top.usage == usage) return true;
  for (int i = 0; i < collections.count; i++)
    if (collections.links[i].page == usagePage && collections.links[i].usage == usage) return true;
  return false;
}

// One HID device, given its folder below the root; seen holds the devices already listed.
bool AddHidDevice(qvJSONNode* system, const std::string& folder, std::vector<std::string>* seen) {
  const char* root = HardwareReport_GetRoot();
  std::string uevent;
  if (SysInfo_ReadFile(root, (folder + "/uevent").c_str(), &uevent, SYSINFO_READ_LIMIT) != 0) return false;
  const std::string key = Input_UeventValue(uevent, "HID_ID") + "|" + Input_UeventValue(uevent, "HID_PHYS") + "|" +
                          Input_UeventValue(uevent, "HID_UNIQ");
  if (std::find(seen->begin(), seen->end(), key) != seen->end()) return false;
  seen->push_back(key);
  unsigned bus = 0, vendor = 0, product = 0;
  char end = 0;
  if (sscanf(Input_UeventValue(uevent, "HID_ID").c_str(), "%x:%x:%x%c", &bus, &vendor, &product, &end) != 3)
    return false;
  uint8_t descriptor[SYSINFO_READ_LIMIT];
  size_t length = 0;
  SysInfoHidCollections collections;
  // The call texts of the survey log are the same on every platform, so that logs compare.
  const bool parsed =
      SysInfo_ReadBytes(root, (folder + "/report_descriptor").c_str(), descriptor, sizeof(descriptor), &length) == 0 &&
      SysInfo_ParseHidCollections(descriptor, length, &collections);
  if (!LogSurveyResult(parsed, "HidD_GetPreparsedDataFunc( deviceObject, &devicePreparsedData )", "hid", __FILE__, __LINE__))
    return false;

  qvJSONNode device(QV_JSON_OBJECT);
  HardwareReport_WriteUInt64(&device, "product_id", product & 0xFFFF);
  HardwareReport_WriteUInt64(&device, "vendor_id", vendor & 0xFFFF);
  // The strings of the USB device above the HID interface.
  std::string text;
  if (bus == HID_BUS_USB &&
      LogSurveyResult(Input_ReadText(root, folder + "/../../manufacturer", &text),
                      "HidD_GetManufacturerStringFunc( deviceObject, manufacturerWSTR, sizeof( manufacturerWSTR ) )",
                      "hid", __FILE__, __LINE__))
    HardwareReport_WriteString(&device, "manufacturer", text.c_str());
  if (bus == HID_BUS_USB &&
      LogSurveyResult(Input_ReadText(root, folder + "/../../product", &text),
                      "HidD_GetProductStringFunc( deviceObject, productWSTR, sizeof( productWSTR ) )", "hid",
                      __FILE__, __LINE__))
    HardwareReport_WriteString(&device, "product_name", text.c_str());
  const char* type = "unknown";
  for (const HidTypeTest& test : HID_TYPE_TESTS) {
    if (HidCollectionMatches(collections, test.usagePage, test.usage)) {
      type = test.type;
      break;
    }
  }
  HardwareReport_WriteString(&device, "type", type);
  if (!strcmp(type, "mouse")) HardwareReport_WriteUInt64(&device, "pointer_button_count", collections.buttonInputUsages);
  HardwareReport_WriteString(&device, "transport",
                             bus == HID_BUS_USB ? "usb" : bus == HID_BUS_BLUETOOTH ? "bluetooth" : "unknown");
  return system->getObject()->find("input_devices")->getArray()->append(device);
}

bool AddHidDevicesOfClass(qvJSONNode* system, const std::vector<std::string>& folders, std::vector<std::string>* seen) {
  for (const std::string& folder : folders) AddHidDevice(system, folder, seen);
  return true;
}

bool AddInputDevices(qvJSONNode* system) {
  HardwareReport_WriteMember(system, "input_devices", qvJSONNode(QV_JSON_ARRAY));
  const char* root = HardwareReport_GetRoot();
  std::vector<std::string> seen, folders;
  Input_DevicesOfPass(root, INPUT_PASS_MOUSE, &folders);
  AddHidDevicesOfClass(system, folders, &seen);
  folders.clear();
  Input_DevicesOfPass(root, INPUT_PASS_KEYBOARD, &folders);
  AddHidDevicesOfClass(system, folders, &seen);
  std::vector<std::string> nodes;
  SysInfo_ListFolder(root, "sys/class/hidraw", SurveyDevices_CollectName, &nodes);
  std::sort(nodes.begin(), nodes.end());
  folders.clear();
  for (const std::string& node : nodes) folders.push_back("sys/class/hidraw/" + node + "/device");
  AddHidDevicesOfClass(system, folders, &seen);
  return true;
}

static bool Input_ReadHexId(const char* root, const std::string& path, uint32_t* out) {
  std::string text;
  if (!Input_ReadText(root, path, &text)) return false;
  char* end = nullptr;
  const unsigned long value = strtoul(text.c_str(), &end, 16);
  if (*end || value > 0xFFFF) return false;
  *out = static_cast<uint32_t>(value);
  return true;
}

// The number N of a controller named "hciN".
static bool Input_ParseHciIndex(const std::string& name, int* out) {
  if (name.size() < 4 || name.size() > 8 || name.compare(0, 3, "hci") != 0) return false;
  int value = 0;
  for (size_t i = 3; i < name.size(); i++) {
    if (name[i] < '0' || name[i] > '9') return false;
    value = value * 10 + (name[i] - '0');
  }
  if (value > 0xFFFF) return false;
  *out = value;
  return true;
}

// The controller's version and features, then its first page of extended features; each group
// only when its commands are answered.
static void Input_AddRadioFacts(qvJSONNode* radio, int device) {
  uint8_t answer[SYSINFO_HCI_EVENT_MAX];
  size_t length = 0;
  SysInfoHciVersion version;
  uint64_t features = 0;
  if (SysInfo_HciCommand(device, SYSINFO_HCI_READ_LOCAL_VERSION, nullptr, 0, answer, sizeof(answer), &length) == 0 &&
      SysInfo_ParseHciVersion(answer, length, &version) &&
      SysInfo_HciCommand(device, SYSINFO_HCI_READ_LOCAL_FEATURES, nullptr, 0, answer, sizeof(answer), &length) == 0 &&
      SysInfo_ParseHciFeatures(answer, length, &features)) {
    HardwareReport_WriteUInt64(radio, "hci_version", version.hciVersion);
    HardwareReport_WriteUInt64(radio, "hci_revision", version.hciRevision);
    HardwareReport_WriteUInt64(radio, "manufacturer_id", version.manufacturer);
    HardwareReport_WriteUInt64(radio, "lmp_version", version.lmpVersion);
    HardwareReport_WriteUInt64(radio, "lmp_subversion", version.lmpSubversion);
    HardwareReport_WriteUInt64(radio, "features", features);
  }
  const uint8_t page = 1;
  uint64_t extended = 0;
  if (SysInfo_HciCommand(device, SYSINFO_HCI_READ_LOCAL_EXT_FEATURES, &page, 1, answer, sizeof(answer), &length) == 0 &&
      SysInfo_ParseHciExtendedFeatures(answer, length, page, &extended))
    HardwareReport_WriteUInt64(radio, "features_ext_1", extended);
}

// One radio of the Bluetooth class: described only when a USB device carries it.
bool AddBluetoothRadioInfo(qvJSONNode* system, const std::string& name) {
  const char* root = HardwareReport_GetRoot();
  const std::string usb = "sys/class/bluetooth/" + name + "/device/..";
  uint32_t vendor = 0, product = 0;
  Input_ReadHexId(root, usb + "/idVendor", &vendor);
  Input_ReadHexId(root, usb + "/idProduct", &product);
  if (vendor == 0 && product == 0) return false;
  qvJSONNode radio(QV_JSON_OBJECT);
  HardwareReport_WriteUInt64(&radio, "vendor_id", vendor);
  HardwareReport_WriteUInt64(&radio, "product_id", product);
  // The controller is asked only on this machine: a fixture tree's radios are not its controllers.
  int device = 0;
  if (!strcmp(root, SYSINFO_MACHINE_ROOT) && Input_ParseHciIndex(name, &device)) Input_AddRadioFacts(&radio, device);
  return HardwareReport_WriteMember(system, "bluetooth_radio", radio);
}

bool AddBluetoothRadio(qvJSONNode* system) {
  std::vector<std::string> names;
  if (SysInfo_ListFolder(HardwareReport_GetRoot(), "sys/class/bluetooth", SurveyDevices_CollectName, &names) != 0) return false;
  std::sort(names.begin(), names.end());
  for (const std::string& name : names)
    if (StartsWith(name, "hci") && name.find(':') == std::string::npos) AddBluetoothRadioInfo(system, name);
  return true;
}
