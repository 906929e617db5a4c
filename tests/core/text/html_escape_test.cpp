// Plain text into rich text: '<' and '>' as entities, and a room that cuts the copy short.
#include "core/text/html_escape.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(HtmlEscapeTest, SkipsWhatDoesNotFitAndGoesOn) {
  const struct {
    const char* text;
    int size;
    const char* out;
  } cases[] = {
      {"a<b>", 64, "a&lt;b&gt;"}, {"<<", 6, "&lt;"}, {"a<b", 4, "ab"}, {"abc", 1, ""}, {"<a", 5, "&lt;"},
  };
  for (const auto& c : cases) {
    char out[72];
    memset(out, '#', sizeof(out));
    out[0] = '\0';
    char* end = nullptr;
    LUI_EscapeHtml(c.text, out, c.size, &end);
    EXPECT_STREQ(out, c.out) << c.text;
    EXPECT_EQ(end, out + strlen(c.out)) << c.text;
    EXPECT_EQ(out[c.size], '#') << c.text;
  }
  char untouched[4] = {'#', '#', '#', '#'};
  char* end = nullptr;
  LUI_EscapeHtml("", untouched, 4, &end);
  EXPECT_EQ(untouched[0], '#');
  EXPECT_EQ(end, untouched);
}

}  // namespace
