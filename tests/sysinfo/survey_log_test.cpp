/*
 * Checks what the survey log hands to its sinks when code reports errors and call results. The
 * fixture makes its own recording sink the log's sole sink, and the tests then call LogSurveyError
 * and LogSurveyResult and compare the captured records with expected texts, levels and paths. The
 * log is one object shared by the whole process, so TearDown puts sinks, minimum level and base
 * path back for the next test.
 */
#include "sysinfo/survey_log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

class RecordingSink : public SurveyLogSink {
 public:
  void receive(const SurveyLogRecord& record) override { records.push_back(record); }
  std::vector<SurveyLogRecord> records;
};

class SurveyLogTest : public testing::Test {
 protected:
  void SetUp() override { SurveyLog::get().sinks = {&m_sink}; }
  void TearDown() override {
    SurveyLog& log = SurveyLog::get();
    // The log holds a raw pointer to m_sink, which dies with the fixture, so the pointer has to be
    // gone by then.
    log.sinks.clear();
    log.minimumLevel = 0;
    log.basePath.clear();
  }
  RecordingSink m_sink;
};

TEST_F(SurveyLogTest, ErrorRecordsCarryTheirKindCodeAndText) {
  const SurveyError base(5);
  // The top bit is set, so the decimal in brackets must be the signed 32-bit reading: 0x80004005
  // less 2^32 is -2147467259.
  const SurveyError negative(0x80004005u);
  const Win32Error missing(ENOENT);
  const Win32Error denied(EACCES);
  const struct {
    const SurveyError& error;
    const char* message;
  } cases[] = {
      {base, "error 0x00000005 (5): Unknown"},
      {negative, "error 0x80004005 (-2147467259): Unknown"},
      {missing, "Win32 Error 0x00000002 (2): No such file or directory"},
      {denied, "Win32 Error 0x0000000d (13): Permission denied"},
  };
  // The call sees just a SurveyError&, yet the Win32Error entries must still print their own
  // prefix and the errno text.
  for (const auto& c : cases) LogSurveyError(SURVEY_LEVEL_ERROR, "system_linux", "a.cpp", 53, c.error);
  ASSERT_EQ(m_sink.records.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(m_sink.records[i].message, cases[i].message);
    EXPECT_EQ(m_sink.records[i].level, SURVEY_LEVEL_ERROR);
    EXPECT_EQ(m_sink.records[i].context, "system_linux");
    EXPECT_EQ(m_sink.records[i].line, 53u);
  }
}

TEST_F(SurveyLogTest, LevelsBelowTheMinimumAndLogsWithoutSinksWriteNothing) {
  SurveyLog::get().minimumLevel = SURVEY_LEVEL_WARNING;
  LogSurveyError(SURVEY_LEVEL_NOTICE, "c", "f", 1, SurveyError(1));
  // The minimum itself passes: line number 2 below shows that it is the warning that arrived and
  // the notice that was dropped.
  LogSurveyError(SURVEY_LEVEL_WARNING, "c", "f", 2, SurveyError(2));
  ASSERT_EQ(m_sink.records.size(), 1u);
  EXPECT_EQ(m_sink.records[0].line, 2u);

  // Without sinks there must be no fallback to the console, and the count stays at the one record
  // from the first half.
  SurveyLog::get().sinks.clear();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  LogSurveyError(SURVEY_LEVEL_ERROR, "c", "f", 3, Win32Error(ENOENT));
  LogSurveyResult(0, "HidD_GetAttributes", "hid", "f", 4);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(m_sink.records.size(), 1u);
}

TEST_F(SurveyLogTest, CallResultsAreLoggedAndPassedOn) {
  // The result comes back unchanged, so a call can be wrapped in place. Nonzero counts as success
  // and zero as failure.
  EXPECT_EQ(LogSurveyResult(7, "HidD_GetAttributes", "hid", "f", 1), 7);
  EXPECT_EQ(LogSurveyResult(0, "HidD_GetAttributes", "hid", "f", 2), 0);
  ASSERT_EQ(m_sink.records.size(), 2u);
  EXPECT_EQ(m_sink.records[0].level, SURVEY_LEVEL_SUCCESS);
  EXPECT_EQ(m_sink.records[0].message, "HidD_GetAttributes: success");
  EXPECT_EQ(m_sink.records[1].level, SURVEY_LEVEL_ERROR);
  EXPECT_EQ(m_sink.records[1].message, "HidD_GetAttributes: failed");
}

TEST_F(SurveyLogTest, SourceFilesAreRelativeToTheBaseFolder) {
  const struct {
    const char* base;
    const char* file;
    const char* relative;
  } cases[] = {
      {"", "/src/sysinfo/a.cpp", "/src/sysinfo/a.cpp"},
      {"/src", "/src/sysinfo/a.cpp", "sysinfo/a.cpp"},
      {"/src/", "/src/sysinfo/a.cpp", "sysinfo/a.cpp"},
      {"/src/platform", "/src/sysinfo/a.cpp", "../sysinfo/a.cpp"},
      {"/srcx", "/src/a.cpp", "../src/a.cpp"},
      {"/src", "sysinfo/a.cpp", "sysinfo/a.cpp"},
      {"relative", "/src/a.cpp", "/src/a.cpp"},
  };
  for (const auto& c : cases) {
    // Paths are compared by whole folder names: /srcx is no prefix of /src/a.cpp, which therefore
    // becomes ../src/a.cpp. If either path is relative, the file is left as it was.
    SurveyLog::get().basePath = c.base;
    LogSurveyError(SURVEY_LEVEL_ERROR, "c", c.file, 1, SurveyError(1));
    ASSERT_FALSE(m_sink.records.empty());
    EXPECT_EQ(m_sink.records.back().file, c.relative) << c.base << " " << c.file;
  }
}

}  // namespace
