/*
 * Checks the default-route reader against made-up route tables and the frame reader against
 * streams cut into pieces. The route cases pass plain text, so they need no network. The frame
 * cases feed bytes through PlatformFrame_Feed, whose callback gathers the finished frames in the
 * shared s_frames, which has to be emptied before each pass.
 */
#include "platform/platform_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The reader passes over the first line as headings, so each table has to begin with this one for
// its rows to count.
constexpr const char* kHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// A row counts when its destination is zero and bit 0 of its hexadecimal flags is set: 0003 is up,
// while 0002 has only the gateway bit. The second table also ends without a line break, so its
// last row must count all the same.
TEST(PlatformClientRouteTest, OnlyADefaultRouteThatIsUpCounts) {
  struct Case {
    const char* what;
    const char* rows;
    bool routed;
  } const cases[] = {
      {"default route up", "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", true},
      {"default after a local net",
       "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
       "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0",
       true},
      {"local net only", "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", false},
      {"default route down", "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n", false},
      {"no rows", "", false},
      {"cut row", "eth0\t00000000\n", false},
      {"not hexadecimal", "eth0\tzz\tyy\txx\n", false},
  };
  for (const Case& c : cases) {
    const std::string table = std::string(kHeader) + c.rows;
    EXPECT_EQ(PlatformClient_HasDefaultRoute(table.c_str()), c.routed) << c.what;
  }
  // The column names alone are no route, even where they sit in the first row's place.
  EXPECT_FALSE(PlatformClient_HasDefaultRoute("eth0\t00000000\t010200C0\t0003\n"));
  EXPECT_FALSE(PlatformClient_HasDefaultRoute(nullptr));
  // An over-long row is skipped, not copied past its buffer.
  std::string longRow = std::string(kHeader) + "eth0\t00000000\t0\t3\t" + std::string(400, '0') + "\n";
  EXPECT_FALSE(PlatformClient_HasDefaultRoute(longRow.c_str()));
}

TEST(PlatformClientRouteTest, ALoopbackHostIsAlwaysReached) {
  EXPECT_TRUE(PlatformClient_HasInternetRoute("127.0.0.1", 3074));
}

}  // namespace

namespace {

std::vector<std::string> s_frames;
// The text is taken by its length, so a frame needs no terminator and may hold zero bytes.
void Collect(char* text, uint32_t length, void*) { s_frames.emplace_back(text, length); }

// Puts the length in front as four bytes, lowest first: 7 becomes 07 00 00 00. The length is given
// apart from the text, so the two may differ.
std::string Frame(const std::string& text, uint32_t length) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; i++) out[i] = static_cast<char>(length >> (8 * i));
  return out + text;
}
std::string Frame(const std::string& text) { return Frame(text, static_cast<uint32_t>(text.size())); }

TEST(PlatformFrameTest, FramesComeWholeHoweverTheBytesArrive) {
  static PlatformFrameReader reader;
  const std::string over(PLATFORM_FRAME_MAX + 1, 'x');
  const std::string largest(PLATFORM_FRAME_MAX, 'y');
  struct Case {
    const char* what;
    std::string stream;
    std::vector<std::string> frames;
    uint32_t dropped;
  } const cases[] = {
      {"two frames", Frame("{\"a\":1}") + Frame("{}"), {"{\"a\":1}", "{}"}, 0},
      {"empty frame dropped", Frame("") + Frame("{}"), {"{}"}, 1},
      {"over-long frame skipped whole", Frame(over) + Frame("{}"), {"{}"}, 1},
      {"largest frame", Frame(largest), {largest}, 0},
      {"cut frame waits", Frame("{\"a\":1}").substr(0, 6), {}, 0},
  };
  for (const Case& c : cases) {
    // One byte at a time splits the length prefix over four calls, and three bytes let a call end
    // inside the prefix or the text. The last step hands a short stream over in one call.
    for (const uint32_t step : {1u, 3u, 1u << 20}) {
      PlatformFrame_Reset(&reader);
      // The count is cleared by hand because the reader is static and serves all passes.
      reader.dropped = 0;
      s_frames.clear();
      const auto* bytes = reinterpret_cast<const uint8_t*>(c.stream.data());
      for (size_t at = 0; at < c.stream.size(); at += step) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(step, c.stream.size() - at));
        PlatformFrame_Feed(&reader, bytes + at, n, Collect, nullptr);
      }
      EXPECT_EQ(s_frames, c.frames) << c.what << ", " << step << " bytes at a time";
      EXPECT_EQ(reader.dropped, c.dropped) << c.what;
    }
  }
}

}  // namespace
