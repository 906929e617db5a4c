/*
 * Checks how packed raw files are inflated, read by name through the asset registry, and turned
 * into float graphs that can be evaluated. RawSources packs text the way a zone holds it; the
 * asset tests register those files and read them back into a caller's buffer, while the parse
 * tests hand their text straight to the parser. Tests that inflate or parse call InitScratch
 * first, directly or through the fixture. Those that expect an error also place a
 * ComErrorJumpPoint before the failing call.
 */
#include "database/db_rawfile.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "core/memory/scratch.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "db_test_support.h"
#include "support/expect_error.h"

namespace {

// Raw files as a zone holds them: zlib streams that inflate to the text.
struct RawSources {
  // Deques, because appending to one never moves its existing elements. The RawFile pointers that
  // Make hands out stay valid while more files are added, for as long as this object lives.
  std::deque<std::vector<uint8_t>> packed;
  std::deque<RawFile> files;

  RawFile* Make(const char* name, const std::string& text) {
    // compressBound gives the worst-case size for the buffer. compress2 then overwrites len with
    // the bytes really used, and the buffer is cut to that before its address is stored.
    uLongf len = compressBound(static_cast<uLong>(text.size()));
    std::vector<uint8_t>& out = packed.emplace_back(len);
    compress2(out.data(), &len, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()), 9);
    out.resize(len);
    return &files.emplace_back(
        RawFile{name, static_cast<uint32_t>(len), static_cast<uint32_t>(text.size()), reinterpret_cast<const char*>(out.data())});
  }
};

// Inflation takes its zlib memory from the scratch region.
void InitScratch() {
  // The static initializer runs its steps once per process and in this order, however many tests
  // call the function. The parse setup below is repeated on each call.
  static const bool ready = (Sys_InitMainThread(), Scratch_Init(), true);
  (void)ready;
  Com_InitParse();
}

}  // namespace

TEST(RawFileInflate, BufferMustHoldTheTerminator) {
  InitScratch();
  ComErrorJumpPoint jumpPoint;
  RawSources src;
  const RawFile* raw = src.Make("hundred.txt", std::string(100, 'x'));
  // 100 characters of text plus one byte for the terminator.
  EXPECT_EQ(DB_GetRawFileBufferSize(raw), 101);
  std::vector<char> buffer(101, '?');
  DB_InflateRawFile(raw, buffer.data(), 101);
  EXPECT_EQ(std::string(buffer.data()), std::string(100, 'x'));
  // A buffer of 100 bytes would hold the text but not its terminator, so it is refused. The
  // message names the size needed, 101, and not the size given.
  Q7_EXPECT_COM_ERROR(DB_InflateRawFile(raw, buffer.data(), 100), ERR_DROP,
                      "\x1frawfile 'hundred.txt' exceeded max size for len 101");
}

TEST(RawFileInflate, IncompleteDataReadsAsEmpty) {
  InitScratch();
  RawSources src;
  // A copy of the struct still points at the packed bytes owned by src, so each case can change
  // the lengths without touching the data. The text has 14 characters; the cases declare 19 and
  // 13.
  RawFile raw = *src.Make("short.txt", "some text here");
  char buffer[64];
  const struct {
    const char* what;
    uint32_t compressedLen;
    uint32_t len;
  } cases[] = {
      {"stream cut short", 3, raw.len},
      {"declared text longer than the stream", raw.compressedLen, raw.len + 5},
      {"declared text shorter than the stream", raw.compressedLen, raw.len - 1},
  };
  for (const auto& c : cases) {
    RawFile bad = raw;
    bad.compressedLen = c.compressedLen;
    bad.len = c.len;
    // Filled with a visible character so that a buffer left untouched would not pass for an empty
    // string.
    memset(buffer, '?', sizeof(buffer));
    DB_InflateRawFile(&bad, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "") << c.what;
  }
  // Bytes that are no zlib stream at all.
  const char junk[] = "not zlib";
  // The 8 is the length of the junk without its terminator, and the 4 is an arbitrary claim about
  // the inflated text.
  RawFile notZlib = {"junk", 8, 4, junk};
  DB_InflateRawFile(&notZlib, buffer, sizeof(buffer));
  EXPECT_STREQ(buffer, "");
}

