// The middleware's JSON: the lazy read-only view, escaping both ways, the flat writer, and the
// document tree (bucket order, growth, lenient separators, copies and printing).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "online/services/foundation/qv_json.h"
#include "online/services/foundation/qv_json_node.h"
#include "qv_test_support.h"

namespace {

using q7test::QvHex;

TEST(QvJSONValueTest, ParsesTheFirstValueAndItsKindExtentAndCount) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t type;
    const char* extent;
    uint32_t count;
    bool fraction;
  };
  const Case cases[] = {
      {" \t\r\n\"a\\\"b\" tail", true, QV_JSON_STRING, "\"a\\\"b\"", 1, false},
      {"-12.5e+3,", true, QV_JSON_NUMBER, "-12.5e+3", 1, true},
      {"0123", true, QV_JSON_NUMBER, "0", 1, false},
      {"[1, 2]", true, QV_JSON_ARRAY, "[1, 2]", 2, false},
      {"[]", true, QV_JSON_ARRAY, "[]", 0, false},
      {"[[1, 2], \"a,]\", {\"k\": 3}]", true, QV_JSON_ARRAY, "[[1, 2], \"a,]\", {\"k\": 3}]", 3, false},
      {"{\"a\": {\"b\": 1}, \"c\": \":\"}", true, QV_JSON_OBJECT, "{\"a\": {\"b\": 1}, \"c\": \":\"}", 2, false},
      {"trueish", true, QV_JSON_BOOLEAN, "true", 1, false},
      {"false", true, QV_JSON_BOOLEAN, "false", 1, false},
      {"null", true, QV_JSON_NULL, "null", 1, false},
      {"nul", false, 0, nullptr, 0, false},
      {"tru", false, 0, nullptr, 0, false},
      {"-x", false, 0, nullptr, 0, false},
      {"[1, 2", false, 0, nullptr, 0, false},
      {"\"open", false, 0, nullptr, 0, false},
      {"\"ends in a backslash\\", false, 0, nullptr, 0, false},
      {"", false, 0, nullptr, 0, false},
      {"}", false, 0, nullptr, 0, false},
  };
  for (const Case& c : cases) {
    qvJSONValue v(c.text);
    ASSERT_EQ(v.isValid(), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(v.getTextStart(), nullptr);
      EXPECT_EQ(v.getCount(), 0u);
      continue;
    }
    EXPECT_EQ(v.getType(), c.type) << c.text;
    EXPECT_EQ(std::string(v.getTextStart(), v.getTextEnd()), c.extent);
    EXPECT_EQ(v.getCount(), c.count) << c.text;
    EXPECT_EQ(v.hasFraction(), c.fraction) << c.text;
  }
}

TEST(QvJSONValueTest, MembersAreFoundByTheirWholeQuotedName) {
  qvJSONValue v("{\"a\": 1, \"ab\": 2, \"s\": \"x\\u00e9\", \"o\": {\"a\": 9}, \"l\": [1], \"q\\\"\": 5}");
  int32_t n = 0;
  EXPECT_TRUE(v.getMemberInt32("ab", n));
  EXPECT_EQ(n, 2);
  EXPECT_TRUE(v.getMemberInt32("a", n));
  EXPECT_EQ(n, 1);
  EXPECT_FALSE(v.hasMember("b"));
  // A quote in the name is matched in its escaped form.
  EXPECT_TRUE(v.getMemberInt32("q\"", n));
  EXPECT_EQ(n, 5);

  char text[8];
  EXPECT_TRUE(v.getMemberString("s", text, sizeof(text)));
  EXPECT_EQ(QvHex(text, std::strlen(text)), "78c3a9");
  EXPECT_FALSE(v.getMemberString("s", text, 3)) << "x and the two bytes need a fourth for the terminator";
  EXPECT_FALSE(v.getMemberString("a", text, sizeof(text))) << "a number is no string";

  qvJSONValue inner;
  EXPECT_TRUE(v.getMemberObject("o", inner));
  EXPECT_TRUE(inner.getMemberInt32("a", n));
  EXPECT_EQ(n, 9);
  EXPECT_FALSE(v.getMemberObject("l", inner));
  EXPECT_TRUE(v.getMemberArray("l", inner));
  EXPECT_FALSE(v.getMemberArray("o", inner));

  EXPECT_FALSE(qvJSONValue("[1]").hasMember("a")) << "only objects have members";
  EXPECT_FALSE(v.hasMember(std::string(254, 'n').c_str())) << "a key of 256 bytes";
}

