#include "online/platform/hardware_survey_upload.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "online/services/foundation/qv_base64.h"
#include "online/services/foundation/qv_json_node.h"
#include "online/services/foundation/qv_test_support.h"
#include "sysinfo/hardware_report.h"
#include "sysinfo/system_identity.h"

namespace {

// The upload form read back: Base64, then inflate.
std::string Unpack(const char* text) {
  std::vector<uint8_t> compressed(strlen(text));
  compressed.resize(qvBase64::decode(text, static_cast<uint32_t>(strlen(text)), compressed.data(),
                                     static_cast<uint32_t>(compressed.size())));
  std::string json(HARDWARE_SURVEY_MAX_JSON, '\0');
  uLongf length = json.size();
  if (uncompress(reinterpret_cast<Bytef*>(json.data()), &length, compressed.data(), compressed.size()) != Z_OK)
    return "";
  json.resize(length);
  return json;
}

class HardwareSurveyUploadTest : public q7test::QvMemoryTest {
 protected:
  void TearDown() override {
    HardwareReport_SetRoot(nullptr);
    MachineId_Reset();
    QvMemoryTest::TearDown();
  }
};

TEST_F(HardwareSurveyUploadTest, TheReportIsKeptAsBase64OfItsDeflatedText) {
  const std::string root = std::string(Q7_SOURCE_DIR) + "/tests/data/sysinfo/kvm";
  HardwareReport_SetRoot(root.c_str());
  Online_HardwareSurvey* survey = HardwareSurvey_Get();
  survey->ready = 0;
  EXPECT_FALSE(HardwareSurvey_Run(survey, true));
  EXPECT_EQ(survey->ready, 1);
  EXPECT_EQ(survey->surveyDoneBefore, 1);

  const std::string json = Unpack(survey->text);
  ASSERT_FALSE(json.empty()) << survey->text;
  qvJSONNode report;
  ASSERT_TRUE(report.parse(json.c_str(), nullptr)) << json;
  const qvJSONNode* system = report.getObject()->find("system");
  ASSERT_NE(system, nullptr);
  EXPECT_STREQ(system->getObject()->find("uuid")->getText()->getBuffer(), "B34E112D-491D-CBF8-E883-CE9D86D0172C");
  EXPECT_STREQ(system->getObject()->find("manufacturer")->getText()->getBuffer(), "QEMU");
}

TEST_F(HardwareSurveyUploadTest, ATextThatDoesNotDeflateIntoItsAreaStaysAsItIs) {
  Online_HardwareSurvey* survey = HardwareSurvey_Get();
  std::mt19937 random(7);
  std::string noise(60000, ' ');
  for (char& c : noise) c = static_cast<char>('!' + random() % 90);
  memcpy(survey->text, noise.c_str(), noise.size() + 1);
  HardwareSurvey_Compress(survey);
  EXPECT_EQ(std::string(survey->text), noise);

  const std::string small = "{\"system\": {}}";
  memcpy(survey->text, small.c_str(), small.size() + 1);
  HardwareSurvey_Compress(survey);
  EXPECT_EQ(Unpack(survey->text), small);
}

// The text's limits: 65535 characters lose the last one to the terminator, 65536 are dropped and
// leave the survey as it was.
TEST_F(HardwareSurveyUploadTest, AReportTextIsCutAtTheBufferOrDropped) {
  Online_HardwareSurvey* survey = HardwareSurvey_Get();
  std::mt19937 random(11);
  std::string text(65536, ' ');
  for (char& c : text) c = static_cast<char>('!' + random() % 90);  // too random to deflate into 16383
  const struct {
    size_t length;
    bool kept;
    size_t stored;
  } cases[] = {{65535, true, 65534}, {65536, false, 0}, {100000, false, 0}};
  for (const auto& c : cases) {
    std::string json = c.length <= text.size() ? text.substr(0, c.length) : text + std::string(c.length - text.size(), 'x');
    survey->ready = 0;
    strcpy(survey->text, "before");
    EXPECT_EQ(HardwareSurvey_StoreText(survey, json.c_str(), json.size(), false), c.kept) << c.length;
    EXPECT_EQ(survey->ready, c.kept ? 1 : 0) << c.length;
    if (c.kept) {
      EXPECT_EQ(strlen(survey->text), c.stored) << c.length;
      EXPECT_EQ(std::string(survey->text), json.substr(0, c.stored)) << "kept as JSON: it did not deflate";
    } else {
      EXPECT_STREQ(survey->text, "before") << c.length;
    }
  }
}

// A report that deflates is Base64 of the deflated bytes: four characters for every three.
TEST_F(HardwareSurveyUploadTest, TheUploadFormIsFourThirdsOfTheCompressedSize) {
  Online_HardwareSurvey* survey = HardwareSurvey_Get();
  std::string json = "{\"devices\": [";
  for (int i = 0; json.size() < 4000; i++) json += "{\"name\": \"device " + std::to_string(i) + "\", \"kind\": 3},";
  json += "{}]}";
  ASSERT_TRUE(HardwareSurvey_StoreText(survey, json.c_str(), json.size(), true));
  const size_t text = strlen(survey->text);
  std::vector<uint8_t> decoded(text);
  const uint32_t bytes = qvBase64::decode(survey->text, static_cast<uint32_t>(text), decoded.data(),
                                          static_cast<uint32_t>(decoded.size()));
  ASSERT_GT(bytes, 0u);
  EXPECT_LT(bytes, json.size() / 4) << "repetitive text deflates well";
  EXPECT_EQ(text, (bytes + 2) / 3 * 4);
  EXPECT_EQ(Unpack(survey->text), json);
  EXPECT_EQ(survey->surveyDoneBefore, 1);
}

}  // namespace
