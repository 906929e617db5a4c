// zonetool as a user runs it: a manifest built in every compression mode, signed and unsigned,
// then listed through the engine's reader.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "support/test_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string kTool = std::string(Q7_GAME_DIR) + "/../zonetool";
const std::string kKeys = std::string(Q7_SOURCE_DIR) + "/tools/zonetool/keys/";

class ZoneToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = TestScratchDir("q7_zonetool_");
    fs::remove_all(dir);
    fs::create_directories(dir / "src");
    Write("src/a.cfg", "set a 1\n");
    Write("src/t.csv", "id,name\n1,one\n");
    Write("src/hello.txt", "Hello\n");
    Write("src/ncs.txt", "# models\ncategory mdl\nkind 1\nbody_a\nbody_b\n");
    Write("src/lui.lua", "LUI = {}\n");
    Write("zone.txt",
          "# a comment\n"
          "rawfile config/a.cfg src/a.cfg\n"
          "\n"
          "stringtable mp/t.csv src/t.csv\n"
          "// another comment\n"
          "localize HELLO src/hello.txt\n"
          "netconststrings ncs_mdl_level src/ncs.txt\n"
          "luafile ui/LUI/LUI.lua src/lui.lua\n");
  }
  void TearDown() override { fs::remove_all(dir); }

  void Write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }

  // The exit status, with stdout and stderr kept in out.
  int Run(const std::string& args, std::string* out) {
    const std::string log = (dir / "log.txt").string();
    const int status = std::system((kTool + " " + args + " > " + log + " 2>&1").c_str());
    std::ifstream in(log);
    std::ostringstream text;
    text << in.rdbuf();
    *out = text.str();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // A one-line manifest of the type with the source: refused, naming the line and the reason,
  // and no zone written.
  void ExpectRefused(const std::string& type, const std::string& file, const char* source, const char* reason) {
    SCOPED_TRACE(source);
    Write(file, source);
    Write("bad.txt", type + " mp/bad " + file + "\n");
    std::string out;
    EXPECT_EQ(Run("build " + (dir / "bad.txt").string() + " -o " + (dir / "bad.ff").string(), &out), 1);
    EXPECT_NE(out.find("bad.txt:1: "), std::string::npos) << out;
    EXPECT_NE(out.find(reason), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir / "bad.ff"));
  }

  fs::path dir;
};

}  // namespace

TEST_F(ZoneToolTest, BuildsAndListsInEveryMode) {
  const std::string expected =
      "rawfile config/a.cfg\nstringtable mp/t.csv\nlocalize HELLO\nnetconststrings ncs_mdl_level\n"
      "luafile ui/LUI/LUI.lua\n";
  for (const char* mode : {"zlib", "stored", "zlib-blocks", "lz4-blocks"}) {
    for (bool sign : {false, true}) {
      SCOPED_TRACE(std::string(mode) + (sign ? " signed" : " unsigned"));
      const std::string file = (dir / "zone.ff").string();
      std::string out;
      std::string build = "build " + (dir / "zone.txt").string() + " -o " + file + " --compression " + mode;
      if (sign) build += " --key " + kKeys + "zone_signing_private.der";
      ASSERT_EQ(Run(build, &out), 0) << out;
      std::string list = "list " + file;
      if (sign) list += " --key " + kKeys + "zone_signing_public.der";
      ASSERT_EQ(Run(list, &out), 0) << out;
      EXPECT_EQ(out, expected);
    }
  }
}