TEST(QvJSONValueTest, WalksElementsAndNamedMembersToTheirEnd) {
  qvJSONValue list("[1, {\"k\": 2}, \"s\"]");
  qvJSONValue e;
  int32_t n = 0;
  ASSERT_TRUE(list.getElement(0, e));
  EXPECT_TRUE(e.toInt32(n));
  EXPECT_EQ(n, 1);
  EXPECT_FALSE(list.getArrayElement(0, e)) << "element 0 is no object";
  ASSERT_TRUE(list.getArrayElement(1, e));
  EXPECT_TRUE(e.getMemberInt32("k", n));
  EXPECT_TRUE(list.getElement(2, e));
  EXPECT_TRUE(e.isString());
  EXPECT_FALSE(list.getElement(3, e));
  EXPECT_FALSE(qvJSONValue("[1, 2]").getElement(2, e));
  EXPECT_FALSE(qvJSONValue("[]").getElement(0, e));

  qvJSONValue object("{\"first\": 1, \"s\\u00e9cond\": [2]}");
  char name[16];
  ASSERT_TRUE(object.getMemberAt(1, name, sizeof(name), e));
  EXPECT_EQ(QvHex(name, std::strlen(name)), QvHex("s\xc3\xa9" "cond", 7));
  EXPECT_EQ(e.getType(), static_cast<uint32_t>(QV_JSON_ARRAY));
  EXPECT_FALSE(object.getMemberAt(1, name, 4, e)) << "the name does not fit";
  EXPECT_FALSE(object.getMemberAt(2, name, sizeof(name), e));
}

TEST(QvJSONValueTest, NumberConversionsFollowTheCLibraryRanges) {
  struct Case {
    const char* text;
    bool i32ok;
    int32_t i32;
    bool u32ok;
    uint32_t u32;
    bool u64ok;
    uint64_t u64;
  };
  const Case cases[] = {
      {"2147483647", true, 2147483647, true, 2147483647u, true, 2147483647ull},
      {"2147483648", false, 0, true, 2147483648u, true, 2147483648ull},
      {"-2147483648", true, INT32_MIN, true, 2147483648u, true, 18446744071562067968ull},
      {"-2147483649", false, 0, true, 2147483647u, true, 18446744071562067967ull},
      {"-1", true, -1, true, 4294967295u, true, 18446744073709551615ull},
      {"4294967296", false, 0, false, 0, true, 4294967296ull},
      {"18446744073709551615", false, 0, false, 0, true, 18446744073709551615ull},
      {"18446744073709551616", false, 0, false, 0, false, 0},
      {"1.9", true, 1, true, 1, true, 1},
      {"7e3", true, 7, true, 7, true, 7},
      {"\"42abc\"", true, 42, true, 42, true, 42},
      {"\" +5\"", true, 5, true, 5, true, 5},
      {"\"abc\"", false, 0, false, 0, false, 0},
      {"true", false, 0, false, 0, false, 0},
      {"[1]", false, 0, false, 0, false, 0},
  };
  for (const Case& c : cases) {
    qvJSONValue v(c.text);
    int32_t i = 0;
    uint32_t u = 0;
    uint64_t w = 0;
    EXPECT_EQ(v.toInt32(i), c.i32ok) << c.text;
    if (c.i32ok) {
      EXPECT_EQ(i, c.i32) << c.text;
    }
    EXPECT_EQ(v.toUInt32(u), c.u32ok) << c.text;
    if (c.u32ok) {
      EXPECT_EQ(u, c.u32) << c.text;
    }
    EXPECT_EQ(v.toUInt64(w), c.u64ok) << c.text;
    if (c.u64ok) {
      EXPECT_EQ(w, c.u64) << c.text;
    }
  }
}

