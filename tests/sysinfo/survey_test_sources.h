#pragma once
// A machine of the tests' own for the survey: CPUID from a table of leaves, Vulkan devices and
// desktop monitors from lists. Leaves not in the table read as zeros.

#include <cstdint>
#include <vector>

#include "sysinfo/survey_sources.h"

namespace q7test {

struct CpuidRow {
  uint32_t leaf, subleaf;
  uint32_t eax, ebx, ecx, edx;
};

struct SurveyTestMachine {
  std::vector<CpuidRow> cpuid;
  std::vector<SysInfoVulkanDevice> vulkan;
  std::vector<SysInfoDisplay> displays;
  const char* pciIds = "/nonexistent/pci.ids";
};

inline SurveyTestMachine*& CurrentSurveyTestMachine() {
  static SurveyTestMachine* machine = nullptr;
  return machine;
}

// Points the survey at machine (null: the real one again); the machine must outlive the builds.
inline void UseSurveyTestMachine(SurveyTestMachine* machine) {
  static SurveySources sources;
  CurrentSurveyTestMachine() = machine;
  if (!machine) {
    HardwareReport_SetSources(nullptr);
    return;
  }
  sources.cpuId = [](uint32_t leaf, uint32_t subleaf, uint32_t out[4]) {
    out[0] = out[1] = out[2] = out[3] = 0;
    for (const CpuidRow& r : CurrentSurveyTestMachine()->cpuid) {
      if (r.leaf != leaf || r.subleaf != subleaf) continue;
      out[0] = r.eax, out[1] = r.ebx, out[2] = r.ecx, out[3] = r.edx;
    }
  };
  sources.vulkanDevices = [](SysInfoVulkanDevice* out, int max) {
    int n = 0;
    for (const auto& d : CurrentSurveyTestMachine()->vulkan)
      if (n < max) out[n++] = d;
    return n;
  };
  sources.displays = [](SysInfoDisplay* out, int max) {
    int n = 0;
    for (const auto& d : CurrentSurveyTestMachine()->displays)
      if (n < max) out[n++] = d;
    return n;
  };
  sources.pciIds = machine->pciIds;
  HardwareReport_SetSources(&sources);
}

}  // namespace q7test

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "online/services/foundation/qv_test_support.h"
#include "sysinfo/hardware_report.h"
#include "sysinfo/survey_log.h"

namespace q7test {

inline std::string SysInfoFixture(const char* machine) {
  return std::string(Q7_SOURCE_DIR) + "/tests/data/sysinfo/" + machine;
}

inline std::string PrintJson(const qvJSONNode& node) {
  std::string text(static_cast<size_t>(node.writeText(nullptr, 0)) + 1, '\0');
  node.writeText(text.data(), static_cast<uint32_t>(text.size()));
  text.pop_back();
  return text;
}

// A member as printed, "" when it is absent.
inline std::string JsonMember(const qvJSONNode& object, const char* name) {
  const qvJSONNode* node = object.getObject() ? object.getObject()->find(name) : nullptr;
  return node ? PrintJson(*node) : "";
}

// Every leaf of a tree by its dotted path (arrays by index), as printed: trees compared this
// way do not depend on the order of members.
inline void FlattenJson(const qvJSONNode& node, const std::string& path, std::map<std::string, std::string>* out) {
  if (const qvJSONObject* object = node.getObject(); object && object->getCount()) {
    for (const qvJSONObject::Entry* e = object->first(); e; e = object->next(e))
      FlattenJson(e->value, path.empty() ? e->name.getBuffer() : path + "." + e->name.getBuffer(), out);
    return;
  }
  if (const qvJSONArray* array = node.getArray(); array && array->getCount()) {
    for (uint32_t i = 0; i < array->getCount(); ++i)
      FlattenJson(*array->get(i), path + "[" + std::to_string(i) + "]", out);
    return;
  }
  (*out)[path] = PrintJson(node);
}
inline std::map<std::string, std::string> FlatJson(const qvJSONNode& node) {
  std::map<std::string, std::string> out;
  FlattenJson(node, "", &out);
  return out;
}
inline std::map<std::string, std::string> FlatJson(const char* text) {
  qvJSONNode node;
  EXPECT_TRUE(node.parse(text, nullptr)) << text;
  return FlatJson(node);
}

struct SurveyRecord {
  int32_t level;
  std::string context;
};

// A section's test: a machine of the test's own, a tree of files (a fixture, or a temporary
// folder the test writes), the log's records.
class SurveySectionTest : public QvMemoryTest, public SurveyLogSink {
 protected:
  void SetUp() override {
    QvMemoryTest::SetUp();
    SurveyLog::get().sinks = {this};
    UseSurveyTestMachine(&machine);
  }
  void TearDown() override {
    SurveyLog::get().sinks.clear();
    UseSurveyTestMachine(nullptr);
    HardwareReport_SetRoot(nullptr);
    if (!m_temp.empty()) std::filesystem::remove_all(m_temp);
    QvMemoryTest::TearDown();
  }
  void receive(const SurveyLogRecord& record) override { records.push_back({record.level, record.context}); }
  void UseRoot(const std::string& root) {
    m_root = root;
    HardwareReport_SetRoot(m_root.c_str());
  }
  // An empty temporary tree (or a copy of a fixture), made the survey's root.
  std::string TempRoot(const char* fixture = nullptr) {
    if (!m_temp.empty()) std::filesystem::remove_all(m_temp);
    char folder[] = "/tmp/survey_section_XXXXXX";
    EXPECT_NE(mkdtemp(folder), nullptr);
    m_temp = folder;
    if (fixture)
      std::filesystem::copy(SysInfoFixture(fixture), m_temp,
                            std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    UseRoot(m_temp);
    return m_temp;
  }
  // Writes a file below the root, making its folders.
  void WriteFile(const std::string& path, const std::string& bytes) {
    const std::filesystem::path full = m_root + "/" + path;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary | std::ios::trunc) << bytes;
  }
  // The system object a section builder leaves.
  template <typename Builder>
  qvJSONNode RunSection(Builder builder) {
    qvJSONNode system(QV_JSON_OBJECT);
    records.clear();
    builder(&system);
    return system;
  }

  SurveyTestMachine machine;
  std::vector<SurveyRecord> records;
  std::string m_root;
  std::string m_temp;
};

}  // namespace q7test