// The same manifest signed twice with the same key gives the same zone to the byte (the
// signature's salt comes from the digest and the key), which the engine's reader verifies; so
// every build of the same content carries the same zone checksum.
TEST_F(ZoneToolTest, SigningTheSameManifestTwiceGivesTheSameZone) {
  // The zone's name (its file's) is signed with it: one name, two folders.
  auto build = [&](const std::string& folder) {
    fs::create_directories(dir / folder);
    const std::string file = (dir / folder / "zone.ff").string();
    std::string out;
    const std::string key = kKeys + "zone_signing_private.der";
    EXPECT_EQ(Run("build " + (dir / "zone.txt").string() + " -o " + file + " --key " + key, &out), 0) << out;
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string first = build("first");
  const std::string second = build("second");
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(first == second) << "two signings of one manifest differ";
  std::string out;
  EXPECT_EQ(Run("list " + (dir / "second" / "zone.ff").string() + " --key " + kKeys + "zone_signing_public.der", &out), 0)
      << out;
}

TEST_F(ZoneToolTest, RefusesBadManifestsAndArguments) {
  std::string out;
  Write("bad.txt", "aitype m src/a.cfg\n");
  EXPECT_EQ(Run("build " + (dir / "bad.txt").string() + " -o " + (dir / "x.ff").string(), &out), 1);
  EXPECT_NE(out.find("cannot be built"), std::string::npos) << out;
  Write("notjson.txt", "material m src/a.cfg\n");
  EXPECT_EQ(Run("build " + (dir / "notjson.txt").string() + " -o " + (dir / "x.ff").string(), &out), 1);
  EXPECT_NE(out.find("notjson.txt:1: 'm': not valid JSON"), std::string::npos) << out;
  Write("short.txt", "rawfile onlyname\n");
  EXPECT_EQ(Run("build " + (dir / "short.txt").string() + " -o " + (dir / "x.ff").string(), &out), 1);
  EXPECT_NE(out.find("short.txt:1"), std::string::npos) << out;
  Write("missing.txt", "rawfile a src/none.cfg\n");
  EXPECT_EQ(Run("build " + (dir / "missing.txt").string() + " -o " + (dir / "x.ff").string(), &out), 1);
  EXPECT_NE(out.find("cannot read"), std::string::npos) << out;
  EXPECT_EQ(Run("build " + (dir / "zone.txt").string(), &out), 2);
  EXPECT_EQ(Run("build " + (dir / "zone.txt").string() + " -o x.ff --compression gzip", &out), 2);
  const struct {
    const char* source;
    const char* message;
  } constStrings[] = {
      {"body_a\n", "expected \"category <short name or number>\""},
      {"category nope\nkind 0\n", "got \"category nope\""},
      {"category 27\nkind 0\n", "got \"category 27\""},
      {"category mdl\nkind 3\nx\n", "got \"kind 3\""},
      {"category mdl\n", "no \"category\" or \"kind\" line"},
  };
  for (const auto& c : constStrings) {
    Write("src/bad_ncs.txt", c.source);
    Write("ncs.txt", "netconststrings ncs_x src/bad_ncs.txt\n");
    EXPECT_EQ(Run("build " + (dir / "ncs.txt").string() + " -o " + (dir / "x.ff").string(), &out), 1);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
  Write("notazone.ff", "hello");
  EXPECT_EQ(Run("list " + (dir / "notazone.ff").string(), &out), 1);
}

// A zone that names an asset twice keeps one: the copy registration gave back is not listed.
TEST_F(ZoneToolTest, ListsEachAssetOnceWhenTheZoneRepeatsOne) {
  Write("dup.txt",
        "rawfile b.cfg src/a.cfg\n"
        "rawfile config/x.cfg src/a.cfg\n"
        "rawfile config/x.cfg src/a.cfg\n");
  for (bool sign : {false, true}) {
    SCOPED_TRACE(sign ? "signed" : "unsigned");
    const std::string file = (dir / "dup.ff").string();
    std::string out;
    std::string build = "build " + (dir / "dup.txt").string() + " -o " + file + " --compression stored";
    if (sign) build += " --key " + kKeys + "zone_signing_private.der";
    ASSERT_EQ(Run(build, &out), 0) << out;
    ASSERT_EQ(Run("list " + file, &out), 0) << out;
    EXPECT_EQ(out, "rawfile b.cfg\nrawfile config/x.cfg\n");
  }
}

// A zone the reader refuses is reported with the reason and the file it came from.
TEST_F(ZoneToolTest, RefusedZonesAreReportedByFile) {
  const std::string good = (dir / "zone.ff").string();
  std::string out;
  ASSERT_EQ(Run("build " + (dir / "zone.txt").string() + " -o " + good + " --compression lz4-blocks --key " + kKeys +
                    "zone_signing_private.der",
                &out),
            0)
      << out;
  std::string bytes;
  {
    std::ifstream in(good, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    bytes = text.str();
  }
  struct Case {
    const char* name;
    std::string content;
    const char* message;
  } cases[] = {
      {"flipped", bytes.substr(0, 20000) + char(bytes[20000] ^ 0xFF) + bytes.substr(20001), "Disc read error 'flipped'"},
      {"cut", bytes.substr(0, bytes.size() / 2), "Disc read error 'cut'"},
      {"old", std::string("Y4ffu100") + std::string("\x41\0\0\0", 4), "zone version 65, this engine reads 66"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = (dir / (std::string(c.name) + ".ff")).string();
    std::ofstream(file, std::ios::binary) << c.content;
    EXPECT_EQ(Run("list " + file, &out), 1) << out;
    EXPECT_EQ(out, "zonetool: " + file + ": " + c.message + "\n");
  }
}
// JSON sources that cannot make their record are refused with the line, the asset and the
// reason; nothing is written.
TEST_F(ZoneToolTest, RefusesJsonSourcesThatDoNotFitTheirRecord) {
  const struct {
    const char* type;
    const char* json;
    const char* reason;
  } cases[] = {
      {"material", R"({"name": 1})", "key \"name\" is not a byte offset below 592"},
      {"material", R"({"592": {"u8": 1}})", "is not a byte offset below 592"},
      {"material", R"({"288": "x"})", "at 288: no field here"},
      {"material", R"({"304": [{}, {}], "288": {"u8": 1}})", "the count at offset 288 gives 1 elements, the field at 304 has 2"},
      {"material", R"({"296": 5})", "expected an asset name"},
      {"physpreset", R"({"tail": {}})", "nothing follows this record"},
      {"image", R"({"36": {"u32": 3}, "56": {"hex": "abc"}})", "hex digits come in pairs"},
      {"image", R"({"36": {"u8": 300}})", "out of range"},
      {"techset", R"({"16": [{"0": {"tail": [{"64": [{"0": {"u8": 4}, "8": 7}]}]}}]})", "expected a typed value"},
      {"xanim", R"({"56": ["a", 3]})", "expected strings"},
      {"vehicle_track", R"({"8": [{"24": [{"0": "nowhere"}]}]})", "no record is named \"nowhere\""},
      {"vehicle_track", R"({"8": [{"id": "a"}, {"id": "a"}]})", "two records named \"a\""},
      {"col_map_mp", R"({"264": {"id": "g"}, "328": "g"})", "\"g\" is a ColGeometry, the field takes a ColMapNamedRecord"},
      {"map_ents", R"({"8": {"string": 5}})", "\"string\" takes a string"},
      {"loaded_sound", R"({"32": {"0": {"flac": {"channels": 3, "pcm": {"hex": "00000000"}}}}})",
       "one or two channels of whole frames"},
      {"loaded_sound", R"({"32": {"0": {"flac": {"pcm": {"hex": "000000"}}}}})", "whole 16-bit samples"},
      {"loaded_sound", R"({"32": {"0": {"flac": {"rate": 0, "pcm": {"hex": "0000"}}}}})", "a positive integer"},
      {"loaded_sound", R"({"32": {"0": {"flac": {"loop": 1}}}})", "no key \"loop\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    Write("src/bad.json", c.json);
    Write("bad.txt", std::string(c.type) + " bad_asset src/bad.json\n");
    std::string out;
    EXPECT_EQ(Run("build " + (dir / "bad.txt").string() + " -o " + (dir / "bad.ff").string(), &out), 1);
    EXPECT_NE(out.find("bad.txt:1: 'bad_asset': "), std::string::npos) << out;
    EXPECT_NE(out.find(c.reason), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir / "bad.ff"));
  }
}

// A DDL definition's text form builds, lists, and is refused with the line at fault.
TEST_F(ZoneToolTest, DdlSourcesBuildAndAreRefusedByLine) {
  const std::string good = "version 3\nheader codeversion ddlchecksum\nenum colour\n  red\n  green\nend\n"
                           "struct root\n  inner items[4]\n  colour shade[colour]\nend\n"
                           "struct inner\n  uint:3 n\n  string:8 label\nend\n";
  Write("src/good.ddl", good);
  Write("ddl.txt", "ddl mp/good.ddl src/good.ddl\n");
  std::string out;
  ASSERT_EQ(Run("build " + (dir / "ddl.txt").string() + " -o " + (dir / "ddl.ff").string(), &out), 0) << out;
  ASSERT_EQ(Run("list " + (dir / "ddl.ff").string() + " --key " + kKeys + "zone_signing_public.der", &out), 0) << out;
  EXPECT_EQ(out, "ddl mp/good.ddl\n");

  const struct {
    const char* source;
    const char* reason;
  } cases[] = {
      {"struct root\n  int a\nend\n", "no version"},
      {"version 1\n", "no struct"},
      {"version 0\nstruct root\nend\n", "line 1: one version, 1 to 65535"},
      {"version 1\nstruct root\n  int a\n", "line 3: the file ends inside 'root'"},
      {"version 1\nstruct root\n  int a\n  uint a\nend\n", "line 4: member 'a' is named twice"},
      {"version 1\nstruct root\n  float x[0]\nend\n", "line 3: an array size is 1 to 16777216"},
      {"version 1\nstruct root\n  int:33 x\nend\n", "line 3: unknown type 'int:33'"},
      {"version 1\nstruct root\n  string s\nend\n", "line 3: type 'string' needs its size"},
      {"version 1\nstruct root\n  fixed:8:9 f\nend\n", "line 3: a fixed-point member"},
      {"version 1\nstruct root\n  thing t\nend\n", "line 3: unknown type 'thing'"},
      {"version 1\nstruct root\n  loop l\nend\nstruct loop\n  loop again\nend\n", "line 5: struct 'loop' contains itself"},
      {"version 1\nenum e\nend\n", "line 3: enum 'e' has no values"},
      {"version 1\nheader reserve\nstruct root\nend\n", "line 2: header section 'reserve'"},
      {"version 1\nstruct root\n  pad:1048576 p[1025]\nend\n", "line 3: struct 'root' is larger than 2^30 bits"},
      // Two names with one hash could never both be found: "Aa" and "BB" both hash to 2112.
      {"version 1\nstruct root\n  int Aa\n  int BB\nend\n", "line 4: members 'Aa' and 'BB'"},
  };
  for (const auto& c : cases) ExpectRefused("ddl", "src/bad.ddl", c.source, c.reason);
}

// A message schema's protocol-buffers text builds (the project's own analytics schema among
// them), and what the engine's writer could not use is refused with the line at fault.
TEST_F(ZoneToolTest, MessageSchemasBuildAndAreRefusedByLine) {
  const std::string good = "syntax = \"proto2\";\n/* the wrapper\n   and its event */\nmessage outer {\n"
                           "  optional inner body = 1; // before its message\n  repeated uint64 ids = 2;\n}\n"
                           "message inner { required string text = 536870911; bool on = 3; float f = 4; "
                           "sint64 s = 5; bytes b = 6; }\n";
  Write("src/good.proto", good);
  std::ifstream own(std::string(Q7_SOURCE_DIR) + "/content/zones/src/mp/comscore.proto");
  Write("src/comscore.proto", std::string(std::istreambuf_iterator<char>(own), std::istreambuf_iterator<char>()));
  Write("proto.txt", "proto mp/good.proto src/good.proto\nproto mp/comscore.proto src/comscore.proto\n");
  std::string out;
  ASSERT_EQ(Run("build " + (dir / "proto.txt").string() + " -o " + (dir / "proto.ff").string(), &out), 0) << out;
  ASSERT_EQ(Run("list " + (dir / "proto.ff").string() + " --key " + kKeys + "zone_signing_public.der", &out), 0) << out;
  EXPECT_EQ(out, "proto mp/good.proto\nproto mp/comscore.proto\n");

  const struct {
    const char* source;
    const char* reason;
  } cases[] = {
      {"syntax = \"proto2\";\n", "line 2: the schema has no message"},
      {"message m {\n  int32 n = 1;\n}\n", "line 2: field 'n' has type 'int32'"},
      {"message m {\n  other o = 1;\n}\n", "line 2: field 'o' has type 'other'"},
      {"message m {\n  bool a = 0;\n}\n", "line 2: field 'a' needs a number from 1"},
      {"message m {\n  bool a = 536870912;\n}\n", "line 2: field 'a' needs a number"},
      {"message m {\n  bool a = 19500;\n}\n", "outside 19000-19999, not '19500'"},
      {"message m {\n  bool a = 1;\n  bool b = 1;\n}\n", "line 3: field 'b' takes number 1 of 'a'"},
      {"message m {\n  bool a = 1;\n  bool a = 2;\n}\n", "line 3: a second field 'a'"},
      // "Aa" and "BB" both hash to 2112: the writer could find only one of them.
      {"message m {\n  bool Aa = 1;\n  bool BB = 2;\n}\n", "line 3: field 'BB' has the name hash of 'Aa'"},
      {"message Aa {\n}\nmessage BB {\n}\n", "line 3: message 'BB' has the name hash of 'Aa'"},
      {"message m {\n}\nmessage m {\n}\n", "line 3: a second message 'm'"},
      {"message m {\n  enum e { A = 0; }\n}\n", "line 2: 'enum' is not supported inside a message"},
      {"package p;\nmessage m {\n}\n", "line 1: 'package' is not supported here"},
      {"message m {\n  bool a = 1\n}\n", "line 3: expected ';', found '}'"},
      {"message m {\n  bool a = 1;\n", "line 1: message 'm' never ends"},
      {"message m {\n  string s = 1 [default = \"x\"];\n}\n", "line 2: unexpected character '['"},
      {"/* open\nmessage m {}\n", "line 1: a comment that never ends"},
      {"syntax = \"proto2;\nmessage m {}\n", "line 1: a quoted text that never ends"},
  };
  for (const auto& c : cases) ExpectRefused("proto", "src/bad.proto", c.source, c.reason);
}

// Assets that a JSON source names and the zone holds are written once and named again through
// their alias slots; script strings go to the zone's list.
TEST_F(ZoneToolTest, JsonSourcesBuildAndList) {
  // A sound's samples encoded as FLAC in place of its plain ones.
  Write("src/beep.json", R"({"8": {"8": "beep.wav"}, "32": {"0": {"flac": {"channels": 2, "rate": 44100,
        "pcm": {"hex": "0100ffff02000300"}}}, "24": {"u8": 6}}})");
  Write("sound.txt", "loaded_sound beep src/beep.json\n");
  std::string sound;
  ASSERT_EQ(Run("build " + (dir / "sound.txt").string() + " -o " + (dir / "sound.ff").string(), &sound), 0) << sound;
  Write("src/white.json", R"({"36": {"u32": 4}, "56": {"hex": "ffffffff"}})");
  Write("src/mtl.json", R"({"304": [{"8": "white"}, {"8": "white"}]})");
  Write("src/laser.json", R"({"8": ["mtl", "mtl"], "40": "beam"})");
  Write("json.txt", "material mtl src/mtl.json\nimage white src/white.json\nlaser laser_a src/laser.json\n");
  std::string out;
  ASSERT_EQ(Run("build " + (dir / "json.txt").string() + " -o " + (dir / "json.ff").string(), &out), 0) << out;
  ASSERT_EQ(Run("list " + (dir / "json.ff").string() + " --key " + kKeys + "zone_signing_public.der", &out), 0) << out;
  EXPECT_EQ(out, "image white\nmaterial mtl\nlaser laser_a\n");
}