TEST(QvJSONEscapeTest, EscapesControlsQuotesAndUTF8AsCodePoints) {
  struct Case {
    std::string raw;
    const char* escaped;
  };
  const Case cases[] = {
      {"plain / text", "plain / text"},
      {"\"\\\r\n\t\f\b", "\\\"\\\\\\r\\n\\t\\f\\b"},
      {"\x01\x1f\x7f", "\\u0001\\u001f\x7f"},
      {"\xc3\xa9", "\\u00e9"},
      {"\xe2\x82\xac", "\\u20ac"},
      {"\xf0\x9f\x98\x80", "\\ud83d\\ude00"},
      // Bytes that start no sequence: each is consumed alone.
      {"\x80" "a", "\\ufffda"},
      {"\xff\xfe", "\\ufffd\\ufffd"},
      {"\xc3" "a", "\\ufffda"},
      {"\xe2\x82", "\\ufffd\\ufffd"},
      {"\xf4\x90\x80\x80", "\\ufffd\\ufffd\\ufffd\\ufffd"},
  };
  for (const Case& c : cases) {
    char out[64];
    const uint32_t length = qvJSONValue::escapeString(c.raw.c_str(), out, sizeof(out));
    EXPECT_EQ(std::string(out, length), c.escaped) << QvHex(c.raw.data(), c.raw.size());
    EXPECT_EQ(qvJSONValue::escapeString(c.raw.c_str(), nullptr, 0), length);
  }
  char small[6] = "keep";
  EXPECT_EQ(qvJSONValue::escapeString("\xc3\xa9", small, 6), 6u);
  EXPECT_STREQ(small, "keep") << "nothing is written unless the terminator fits too";
}

TEST(QvJSONEscapeTest, UnescapesPairsAndLeavesOtherEscapesAsTheirCharacter) {
  struct Case {
    const char* escaped;
    const char* rawHex;
  };
  const Case cases[] = {
      {"\\ud83d\\ude00", "f09f9880"},
      {"\\u00e9\\u0041", "c3a941"},
      {"\\b\\f\\n\\r\\t", "080c0a0d09"},
      {"\\\"\\\\\\/\\q", "225c2f71"},
      {"\\ud83dx", "eda0bd78"},   // a lone high surrogate is encoded as it is
      {"\\ude00", "edb880"},
      {"\\u12g4", "7531326734"},  // not four hex digits: the u stands for itself
      {"end\\", "656e645c"},
  };
  for (const Case& c : cases) {
    char out[32];
    const uint32_t length = qvJSONValue::unescapeString(c.escaped, static_cast<uint32_t>(std::strlen(c.escaped)), out,
                                                        sizeof(out));
    EXPECT_EQ(QvHex(out, length), c.rawHex) << c.escaped;
  }
  char small[4] = "abc";
  EXPECT_EQ(qvJSONValue::unescapeString("\\ud83d\\ude00", 12, small, 4), 4u);
  EXPECT_STREQ(small, "abc");
}

TEST(QvJSONWriterTest, WritesOneFlatObjectAndRefusesWhatLeavesNoRoomForTheTerminator) {
  char buffer[128];
  qvJSONWriter w(buffer, sizeof(buffer));
  EXPECT_FALSE(w.addString("a", "b")) << "no object open";
  EXPECT_FALSE(w.isComplete());
  ASSERT_TRUE(w.beginObject());
  EXPECT_TRUE(w.addString("name", "q\"\xc3\xa9"));
  EXPECT_TRUE(w.addString("none", nullptr));
  EXPECT_TRUE(w.addBool("ok", true));
  EXPECT_TRUE(w.addUInt64("id", 18446744073709551615ull, true));
  EXPECT_TRUE(w.addUInt64("n", 7, false));
  EXPECT_FALSE(w.isComplete());
  ASSERT_TRUE(w.endObject());
  EXPECT_TRUE(w.isComplete());
  EXPECT_STREQ(buffer,
               "{\"name\": \"q\\\"\\u00e9\", \"none\": \"\", \"ok\": true, \"id\": \"18446744073709551615\", \"n\": 7}");
  EXPECT_FALSE(w.endObject()) << "no object left open";

  char small[16];
  qvJSONWriter tight(small, sizeof(small));
  ASSERT_TRUE(tight.beginObject());
  ASSERT_TRUE(tight.addString("a", "xy"));
  EXPECT_FALSE(tight.addString("b", "z"));
  EXPECT_STREQ(small, "{\"a\": \"xy\"") << "a refused member leaves the text as it was";
  EXPECT_TRUE(tight.endObject());
  EXPECT_STREQ(small, "{\"a\": \"xy\"}");

  qvJSONWriter none(nullptr, 64);
  EXPECT_FALSE(none.beginObject());
}

class QvJSONNodeTest : public q7test::QvMemoryTest {};

std::string Text(const qvJSONNode& node) {
  qvString text;
  EXPECT_TRUE(node.toText(text));
  return std::string(text.getBuffer(), text.getLength());
}