// Registers raw files in a zone of their own. The default script is registered first, since
// lookups of absent names fall back on a default entry. The sources are a member, so the packed
// bytes last until after TearDown.
class RawFileAssetTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    InitScratch();
    BeginZone(1, "raw", 0);
    Register(src.Make(KeepName("codescripts/$default"), "// default"));
  }
  static void Register(RawFile* raw) {
    XAssetHeader slot = raw;
    DB_AddXAsset(ASSET_TYPE_RAWFILE, &slot);
  }
  RawSources src;
};

TEST_F(RawFileAssetTest, ReadByNameOrNullForOnlyADefault) {
  Register(src.Make(KeepName("default_mp.cfg"), "set a 1\n"));
  g_dbLoad.currentZone = 0;
  char buffer[64];
  // The name is looked up without regard to case, and success is reported by returning the
  // caller's own buffer.
  EXPECT_EQ(DB_ReadRawFile("DEFAULT_MP.cfg", buffer, sizeof(buffer)), buffer);
  EXPECT_STREQ(buffer, "set a 1\n");
  EXPECT_EQ(Com_ReadRawFile("default_mp.cfg", buffer, sizeof(buffer)), buffer);
  // A missing file gets a default entry and still reads as absent, also the second time.
  EXPECT_EQ(DB_ReadRawFile("never_loaded.cfg", buffer, sizeof(buffer)), nullptr);
  EXPECT_EQ(DB_ReadRawFile("never_loaded.cfg", buffer, sizeof(buffer)), nullptr);
  const RawFile* found = DB_FindRawFile("default_mp.cfg");
  ASSERT_NE(found, nullptr);
  // The stored length covers the 8 characters of text, newline included, and not the terminator.
  EXPECT_EQ(found->len, 8u);
}

TEST_F(RawFileAssetTest, TypedFilesCheckHeaderAndValue) {
  ComErrorJumpPoint jumpPoint;
  Register(src.Make(KeepName("curves/a.graph"), "GRAPH_FLOAT_FILE\n2 0 0 1 1"));
  Register(src.Make(KeepName("curves/semi.graph"), "GRAPH_FLOAT_FILE\n1 0 0; quit"));
  g_dbLoad.currentZone = 0;
  char buffer[COM_TYPED_RAWFILE_SIZE];
  // The result points just past the header word, so the newline that followed it is still there.
  EXPECT_STREQ(Com_LoadTypedRawFile("curves/a.graph", "graph", "GRAPH_FLOAT_FILE", buffer), "\n2 0 0 1 1");
  // The \x1f is a literal of its own in these messages because a hex escape takes in every hex
  // digit after it. The C of "Could" and the F of "File" would otherwise become part of the
  // escape.
  Q7_EXPECT_COM_ERROR(Com_LoadTypedRawFile("curves/missing.graph", "graph", "GRAPH_FLOAT_FILE", buffer), ERR_DROP,
                      "\x1f" "Could not load graph file [curves/missing.graph]\n");
  // The file exists, but its first word is not the header asked for. The second argument only
  // names the kind of file in the message.
  Q7_EXPECT_COM_ERROR(Com_LoadTypedRawFile("curves/a.graph", "rumble", "RUMBLEGRAPHFILE", buffer), ERR_DROP,
                      "\x1f" "File [curves/a.graph] is not a rumble file\n");
  // The semicolon passes the plain read and fails the checked one.
  EXPECT_NE(Com_LoadTypedRawFile("curves/semi.graph", "graph", "GRAPH_FLOAT_FILE", buffer), nullptr);
  Q7_EXPECT_COM_ERROR(Com_LoadTypedRawFileChecked("curves/semi.graph", "graph", "GRAPH_FLOAT_FILE", buffer),
                      ERR_DROP, "\x1f" "File [curves/semi.graph] is not a valid graph\n");

  GraphFloat graph;
  GraphFloat_Load(&graph, "curves/a.graph", 2.0f);
  EXPECT_STREQ(graph.name, "curves/a.graph");
  EXPECT_EQ(graph.knotCount, 2);
  EXPECT_FLOAT_EQ(graph.scale, 2.0f);
  // The knots (0,0) and (1,1) give 0.25 at x 0.25, and the scale of 2 makes it 0.5.
  EXPECT_FLOAT_EQ(GraphFloat_Evaluate(&graph, 0.25f), 0.5f);
}