TEST_F(ZoneToolTest, PacksPartsAndRefusesWhatCannotBeIndexed) {
  Write("src/p0.bin", "first part");
  Write("src/p1.bin", std::string(5000, 'x'));
  Write("src/empty.bin", "");
  Write("parts.txt", "# two parts\nsrc/p0.bin\n\nsrc/p1.bin\n");
  const std::string pak = (dir / "imagefile3.pak").string();
  const std::string key = " --key " + kKeys + "zone_signing_private.der";
  std::string out;
  ASSERT_EQ(Run("pack " + (dir / "parts.txt").string() + " -o " + pak + key, &out), 0) << out;
  // Each part's range follows the 316-byte header and the two 16-byte index records.
  unsigned long long start0 = 0, end0 = 0, start1 = 0, end1 = 0;
  char name0[64] = {}, name1[64] = {};
  ASSERT_EQ(sscanf(out.c_str(), "%llu %llu %63s %llu %llu %63s", &start0, &end0, name0, &start1, &end1, name1), 6) << out;
  EXPECT_EQ(start0, 316u + 2 * 16);
  EXPECT_EQ(start1, end0);
  EXPECT_EQ(std::string(name1), "src/p1.bin");
  EXPECT_EQ(fs::file_size(pak), end1);

  EXPECT_EQ(Run("pack " + (dir / "parts.txt").string() + " -o " + pak, &out), 2);  // no key
  Write("bad.txt", "src/empty.bin\n");
  EXPECT_EQ(Run("pack " + (dir / "bad.txt").string() + " -o " + pak + key, &out), 1);
  EXPECT_NE(out.find("part 0 is empty"), std::string::npos) << out;
  Write("bad.txt", "src/none.bin\n");
  EXPECT_EQ(Run("pack " + (dir / "bad.txt").string() + " -o " + pak + key, &out), 1);
  EXPECT_NE(out.find("cannot read part 'src/none.bin'"), std::string::npos) << out;
}