TEST_F(QvJSONNodeTest, ObjectsPrintInBucketOrderAndGrowPastThreeMembers) {
  qvJSONNode doc(QV_JSON_OBJECT);
  qvJSONObject* o = doc.getObject();
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->getBucketCount(), 4u);
  qvJSONNode one;
  one.initFromInt64(1);
  // Name hashes of one byte are the byte itself: a=97 (bucket 1), b=98 (2), c=99 (3).
  ASSERT_TRUE(o->insert("c", one));
  ASSERT_TRUE(o->insert("a", one));
  ASSERT_TRUE(o->insert("b", one));
  EXPECT_EQ(Text(doc), "{\"a\": 1, \"b\": 1, \"c\": 1}");
  EXPECT_EQ(o->getBucketCount(), 4u);
  // "e" = 101 shares bucket 1 of 4 with "a" but not of 8 (5 and 1).
  ASSERT_TRUE(o->insert("e", one));
  EXPECT_EQ(o->getBucketCount(), 8u);
  EXPECT_EQ(Text(doc), "{\"a\": 1, \"b\": 1, \"c\": 1, \"e\": 1}");
  EXPECT_FALSE(o->insert("a", qvJSONNode(QV_JSON_NULL))) << "the first value stays";
  EXPECT_EQ(o->find("a")->getType(), static_cast<uint32_t>(QV_JSON_NUMBER));
  qvJSONNode* added = o->getOrAdd("i");  // 105: bucket 1 of 8, before "a" in its chain
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->getType(), static_cast<uint32_t>(QV_JSON_NULL));
  EXPECT_EQ(o->getOrAdd("i"), added);
  EXPECT_EQ(Text(doc), "{\"i\": null, \"a\": 1, \"b\": 1, \"c\": 1, \"e\": 1}");
  EXPECT_TRUE(o->has("e"));
  EXPECT_FALSE(o->has("f"));
}

TEST_F(QvJSONNodeTest, ParsesLenientSeparatorsKeepsTheFirstOfARepeatedName) {
  struct Case {
    const char* text;
    const char* printed;
  };
  const Case cases[] = {
      {"[1,,2]", "[1, 2]"},
      {"[1 2]", "[1, 2]"},
      {" [ ,1, ] ", "[1]"},
      {"{\"a\": 1, \"a\": 2}", "{\"a\": 1}"},
      {"{\"a\" 1 ,, }", "{\"a\": 1}"},
      {"{\"q\\\"\\u00e9\": \"x\\ud83d\\ude00\"}", "{\"q\\\"\\u00e9\": \"x\\ud83d\\ude00\"}"},
      {"[true, false, null, -1.5e3, -+.]", "[true, false, null, -1.5e3, -+.]"},
      {"{}", "{}"},
      {"[]", "[]"},
      {"\"s\"", "\"s\""},
  };
  for (const Case& c : cases) {
    qvJSONNode node;
    const char* end = nullptr;
    ASSERT_TRUE(node.parse(c.text, &end)) << c.text;
    EXPECT_EQ(Text(node), c.printed) << c.text;
    while (qvJSON_IsSpace(*end)) end++;
    EXPECT_EQ(*end, 0) << c.text;
  }
}

TEST_F(QvJSONNodeTest, RefusesBrokenDocumentsDeepNestingAndLongNamesLeavingNull) {
  std::string deep64 = std::string(64, '[') + std::string(64, ']');
  std::string deep65 = std::string(65, '[') + std::string(65, ']');
  std::string hostile = std::string(100000, '[');
  std::string name255 = "{\"" + std::string(255, 'n') + "\": 1}";
  std::string name256 = "{\"" + std::string(256, 'n') + "\": 1}";
  qvJSONNode node;
  EXPECT_TRUE(node.parse(deep64.c_str(), nullptr));
  EXPECT_TRUE(node.parse(name255.c_str(), nullptr));
  const std::string refused[] = {deep65, hostile, name256, "[1, 2", "{\"a\": 1", "{1: 2}", "[1, }", "{\"a\": ]}",
                                 "\"open", "nul", "", "x", "[tru]"};
  for (const std::string& text : refused) {
    node.initFromString("before");
    EXPECT_FALSE(node.parse(text.c_str(), nullptr)) << text.substr(0, 40);
    EXPECT_EQ(node.getType(), static_cast<uint32_t>(QV_JSON_NULL));
  }
}