// The text is a declared knot count followed by x y pairs. A closing brace ends the list, so the 7
// 7 after it in the third case is ignored.
TEST(GraphFloatParse, KnotsAndTheirEnd) {
  InitScratch();
  const struct {
    const char* text;
    int knots;
    float lastX, lastY;
  } cases[] = {
      {"2 0 0 1 10", 2, 1, 10},
      {"2 0 0 1 10 }", 2, 1, 10},
      {"1 0.5 3 }\n 7 7", 1, 0.5f, 3},
      // A lone x without its y ends the list and is not counted.
      {"2 0 0 1 10 4", 2, 1, 10},
  };
  for (const auto& c : cases) {
    GraphFloat graph = {};
    GraphFloat_ParseBuffer(&graph, c.text, "g");
    EXPECT_EQ(graph.knotCount, c.knots) << c.text;
    EXPECT_FLOAT_EQ(graph.knots[c.knots - 1][0], c.lastX) << c.text;
    EXPECT_FLOAT_EQ(graph.knots[c.knots - 1][1], c.lastY) << c.text;
  }
}

TEST(GraphFloatParse, LimitsAndCountMismatch) {
  InitScratch();
  ComErrorJumpPoint jumpPoint;
  // Builds a curve with exactly the maximum of 32 knots, "32 0 0 1 2" up to "31 62".
  std::string full = "32";
  for (int i = 0; i < 32; i++) full += " " + std::to_string(i) + " " + std::to_string(i * 2);
  GraphFloat graph = {};
  GraphFloat_ParseBuffer(&graph, full.c_str(), "full");
  EXPECT_EQ(graph.knotCount, 32);
  EXPECT_FLOAT_EQ(graph.knots[31][1], 62.0f);
  // The declared count is still 32, but a 33rd pair follows. The limit is thus checked against the
  // pairs found.
  const std::string over = full + " 32 64";
  Q7_EXPECT_COM_ERROR(GraphFloat_ParseBuffer(&graph, over.c_str(), "over"), ERR_DROP,
                      "\x1fGraphFloat_ParseBuffer: File [over] has too many knots.  Max is [32]\n");
  // Three knots are declared and two are given, which is an error and not a shorter curve.
  Q7_EXPECT_COM_ERROR(GraphFloat_ParseBuffer(&graph, "3 0 0 1 1", "short"), ERR_DROP,
                      "\x1fGraphFloat_ParseBuffer: Error parsing graph file [short]");
  // The errors closed their parse sessions: a good curve still parses.
  GraphFloat_ParseBuffer(&graph, "1 4 5", "ok");
  EXPECT_EQ(graph.knotCount, 1);
  // The name is kept to 63 characters.
  const std::string longName(80, 'n');
  GraphFloat_ParseBuffer(&graph, "1 4 5", longName.c_str());
  EXPECT_EQ(std::string(graph.name), std::string(63, 'n'));
}

TEST(GraphFloatEvaluate, InterpolatesAndScales) {
  GraphFloat graph = {};
  graph.knots[0][0] = 0;
  graph.knots[0][1] = 0;
  graph.knots[1][0] = 2;
  graph.knots[1][1] = 4;
  graph.knotCount = 2;
  graph.scale = 0.5f;
  // x 1 lies halfway between the knots at 0 and 2, so y is 2, and the scale of 0.5 makes it 1.
  EXPECT_FLOAT_EQ(GraphFloat_Evaluate(&graph, 1.0f), 1.0f);
  // Beyond the last knot the curve answers -1, scaled.
  EXPECT_FLOAT_EQ(GraphFloat_Evaluate(&graph, 3.0f), -0.5f);
  // One knot forms no segment to interpolate over, so even its own x of 0 gives the scaled -1.
  graph.knotCount = 1;
  EXPECT_FLOAT_EQ(GraphFloat_Evaluate(&graph, 0.0f), -0.5f);
}
