// The console's writer on standard output and standard error, here on pipes of the test's: lines
// come out whole and in order; a pipe that nobody reads or that lost its reader costs lines, never
// the caller's time, and the lines lost are counted and noted once writing resumes.
#include "platform/terminal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/terminal_capture.h"

namespace {

using q7test::TerminalCapture;

bool Line(const std::string& text) { return Plat_TerminalWriteLine(text.data(), static_cast<int>(text.size())); }
bool Error(const std::string& text) { return Plat_TerminalWriteError(text.data(), static_cast<int>(text.size())); }

// Filled so that the writer's first write waits for a reader.
void FillPipe(int fd) {
  fcntl(fd, F_SETFL, O_NONBLOCK);
  while (write(fd, ".", 1) > 0) {
  }
  fcntl(fd, F_SETFL, 0);
}

// What the pipe gives until it has given `size` bytes or the bound has passed.
std::string ReadUpTo(int fd, size_t size) {
  std::string out;
  char buffer[4096];
  pollfd p = {fd, POLLIN, 0};
  while (out.size() < size && poll(&p, 1, TerminalCapture::kPatienceMs) > 0) {
    const ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

TEST(TerminalTest, LinesComeOutWholeAndInOrder) {
  TerminalCapture capture;
  EXPECT_TRUE(Line("first"));
  EXPECT_TRUE(Line(""));
  EXPECT_TRUE(Line("third line"));
  EXPECT_EQ(capture.Read(), "first\n\nthird line\n");
  EXPECT_TRUE(capture.Drained());
  EXPECT_EQ(Plat_TerminalLostCount(), 0);
}

TEST(TerminalTest, WithoutAWriterLinesAreRefused) {
  EXPECT_FALSE(Line("nobody writes this"));
  EXPECT_TRUE(Plat_TerminalDrain(0));
}

// The lines beyond the ring's room are lost at once while nobody reads; when the reader comes
// back the kept lines follow, and the next line carries the count of the lost ones.
TEST(TerminalTest, AFullPipeLosesLinesWithoutWaitingAndNotesThem) {
  TerminalCapture capture;
  FillPipe(capture.WriteFd());
  const std::string line(99, 'a');  // 100 bytes with its line end
  int kept = 0;
  int lost = 0;
  for (int i = 0; i < 2 * PLAT_TERMINAL_RING_SIZE / 100; i++) (Line(line) ? kept : lost)++;
  EXPECT_GT(lost, 0);
  EXPECT_EQ(Plat_TerminalLostCount(), lost);
  EXPECT_LE(kept * 100, PLAT_TERMINAL_RING_SIZE);
  EXPECT_FALSE(Plat_TerminalDrain(0)) << "nothing could be written yet";

  // The filler first, then the kept lines as the writer gets them out.
  std::string out;
  char buffer[65536];
  while (out.size() < static_cast<size_t>(kept) * 100) {
    const ssize_t n = read(capture.ReadFd(), buffer, sizeof(buffer));
    ASSERT_GT(n, 0);
    out.append(buffer, static_cast<size_t>(n));
    const size_t start = out.find_first_not_of('.');
    out.erase(0, start == std::string::npos ? out.size() : start);
  }
  EXPECT_TRUE(Line("after"));
  out += capture.Read();
  std::string expected;
  for (int i = 0; i < kept; i++) expected += line + "\n";
  char note[64];
  snprintf(note, sizeof(note), PLAT_TERMINAL_LOST_FORMAT, lost);
  expected += std::string(note) + "after\n";
  EXPECT_EQ(out, expected);
}

// A reader that went away: the write fails (no signal ends the process), and every later line
// is lost.
TEST(TerminalTest, APipeWithoutReaderLosesEveryLine) {
  TerminalCapture capture;
  capture.CloseReader();
  Line("into the void");
  EXPECT_FALSE(Plat_TerminalDrain(TerminalCapture::kPatienceMs));
  EXPECT_FALSE(Line("and this"));
  EXPECT_EQ(Plat_TerminalLostCount(), 2);
}

// Standard error's texts come out as they were given, line ends their own, in order, while a
// standard output that nobody reads holds its line back.
TEST(TerminalTest, ErrorTextsComeOutInOrderWhileAStalledOutputWaits) {
  TerminalCapture capture(true);
  FillPipe(capture.WriteFd());
  EXPECT_TRUE(Line("held back"));
  for (const char* text : {"first: ", "no line end\n", "second\n", "third\n"}) EXPECT_TRUE(Error(text));
  const std::string expected = "first: no line end\nsecond\nthird\n";
  EXPECT_EQ(ReadUpTo(capture.ErrorReadFd(), expected.size()), expected);
  EXPECT_FALSE(Plat_TerminalDrain(0)) << "standard output still waits";
  EXPECT_EQ(Plat_TerminalErrorLostCount(), 0);
}

// Before a writer runs on standard error (a tool, a test), its texts are written at once.
TEST(TerminalTest, WithoutAWriterOnStandardErrorItsTextsAreWrittenAtOnce) {
  TerminalCapture capture;
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(Error("at once\n"));
  Plat_ErrorPrintf("%s %d\n", "formatted", 7);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "at once\nformatted 7\n");
}

}  // namespace