TEST_F(QvJSONNodeTest, NumbersPrintTheirTextAndNullNeedsFiveBytes) {
  qvJSONNode n;
  n = 18446744073709551615ull;
  EXPECT_EQ(Text(n), "18446744073709551615");
  EXPECT_EQ(n.getUInt64(), 18446744073709551615ull);
  n.initFromDouble(0.1);
  EXPECT_EQ(Text(n), "0.10000000000000000555");
  n.initFromInt64(-9223372036854775807ll - 1);
  EXPECT_EQ(Text(n), "-9223372036854775808");
  n.initFromString("0x1F");
  EXPECT_EQ(n.getUInt64(), 31u) << "base 0 reads hexadecimal";
  qvString s;
  EXPECT_TRUE(n.getString(s));
  n.initFromBool(false);
  EXPECT_FALSE(n.getString(s));
  EXPECT_EQ(Text(n), "false");

  qvJSONNode null;
  char four[4];
  char five[5];
  EXPECT_EQ(null.writeText(nullptr, 0), 4);
  EXPECT_EQ(null.writeText(four, sizeof(four)), -1);
  EXPECT_EQ(null.writeText(five, sizeof(five)), 4);
  EXPECT_STREQ(five, "null");
}

TEST_F(QvJSONNodeTest, CopiesAreDeepAndPrintAlike) {
  qvJSONNode doc;
  ASSERT_TRUE(doc.parse("{\"list\": [1, {\"x\": \"y\"}], \"b\": true, \"z\": \"\\u0000nul\"}", nullptr));
  qvJSONNode copy(doc);
  EXPECT_EQ(Text(copy), Text(doc));
  EXPECT_EQ(Text(doc), "{\"list\": [1, {\"x\": \"y\"}], \"z\": \"\\u0000nul\", \"b\": true}");
  copy.getObject()->find("list")->getArray()->get(1)->getObject()->getOrAdd("x")->initFromBool(false);
  EXPECT_EQ(doc.getObject()->find("list")->getArray()->get(1)->getObject()->find("x")->getType(),
            static_cast<uint32_t>(QV_JSON_STRING));
  // Assigning a node from inside the tree to its root.
  doc.assign(*doc.getObject()->find("list"));
  EXPECT_EQ(Text(doc), "[1, {\"x\": \"y\"}]");
  qvJSONArray* list = doc.getArray();
  ASSERT_NE(list, nullptr);
  for (int i = 0; i < 5; i++) ASSERT_TRUE(list->append(*list->get(0)));
  EXPECT_EQ(list->getCount(), 7u);
  EXPECT_EQ(Text(doc), "[1, {\"x\": \"y\"}, 1, 1, 1, 1, 1]");
  doc.clear();
  EXPECT_EQ(doc.getArray(), nullptr);
}

// A copy's members lie in one block: members added to it later, its growth and its end must
// treat those and their own blocks alike.
TEST_F(QvJSONNodeTest, ACopiedObjectPrintsAsItsSourceAndGrowsAsItDoes) {
  const char* const names[] = {"uuid", "name", "filesystem", "free_bytes", "total_bytes", "is_case_sensitive",
                               "is_encrypted", "device_path", "m8", "m9", "m10", "m11", "m12"};
  for (size_t count : {0, 1, 3, 4, 7, 13}) {
    qvJSONNode source(QV_JSON_OBJECT);
    for (size_t i = 0; i < count; i++) source.getObject()->getOrAdd(names[i])->initFromUInt64(i);
    qvJSONNode copy(source);
    EXPECT_EQ(Text(copy), Text(source)) << count;
    EXPECT_EQ(copy.getObject()->getBucketCount(), source.getObject()->getBucketCount()) << count;
    // New members, enough to grow the copy at least once more; a copied one set again.
    for (int i = 0; i < 12; i++) {
      const std::string name = "added" + std::to_string(i);
      source.getObject()->getOrAdd(name.c_str())->initFromBool(i % 2);
      copy.getObject()->getOrAdd(name.c_str())->initFromBool(i % 2);
    }
    if (count) {
      source.getObject()->getOrAdd(names[0])->initFromString("again");
      copy.getObject()->getOrAdd(names[0])->initFromString("again");
    }
    EXPECT_EQ(Text(copy), Text(source)) << count;
    qvJSONNode again(copy);
    EXPECT_EQ(Text(again), Text(source)) << count;
  }
}