// An "imagepack" line writes its pack beside the zone, and the zone's streamed image names its
// parts in it; packs, part names and part sizes that do not agree are refused, and then neither
// the zone nor a pack is written.
TEST_F(ZoneToolTest, ImagePacksAreWrittenBesideTheirZoneAndMustAgreeWithItsImages) {
  Write("src/p0.bin", "0123456789");
  Write("src/p1.bin", std::string(300, 'y'));
  Write("src/pack.txt", "p0.bin\np1.bin\n");
  Write("src/again.txt", "p1.bin\n");
  // Parts 0 and 1 of a streamed image: 10 bytes, then 300 more.
  const std::string streamed = R"("53": {"u8": 2}, "64": {"u16": [4, 4]}, "68": {"u32": 10}, "72": {"u16": [8, 8]}, "76": {"u32": 310})";
  const std::string key = " --key " + kKeys + "zone_signing_private.der";
  fs::create_directories(dir / "out");
  const std::string zone = (dir / "out" / "zone.ff").string();
  std::string out;
  Write("src/image.json", "{" + streamed + R"(, "parts": ["p0.bin", "p1.bin"]})");
  Write("good.txt", "imagepack 7 src/pack.txt\nimage icon src/image.json\n");
  ASSERT_EQ(Run("build " + (dir / "good.txt").string() + " -o " + zone + key, &out), 0) << out;
  EXPECT_TRUE(fs::exists(dir / "out" / "imagefile7.pak"));
  // The header, two index records, then both parts compressed.
  EXPECT_GT(fs::file_size(dir / "out" / "imagefile7.pak"), 316u + 2 * 16);
  ASSERT_EQ(Run("list " + zone + " --key " + kKeys + "zone_signing_public.der", &out), 0) << out;
  EXPECT_EQ(out, "image icon\n");
  // Without its pack the zone is one the engine would refuse: the read of the zone fails.
  fs::remove(dir / "out" / "imagefile7.pak");
  EXPECT_EQ(Run("list " + zone + " --key " + kKeys + "zone_signing_public.der", &out), 1);
  EXPECT_NE(out.find("Disc read error 'zone'"), std::string::npos) << out;

  const struct {
    const char* manifest;
    std::string image;
    bool sign;
    const char* reason;
  } cases[] = {
      {"imagepack 95 src/pack.txt\n", "", true, "an image pack number is 1 to 96 but 95, not '95'"},
      {"imagepack 0 src/pack.txt\n", "", true, "not '0'"},
      {"imagepack 97 src/pack.txt\n", "", true, "not '97'"},
      {"imagepack 2 src/pack.txt\nimagepack 2 src/again.txt\n", "", true, "image pack 2 is named twice"},
      {"imagepack 2 src/pack.txt\nimagepack 3 src/again.txt\n", "", true, "part 'p1.bin' is in two image packs"},
      {"imagepack 2 src/missing.txt\n", "", true, "cannot read"},
      {"imagepack 2 src/pack.txt\n", "", false, "image packs are signed: give --key"},
      {"imagepack 2 src/pack.txt\nimage icon src/image.json\n", "{" + streamed + R"(, "parts": ["p0.bin", "p9.bin"]})",
       true, "image 'icon': part 'p9.bin' is in none of the zone's image packs"},
      {"imagepack 2 src/pack.txt\nimage icon src/image.json\n", "{" + streamed + R"(, "parts": ["p1.bin"]})", true,
       "image 'icon': part 0 is 300 bytes ('p1.bin') but its size at 64 leaves it 10"},
      {"imagepack 2 src/pack.txt\nimage icon src/image.json\n", R"({"parts": ["p0.bin"]})", true,
       "\"parts\" belongs to a streamed image"},
      {"imagepack 2 src/pack.txt\nimage icon src/image.json\n", "{" + streamed + R"(, "parts": "p0.bin"})", true,
       "\"parts\" takes a list of part file names"},
      {"imagepack 2 src/pack.txt\nimage icon src/image.json\n", "{" + streamed + R"(, "parts": [null, null, null, null, null]})",
       true, "\"parts\" names 5 parts; an image has at most 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.manifest + c.image);
    fs::remove_all(dir / "out");
    fs::create_directories(dir / "out");
    Write("src/image.json", c.image);
    Write("bad.txt", c.manifest);
    EXPECT_EQ(Run("build " + (dir / "bad.txt").string() + " -o " + zone + (c.sign ? key : ""), &out), 1);
    EXPECT_NE(out.find(c.reason), std::string::npos) << out;
    EXPECT_TRUE(fs::is_empty(dir / "out")) << "nothing is written";
  }
}

// A "soundpack" line encodes its list's PCM sounds into soundfile<N>.pak beside the zone, one
// FLAC stream after the other, and an alias names a sound's place in it; what does not agree is
// refused and nothing is written.
TEST_F(ZoneToolTest, SoundPacksAreWrittenBesideTheirZoneFromTheirPcmSounds) {
  std::string tone(6000, 0);  // whole frames of 1, 2 or 3 channels
  for (size_t i = 0; i < tone.size(); i += 2) tone[i + 1] = static_cast<char>(i % 97);
  Write("src/mono.pcm", tone);
  Write("src/stereo.pcm", tone + tone);
  Write("src/odd.pcm", "abc");
  Write("src/sounds.txt", "# name channels rate file\nmono 1 48000 mono.pcm\nstereo 2 44100 stereo.pcm\n");
  const std::string alias =
      R"({"8": [{"0": "theme", "32": {"0": {"u8": [2, 1]}, "8": {"0": {"soundpack": "stereo"}}}}]})";
  Write("src/alias.json", alias);
  fs::create_directories(dir / "out");
  const std::string zone = (dir / "out" / "zone.ff").string();
  std::string out;
  Write("good.txt", "soundpack 3 src/sounds.txt\nsound theme src/alias.json\n");
  ASSERT_EQ(Run("build " + (dir / "good.txt").string() + " -o " + zone, &out), 0) << out;
  std::ifstream in(dir / "out" / "soundfile3.pak", std::ios::binary);
  ASSERT_TRUE(in.good());
  const std::string pack{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(pack.compare(0, 4, "fLaC"), 0);
  const size_t second = pack.find("fLaC", 4);
  ASSERT_NE(second, std::string::npos) << "the stereo sound follows the mono one";
  EXPECT_EQ(pack.find("fLaC", second + 4), std::string::npos);

  const struct {
    const char* manifest;
    const char* list;
    const char* alias;
    const char* reason;
  } cases[] = {
      {"soundpack 0 src/bad.txt\n", "mono 1 48000 mono.pcm\n", "", "a sound pack number is 1 to 95, not '0'"},
      {"soundpack 96 src/bad.txt\n", "mono 1 48000 mono.pcm\n", "", "not '96'"},
      {"soundpack 2 src/bad.txt\nsoundpack 2 src/sounds.txt\n", "a 1 48000 mono.pcm\n", "", "sound pack 2 is named twice"},
      {"soundpack 2 src/bad.txt\n", "mono 1 48000 mono.pcm\nmono 1 48000 mono.pcm\n", "", "sound 'mono' is named twice"},
      {"soundpack 2 src/bad.txt\n", "odd 1 48000 odd.pcm\n", "", "is not whole frames"},
      {"soundpack 2 src/bad.txt\n", "wide 3 48000 mono.pcm\n", "", "sound 'wide'"},
      {"soundpack 2 src/bad.txt\n", "mono 1 mono.pcm\n", "", "expected \"<name> <channels> <rate> <PCM file>\""},
      {"soundpack 2 src/bad.txt\n", "# nothing\n", "", "sound pack 2 has no sounds"},
      {"soundpack 2 src/bad.txt\nsound theme src/alias.json\n", "mono 1 48000 mono.pcm\n",
       R"({"8": [{"0": "theme", "32": {"0": {"u8": [2, 1]}, "8": {"0": {"soundpack": "stereo"}}}}]})",
       "no sound 'stereo' in the zone's sound packs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.manifest + std::string(c.list));
    fs::remove_all(dir / "out");
    fs::create_directories(dir / "out");
    Write("src/bad.txt", c.list);
    Write("src/alias.json", c.alias);
    Write("bad.txt", c.manifest);
    EXPECT_EQ(Run("build " + (dir / "bad.txt").string() + " -o " + zone, &out), 1);
    EXPECT_NE(out.find(c.reason), std::string::npos) << out;
    EXPECT_TRUE(fs::is_empty(dir / "out")) << "nothing is written";
  }
}

// A collision map from a brush list: a good one builds and lists; a bad line is reported with
// its number and the reason, and nothing is written.
TEST_F(ZoneToolTest, RoomListsMakeGraphicsWorlds) {
  Write("src/rooms.rooms",
        "room 0 0 -5 10 10 5     # 0\n"
        "room 10 0 -5 20 10 5    # 1, east of 0\n"
        "room 0 10 -5 20 20 5    # 2, north of both\n"
        "door 0 1 2 -2 6 2       # y 2..6, z -2..2 in the wall x = 10\n"
        "door 1 2 12 -1 18 3\n");
  Write("world.txt", "gfx_map maps/mp/rooms.d3dbsp src/rooms.rooms\n");
  std::string out;
  ASSERT_EQ(Run("build " + (dir / "world.txt").string() + " -o " + (dir / "world.ff").string(), &out), 0) << out;
  ASSERT_EQ(Run("list " + (dir / "world.ff").string() + " --key " + kKeys + "zone_signing_public.der", &out), 0) << out;
  EXPECT_EQ(out, "gfx_map maps/mp/rooms.d3dbsp\n");

  const struct {
    const char* text;
    const char* reason;
  } cases[] = {
      {"# nothing\n", "no room"},
      {"room 0 0 0 1 1\n", "line 1: a room takes six numbers"},
      {"room 0 0 0 1 -1 1\n", "line 1: a room's first corner must lie below its second"},
      {"room 0 0 0 10 10 10\nroom 5 5 5 15 15 15\n", "rooms 0 and 1 overlap"},
      {"room 0 0 0 10 10 10\ndoor 0 1 1 1 2 2\n", "line 2: a door names two different rooms of the list"},
      {"room 0 0 0 10 10 10\nroom 20 0 0 30 10 10\ndoor 0 1 1 1 2 2\n", "line 3: the door's rooms share no wall"},
      {"room 0 0 0 10 10 10\nroom 10 0 0 20 10 10\ndoor 0 1 1 1 12 2\n",
       "line 3: the doorway must be a rectangle inside the wall the rooms share"},
      {"room 0 0 0 10 10 10 tall\n", "line 1: 'tall' after the line's numbers"},
      {"cave 0\n", "line 1: unknown word 'cave'"},
      {"basename\nroom 0 0 0 1 1 1\n", "line 1: basename takes a name"},
      {"room 0 0 0 10 10 10\nmaterial m\nmodel box 1 2\n", "line 3: a model takes a model name and a position"},
      {"room 0 0 0 10 10 10\nmaterial m\nmodel box 1 2 3 90 -1\n", "line 3: a model's scale must be above 0"},
      {"room 0 0 0 10 10 10\nmaterial m\nmodel box 1 2 3 90 1 x\n", "line 3: 'x' after the line's numbers"},
      {"room 0 0 0 10 10 10\nmodel box 1 2 3\n", "line 2: static models need the rooms' material"},
      {"room 0 0 0 10 10 10\nmaterial m\nmodel box 1 2 3\n",
       "line 3: model 'box' is not built by an earlier line of the manifest"},
      {"room 0 0 0 10 10 10\ngrid 0 1 1 1 0 0 1 0 0 0 5 5\n", "line 2: a grid box takes six numbers"},
      {"room 0 0 0 10 10 10\ngrid 0 1 1 1 0 0 1 0 0 5 5 5 5\n",
       "line 2: a grid box's low corner must lie below its high one"},
      {"room 0 0 0 10 10 10\nsky 1 1 1 2 2\n", "line 2: a skylight names room 1, which the map lacks"},
      {"room 0 0 0 10 10 10\nsky 0 1 1 12 9\n", "line 2: a skylight must be a rectangle inside its room's ceiling"},
      {"room 0 0 0 10 10 10\nsky 0 5 1 4 9\n", "line 2: a skylight must be a rectangle inside its room's ceiling"},
      {"room 0 0 0 10 10 10\nsky 0 1 1 2\n", "line 2: a skylight takes a room and four numbers"},
      {"room 0 0 0 10 10 10\nsky 0 1 1 2 2\nsky 0 3 3 4 4\n", "a room takes one skylight"},
      {"room 0 0 0 10 10 10\nsun -75 30 sun 24\n", "line 2: a sun takes its pitch and yaw"},
      {"room 0 0 0 10 10 10\nsun -75 30 sun 1001 flare 240 0 0\n", "line 2: a sun's size must lie in 0..1000"},
      {"room 0 0 0 10 10 10\nsun -75 30 sun 24 flare -1 0 0\n", "line 2: a sun's size must lie in 0..1000"},
      {"room 0 0 0 10 10 10\nsun -75 30 sun 24 flare 240 1.5 0\n", "line 2: a sun's blind and glare amounts"},
      {"room 0 0 0 10 10 10\nsun -75 30 sun 24 flare 240 0 -0.5\n", "line 2: a sun's blind and glare amounts"},
      {"room 0 0 0 10 10 10\nsun 0 0 a 1 b 1 0 0\nsun 0 0 a 1 b 1 0 0\n", "line 3: a second sun"},
      {"room 0 0 0 10 10 10\nsun 0 0 a 1 b 1 0 0 9\n", "line 2: a sun's colour takes three numbers"},
      {"room 0 0 0 10 10 10\nsun 0 0 a 1 b 1 0 0 1 1 -1\n", "line 2: a sun's colour must lie in 0..16"},
      {"room 0 0 0 10 10 10\nsun 0 0 a 1 b 1 0 0 1 1 1 9\n", "line 2: '9' after the line's numbers"},
      {"room 0 0 0 10 10 10\nsun 0 0 a 1 b 1 0 0 warm\n", "line 2: 'warm' after the line's numbers"},
      {"room 0 0 0 10 10 10\nmaterial m\npatch p 5 1 1 4\n", "line 3: a patch takes a material and seven numbers"},
      {"room 0 0 0 10 10 10\nmaterial m\npatch p 5 4 1 1 4 0.5 10\n",
       "line 3: a patch's first corner must lie below its second"},
      {"room 0 0 0 10 10 10\nmaterial m\npatch p 5 1 1 4 4 5 10\n", "line 3: a patch's lean runs from 0 to 4"},
      {"room 0 0 0 10 10 10\nmaterial m\npatch p 5 1 1 4 4 0.5 -1\n", "and its tessellation size from 0 to 1000000"},
      {"room 0 0 0 10 10 10\npatch p 5 1 1 4 4 0.5 10\n", "line 2: patches need the rooms' material"},
      {"room 0 0 0 10 10 10\nmaterial m\npatch p 50 1 1 4 4 0.5 10\n", "line 3: the patch lies in no room"},
      // A pinwheel of four rooms around a fifth: no wall plane has rooms only on either side.
      {"room 0 0 0 20 10 10\nroom 20 0 0 30 20 10\nroom 10 20 0 30 30 10\nroom 0 10 0 10 30 10\n"
       "room 10 10 0 20 20 10\n",
       "cannot be split by a wall plane"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Write("src/bad.rooms", c.text);
    Write("bad.txt", "gfx_map maps/mp/bad.d3dbsp src/bad.rooms\n");
    EXPECT_EQ(Run("build " + (dir / "bad.txt").string() + " -o " + (dir / "bad.ff").string(), &out), 1);
    EXPECT_NE(out.find("bad.txt:1: 'maps/mp/bad.d3dbsp': "), std::string::npos) << out;
    EXPECT_NE(out.find(c.reason), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir / "bad.ff"));
  }
}

TEST_F(ZoneToolTest, BrushListsMakeCollisionMaps) {
  Write("src/room.map",
        "material stone 0 1  # solid\n"
        "box stone -64 -64 -8 64 64 0\n"
        "brush stone 0 0 0 32 32 32\n"
        "side 1 0 1 40\n"
        "artvolume room_fog - room -\n"
        "artbox 0 0 0 64 64 64\nartslab 0 0 1 0 32\narttime 0.5\nartclut clut_room\n"
        "artvolume - - - -\nartzoneblend -10 0 0 10 0 0 0 -\n"
        "checksum 0x10\n");
  Write("map.txt", "col_map_mp maps/mp/room.d3dbsp src/room.map\n");
  std::string out;
  ASSERT_EQ(Run("build " + (dir / "map.txt").string() + " -o " + (dir / "map.ff").string(), &out), 0) << out;
  ASSERT_EQ(Run("list " + (dir / "map.ff").string() + " --key " + kKeys + "zone_signing_public.der", &out), 0) << out;
  EXPECT_EQ(out, "col_map_mp maps/mp/room.d3dbsp\n");

  const struct {
    std::string text;
    const char* reason;
  } cases[] = {
      {"box stone 0 0 0 1 1 1\n", "line 1: no material 'stone'"},
      {"material stone 0 1\nside 0 0 1 0\n", "line 2: 'side' follows a 'brush'"},
      {"material stone 0 1\nbox stone 0 0 0 1 1\n", "line 2: 'box' takes 6 numbers"},
      {"material stone 0 1\nbrush stone 0 0 0 1 1 1\nside 0 0 0 5\n", "line 3: a side needs a normal"},
      {"material stone x 1\n", "line 1: expected 'material <name> <surface flags> <contents>'"},
      {"material stone 0 1\nbox stone 0 0 0 1 1 one\n", "not a number: 'one'"},
      {"cylinder\n", "line 1: unknown line 'cylinder'"},
      {"scriptable barrel 0 0 0\n", "line 1: expected 'scriptable <definition> <x> <y> <z> <yaw> [targetname]'"},
      {"scriptable barrel 0 0 zero 0\n", "line 1: not a number: 'zero'"},
      {"scriptable barrel 0 0 0 90 top\n", "scriptable 'barrel' is not a definition of the zone given before the map"},
      {"artvolume fog light zone\n", "line 1: expected 'artvolume <fog> <light set> <sound zone> <water>'"},
      {"artvolume a b c d\nartvolume " + std::string(32760, 'n') + " - - -\n",
       "line 2: the art-volume names need more than 32767 bytes"},
      {"artbox 0 0 0 1 1 1\n", "line 1: 'artbox' before any 'artvolume'"},
      {"artvolume a - - -\nartslab 1 0 0 0 1\n", "line 2: 'artslab' before any 'artbox'"},
      {"artvolume a - - -\nartbox 0 0 0 1 1\n", "line 2: 'artbox' takes 6 numbers"},
      {"artvolume a - - -\nartfogblend 0 0 0 1 1 1 0 2000\n",
       "line 2: an art volume number below 1024 or '-' expected, not '2000'"},
      {"artvolume a - - -\nartsphere 1\n", "line 2: unknown line 'artsphere'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    Write("src/bad.map", c.text);
    Write("bad.txt", "col_map_mp maps/mp/bad.d3dbsp src/bad.map\n");
    EXPECT_EQ(Run("build " + (dir / "bad.txt").string() + " -o " + (dir / "bad.ff").string(), &out), 1);
    EXPECT_NE(out.find("bad.txt:1: 'maps/mp/bad.d3dbsp': "), std::string::npos) << out;
    EXPECT_NE(out.find(c.reason), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir / "bad.ff"));
  }
}

// A model's physics collision from a brush list: one shape per brush; a list without a world
// brush is refused with its reason (a model's own brushes do not count).
TEST_F(ZoneToolTest, BrushListsMakeModelPhysicsCollisions) {
  Write("src/car.map", "material metal 0 1\nbox metal -60 -35 15 60 35 35\nbox metal -20 -30 35 20 30 50\n");
  Write("car.txt", "phys_collmap q7_car src/car.map\n");
  std::string out;
  ASSERT_EQ(Run("build " + (dir / "car.txt").string() + " -o " + (dir / "car.ff").string(), &out), 0) << out;
  ASSERT_EQ(Run("list " + (dir / "car.ff").string() + " --key " + kKeys + "zone_signing_public.der", &out), 0) << out;
  EXPECT_EQ(out, "phys_collmap q7_car\n");
  for (const char* text : {"material metal 0 1\n", "material metal 0 1\nmodel\nbox metal 0 0 0 1 1 1\n"}) {
    Write("src/bad.map", text);
    Write("bad.txt", "phys_collmap q7_bad src/bad.map\n");
    EXPECT_EQ(Run("build " + (dir / "bad.txt").string() + " -o " + (dir / "bad.ff").string(), &out), 1);
    EXPECT_NE(out.find("bad.txt:1: 'q7_bad': a physics collision map needs at least one brush"), std::string::npos)
        << out;
    EXPECT_FALSE(fs::exists(dir / "bad.ff"));
  }
}

// A map's glass from a pane list: with the graphics world first, the pane list makes the map's
// "fx_map" and "glass_map" (a map zone of the engine's loads them: the glass engine test); a bad line is reported with its number and the reason, and nothing is
// written. A glass line in a brush list marks the brush before it as a pane.
TEST_F(ZoneToolTest, PaneListsMakeAMapsGlass) {
  Write("src/room.rooms", "room 0 0 0 256 256 128\n");
  Write("src/room.glass",
        "glass window window_cracked 0.25 64  # 0\n"
        "physpreset glass_piece\n"
        "effect landing glass_land\n"
        "sound shatter glass_shatter\n"
        "pane 0 128 128 64 0 1 0 0 0 1 64 48\n"
        "pane 0 64 128 64 1 0 0 0 0.5 0.5 32 32   # a tilted one\n"
        "group windows 0 1\n");
  Write("src/room.map", "material stone 0 1\nmaterial pane 0x900000 0x10\nbox stone 0 0 -8 256 256 0\n"
                        "box pane 127.75 96 40 128.25 160 88\nglass 0\n");
  Write("glass.txt",
        "col_map_mp maps/mp/room.d3dbsp src/room.map\n"
        "gfx_map maps/mp/room.d3dbsp src/room.rooms\n"
        "fx_map maps/mp/room.d3dbsp src/room.glass\n");
  std::string out;
  // The definition's materials, preset, effect and sound are other zones' (the engine's own map
  // zones hold theirs and load through the engine's tests).
  ASSERT_EQ(Run("build " + (dir / "glass.txt").string() + " -o " + (dir / "glass.ff").string(), &out), 0) << out;
  EXPECT_TRUE(fs::exists(dir / "glass.ff"));

  const struct {
    const char* text;
    const char* reason;
  } cases[] = {
      {"# nothing\n", "no pane"},
      {"pane 0 0 0 0 1 0 0 0 0 1 8 8\n", "line 1: no glass 0 (0 given before)"},
      {"glass a b 0.25\n", "line 1: expected 'glass <intact material>"},
      {"glass a b 0 64\n", "line 1: a glass's thickness and texture repeat must be above 0"},
      {"effect landing x\n", "line 1: 'effect' before any 'glass'"},
      {"glass a b 1 64\neffect splash x\n", "line 2: expected 'effect <landing|area|small|hit> <name>'"},
      {"glass a b 1 64\npane 0 0 0 0 1 0 0 0 0 1 8\n", "line 2: 'pane' takes 11 numbers after its name"},
      {"glass a b 1 64\npane 0 0 0 0 1 0 0 1 1 0 8 8\n", "line 2: a pane's two directions must be perpendicular"},
      {"glass a b 1 64\npane 0 0 0 0 0 0 0 0 0 1 8 8\n", "line 2: a pane's two directions must not be zero"},
      {"glass a b 1 64\npane 0 0 0 0 1 0 0 0 0 1 4096 8\n", "line 2: a pane's width and height must lie above 0"},
      {"glass a b 1 64\npane 0 0 0 0 1 0 0 0 0 1 8 8\ngroup g 1\n", "line 3: no pane 1 (1 given before)"},
      {"glass a b 1 64\npane 0 0 0 0 1 0 0 0 0 1 8 8\ncapacity 4000 100\n",
       "line 3: a shape capacity from 1 to 2048 expected"},
      {"glass a b 1 64\npane 0 0 0 0 1 0 0 0 0 1 8 8\ncapacity 16 2\n",
       "a capacity of 2 vertex words holds fewer than the panes' 4"},
      {"glass a b 1 64\npane 0 0 0 0 1 0 0 0 0 1 8 8\npane 0 0 0 0 1 0 0 0 0 1 8 8\ncapacity 1 100\n",
       "a capacity of 1 shapes holds fewer than the 2 panes"},
      {"window 0\n", "line 1: unknown word 'window'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Write("src/bad.glass", c.text);
    Write("bad.txt", "fx_map maps/mp/bad.d3dbsp src/bad.glass\n");
    EXPECT_EQ(Run("build " + (dir / "bad.txt").string() + " -o " + (dir / "bad.ff").string(), &out), 1);
    EXPECT_NE(out.find("bad.txt:1: 'maps/mp/bad.d3dbsp': "), std::string::npos) << out;
    EXPECT_NE(out.find(c.reason), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir / "bad.ff"));
  }
  const struct {
    const char* text;
    const char* reason;
  } brushCases[] = {
      {"material stone 0 1\nglass 0\nbox stone 0 0 0 1 1 1\n", "line 2: 'glass' follows a 'box' or a 'brush'"},
      {"material stone 0 1\nbox stone 0 0 0 1 1 1\nmaterial pane 0 16\nglass 0\n",
       "line 4: 'glass' follows a 'box' or a 'brush'"},
      {"material stone 0 1\nbox stone 0 0 0 1 1 1\nglass 2048\n", "line 3: a glass pane from 0 to 2047 expected"},
      {"material stone 0 1\nbox stone 0 0 0 1 1 1\nglass\n", "line 3: 'glass' takes 1 numbers"},
  };
  for (const auto& c : brushCases) {
    SCOPED_TRACE(c.text);
    Write("src/bad.map", c.text);
    Write("bad.txt", "col_map_mp maps/mp/bad.d3dbsp src/bad.map\n");
    EXPECT_EQ(Run("build " + (dir / "bad.txt").string() + " -o " + (dir / "bad.ff").string(), &out), 1);
    EXPECT_NE(out.find(c.reason), std::string::npos) << out;
  }
}

// GLSL sources become shader assets holding their SPIR-V; a source of another stage or one the
// compiler refuses stops the build with the line and the compiler's message.
TEST_F(ZoneToolTest, GlslSourcesBecomeShaderAssets) {
  Write("src/q.vert", "#version 450\nlayout(location = 0) in vec4 p;\nvoid main() { gl_Position = p; }\n");
  Write("src/q.frag", "#version 450\nlayout(location = 0) out vec4 c;\nvoid main() { c = vec4(1.0); }\n");
  Write("glsl.txt", "vertexshader q_vs src/q.vert\npixelshader q_ps src/q.frag\n");
  std::string out;
  const std::string zone = (dir / "glsl.ff").string();
  ASSERT_EQ(Run("build " + (dir / "glsl.txt").string() + " -o " + zone + " --compression stored", &out), 0) << out;
  ASSERT_EQ(Run("list " + zone, &out), 0) << out;
  EXPECT_EQ(out, "vertexshader q_vs\npixelshader q_ps\n");
  // Both modules are in the zone, each starting with the SPIR-V magic word.
  std::ifstream in(zone, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string magic("\x03\x02\x23\x07", 4);
  const size_t first = bytes.find(magic);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(bytes.find(magic, first + 4), std::string::npos);

  Write("src/broken.frag", "#version 450\nvoid main() { undeclared = 1; }\n");
  const struct {
    const char* line;
    const char* reason;
  } refused[] = {
      {"pixelshader q_ps src/q.vert\n", "the file's stage is not that of a pixelshader"},
      {"pixelshader b_ps src/broken.frag\n", "'undeclared' : undeclared identifier"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.line);
    Write("bad.txt", c.line);
    EXPECT_EQ(Run("build " + (dir / "bad.txt").string() + " -o " + (dir / "bad.ff").string(), &out), 1);
    EXPECT_NE(out.find("bad.txt:1: "), std::string::npos) << out;
    EXPECT_NE(out.find(c.reason), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir / "bad.ff"));
  }
}

// A zone's renderer-state record is laid out from JSON like an asset and stored with the zone,
// once; a second one, or one that does not fit the record, stops the build at its line.
TEST_F(ZoneToolTest, TheRendererStateRecordIsStoredOnce) {
  Write("src/state.json", R"({"4": {"u32": 1}, "16": {"u32": [4027064677, 0, 0]}, "32": [{}]})");
  Write("src/a.cfg", "set a 1\n");
  Write("state.txt", "rendererstate zone src/state.json\nrawfile a.cfg src/a.cfg\n");
  std::string out;
  const std::string zone = (dir / "state.ff").string();
  ASSERT_EQ(Run("build " + (dir / "state.txt").string() + " -o " + zone + " --compression stored", &out), 0) << out;
  ASSERT_EQ(Run("list " + zone, &out), 0) << out;
  EXPECT_EQ(out, "rawfile a.cfg\n");
  std::ifstream in(zone, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(bytes.find(std::string("\x65\x21\x08\xF0", 4)), std::string::npos) << "the blend descriptor is stored";

  Write("src/bad_state.json", R"({"104": {"u8": 1}})");
  const struct {
    const char* manifest;
    const char* reason;
  } refused[] = {
      {"rendererstate zone src/state.json\nrendererstate again src/state.json\n",
       "bad.txt:2: a zone has one renderer state"},
      {"rendererstate zone src/bad_state.json\n", "bad.txt:1: 'zone': ZoneRendererState: key \"104\" is not a byte offset below 104"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.manifest);
    Write("bad.txt", c.manifest);
    EXPECT_EQ(Run("build " + (dir / "bad.txt").string() + " -o " + (dir / "bad.ff").string(), &out), 1);
    EXPECT_NE(out.find(c.reason), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir / "bad.ff"));
  }
}
