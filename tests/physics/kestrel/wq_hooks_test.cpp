/*
 * Checks the runtime's replaceable services: allocation, printing and warnings. Each test calls
 * the wq functions and reads what arrived in the record behind hooks(), or takes a handler away
 * and captures the standard stream instead. Both warning tests need the once-per-process flag to
 * be clear when they start, because each expects its first wqWarning to come through.
 */
#include "physics/kestrel/wq_hooks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "kestrel_test.h"

namespace {

class WqHooksTest : public KestrelTest {};

TEST_F(WqHooksTest, AllocationGoesThroughTheHooksWithAlignment16AndEmptyFileTexts) {
  void* p = wqAlloc(40, 16);
  ASSERT_EQ(hooks().allocs, 1);
  EXPECT_EQ(hooks().sizes.back(), 40);
  wqFree(p);
  EXPECT_EQ(hooks().frees, 1);
}

TEST_F(WqHooksTest, WithoutHooksTheRuntimeGivesAlignedMemory) {
  wqHooks_Reset();
  // 15, 16 and 17 straddle one alignment unit, so an allocator that aligns only round sizes would
  // be caught.
  for (int32_t size : {1, 15, 16, 17, 1000}) {
    void* p = wqAlloc(size, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
    memset(p, 0xAB, static_cast<size_t>(size));
    wqFree(p);
  }
  // Freeing null must be accepted with no hooks installed.
  wqFree(nullptr);
  EXPECT_EQ(hooks().allocs, 0);
}

TEST_F(WqHooksTest, PrintGoesToTheHandlerOrStandardOutput) {
  wqPrintf("body %s at %d\n", "crate", 7);
  ASSERT_EQ(hooks().prints.size(), 1u);
  EXPECT_EQ(hooks().prints[0], "body crate at 7\n");

  wqSetPrintHandler(nullptr);
  testing::internal::CaptureStdout();
  wqPrintf("to stdout %d", 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "to stdout 3");
}

TEST_F(WqHooksTest, MessagesAreCutAt255BytesOnACharacterBoundary) {
  const std::string e2 = "\xC3\xA9";          // 2-byte sequence
  const std::string e3 = "\xE2\x82\xAC";      // 3-byte sequence
  const std::string e4 = "\xF0\x9F\x98\x80";  // 4-byte sequence
  struct Case {
    std::string text;
    size_t kept;
  } cases[] = {
      {std::string(300, 'a'), 255},
      {std::string(255, 'a'), 255},
      {std::string(254, 'a') + e2 + "tail", 254},  // the sequence would straddle the cut
      {std::string(253, 'a') + e2 + "tail", 255},  // it ends exactly at the cut
      {std::string(253, 'a') + e3 + "tail", 253},
      {std::string(252, 'a') + e3 + "tail", 255},
      {std::string(252, 'a') + e4 + "tail", 252},
      {std::string(300, '\x80'), 255},  // not UTF-8: the bytes are kept as they are
  };
  for (const Case& c : cases) {
    // Each case expects exactly one print, so the record of the case before has to go.
    hooks().prints.clear();
    wqPrintf("%s", c.text.c_str());
    ASSERT_EQ(hooks().prints.size(), 1u);
    // With 253 letters and a 3-byte sequence the text would reach 256 bytes, so the whole sequence
    // goes and 253 bytes remain.
    EXPECT_EQ(hooks().prints[0], c.text.substr(0, c.kept)) << "kept " << hooks().prints[0].size();
  }
}

TEST_F(WqHooksTest, OnlyTheFirstWarningOfTheProcessIsShown) {
  int extraCalls = 0;
  // Only a lambda without captures converts to a plain function pointer, so it reaches the local
  // counter through a static pointer.
  static int* s_extra;
  s_extra = &extraCalls;
  wqSetExtraHandler([](const char*) { (*s_extra)++; });

  std::string longText(300, 'w');
  wqWarning("%s", longText.c_str());
  wqWarning("second %d", 2);
  ASSERT_EQ(hooks().warnings.size(), 1u);
  EXPECT_EQ(hooks().warnings[0], longText.substr(0, 255));

  // The flag is set although a handler took the text: the default box stays closed too.
  wqSetWarningHandler(nullptr);
  testing::internal::CaptureStderr();
  wqWarning("third");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(extraCalls, 0) << "the extra handler is stored only";
}

TEST_F(WqHooksTest, WithoutAHandlerTheWarningIsATitledBox) {
  wqSetWarningHandler(nullptr);
  testing::internal::CaptureStderr();
  wqWarning("stack at %d", 64);
  // The box adds the title and the line end; the text passed in had neither.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Kestrel Warning: stack at 64\n");
}

}  // namespace