// A copy's members are reached by their place in the source's order, without their names; a copy
// of empty members is one block (an empty object is two: itself and its buckets).
TEST_F(QvJSONNodeTest, ACopysMembersAreReachedInTheSourcesOrder) {
  const char* const names[] = {"uuid", "name", "filesystem", "free_bytes", "total_bytes", "is_case_sensitive",
                               "is_encrypted", "device_path", "m8", "m9"};
  for (size_t count : {0, 1, 5, 10}) {
    qvJSONNode source(QV_JSON_OBJECT);
    for (size_t i = 0; i < count; i++) source.getObject()->getOrAdd(names[i]);
    const int before = q7test::QvCounts().allocations;
    qvJSONNode copy(source);
    EXPECT_EQ(q7test::QvCounts().allocations - before, count ? 1 : 2) << count;
    const qvJSONObject* members = source.getObject();
    uint32_t index = 0;
    for (const qvJSONObject::Entry* e = members->first(); e; e = members->next(e), index++) {
      qvJSONNode* member = copy.getObject()->copiedMember(index);
      ASSERT_NE(member, nullptr) << count << " " << index;
      member->initFromString(e->name.getBuffer());
    }
    EXPECT_EQ(index, count);
    EXPECT_EQ(copy.getObject()->copiedMember(index), nullptr) << count;
    for (size_t i = 0; i < count; i++) {
      qvString text;
      ASSERT_TRUE(copy.getObject()->find(names[i])->getString(text)) << count << " " << names[i];
      EXPECT_STREQ(text.getBuffer(), names[i]);
      EXPECT_EQ(source.getObject()->find(names[i])->getType(), static_cast<uint32_t>(QV_JSON_NULL)) << "source untouched";
    }
    // Members added later leave the copied ones where they are.
    for (int i = 0; i < 9; i++) copy.getObject()->getOrAdd(("added" + std::to_string(i)).c_str())->initFromUInt64(1);
    if (count) {
      EXPECT_STREQ(copy.getObject()->copiedMember(0)->getText()->getBuffer(), members->first()->name.getBuffer());
    }
  }
}

// Texts are held in their nodes and move with them: through arrays that move their storage,
// assignments from inside a tree and parsed members.
TEST_F(QvJSONNodeTest, TextsMoveWithTheirNodesAndBooleansTakeNoBlock) {
  qvJSONNode flag;
  flag.initFromBool(true);
  EXPECT_EQ(q7test::QvCounts().allocations, 0);
  EXPECT_EQ(Text(flag), "true");
  flag.initFromBool(false);
  const int before = q7test::QvCounts().allocations;
  const qvJSONNode copied(flag);
  EXPECT_EQ(q7test::QvCounts().allocations, before) << "a copied boolean takes no block either";
  EXPECT_EQ(Text(copied), "false");
  EXPECT_EQ(Text(flag), "false");
  EXPECT_EQ(flag.getType(), static_cast<uint32_t>(QV_JSON_BOOLEAN));

  qvJSONNode list(QV_JSON_ARRAY);
  std::string expected = "[";
  for (int i = 0; i < 40; i++) {
    qvJSONNode item;
    if (i % 3 == 0) item.initFromString(("t" + std::to_string(i)).c_str());
    if (i % 3 == 1) item.initFromUInt64(static_cast<uint64_t>(i));
    if (i % 3 == 2) item.initFromBool(i % 2);
    ASSERT_TRUE(list.getArray()->append(item));
    expected += (i ? ", " : "") + Text(item);
  }
  expected += "]";
  EXPECT_EQ(Text(list), expected);
  list.assign(*list.getArray()->get(3));
  EXPECT_EQ(Text(list), "\"t3\"");
  // A text given as a string shares its block, its own included.
  const qvString shared("ext4");
  qvJSONNode first, second;
  first.initFromString(shared);
  second.initFromString(shared);
  EXPECT_EQ(first.getText()->getBuffer(), shared.getBuffer());
  EXPECT_EQ(second.getText()->getBuffer(), shared.getBuffer());
  first.initFromString(*first.getText());
  EXPECT_EQ(Text(first), "\"ext4\"");
  qvJSONNode parsed;
  ASSERT_TRUE(parsed.parse("{\"a\": \"x\", \"b\": [false, \"y\", 2]}", nullptr));
  qvJSONNode copy(parsed);
  parsed.clear();
  EXPECT_EQ(Text(copy), "{\"a\": \"x\", \"b\": [false, \"y\", 2]}");
}

}  // namespace
