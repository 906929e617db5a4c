/*
 * Drives the JSON writer, reader, number conversions and template expansion with small literal
 * inputs and compares exact text, token counts and error codes. Writer tests set up a JsonWriter
 * over a local buffer, nest objects and values in it, and mostly end with Json_Finish, which gives
 * the length or a negative-path error code. Reader tests mostly go through Parsed, which keeps the
 * text and the token table alive, since strings are decoded inside that text and lookups walk the
 * table. The round-trip test joins both halves, and the template tests feed a parsed object to the
 * expander.
 */
#include "core/text/json.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Writer

TEST(JsonWriter, ObjectWithoutBlanks) {
  char buffer[64];
  JsonWriter w;
  Json_WriterInit(&w, buffer, sizeof(buffer));
  EXPECT_EQ(Json_BeginObject(&w, nullptr), 0);
  EXPECT_EQ(Json_WriteString(&w, "a", "x"), 0);
  EXPECT_EQ(Json_WriteInt(&w, "b", 5), 0);
  EXPECT_EQ(Json_EndObject(&w), 0);
  EXPECT_STREQ(buffer, "{\"a\":\"x\",\"b\":5}");
  // The finish returns the length without the terminator: {"a":"x","b":5} has 15 characters.
  EXPECT_EQ(Json_Finish(&w), 15);
}

TEST(JsonWriter, EveryValueKindAndNesting) {
  char buffer[256];
  JsonWriter w;
  Json_WriterInit(&w, buffer, sizeof(buffer));
  Json_BeginObject(&w, nullptr);
  // Written as a subtraction because 2147483648 does not fit an int, so the smallest int has no
  // direct int literal.
  Json_WriteInt(&w, "i", -2147483647 - 1);
  Json_WriteUInt64(&w, "u", 18446744073709551615ull);
  Json_WriteFloat(&w, "f", 0.1f);  // %f of the value widened to double
  Json_WriteBool(&w, "t", true);
  Json_BeginObject(&w, "o");
  Json_WriteBool(&w, "n", false);
  Json_EndObject(&w);
  // An object closed straight after opening must leave the comma handling intact: "e" still gets a
  // comma before it and nothing inside its braces.
  Json_BeginObject(&w, "e");
  Json_EndObject(&w);
  Json_EndObject(&w);
  EXPECT_STREQ(buffer,
               "{\"i\":-2147483648,\"u\":18446744073709551615,\"f\":0.100000,\"t\":true,"
               "\"o\":{\"n\":false},\"e\":{}}");
  EXPECT_EQ(Json_Finish(&w), static_cast<int32_t>(strlen(buffer)));
}

TEST(JsonWriter, StringEscapes) {
  struct Case {
    const char* text;
    const char* quoted;
  } const cases[] = {
      {"a\tb\x01", "\"a\\tb\\u0001\""},
      {"\b\f\n\r", "\"\\b\\f\\n\\r\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"zero \\u0000 kept", "\"zero \\u0000 kept\""},
      {"\x1f\x7f\xc3\xa9", "\"\\u001f\x7f\xc3\xa9\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char buffer[64];
    JsonWriter w;
    Json_WriterInit(&w, buffer, sizeof(buffer));
    // At the top level a value needs no key, so a bare string is a whole document. The buffer is
    // compared without a finish, so the text must be terminated after the write itself.
    EXPECT_EQ(Json_WriteString(&w, nullptr, c.text), 0);
    EXPECT_STREQ(buffer, c.quoted);
  }
}

// The first error stays in the writer and later calls return it, even calls that would be valid
// alone, so a caller may write a whole object and check once at the end.
TEST(JsonWriter, ErrorsAreSticky) {
  char buffer[256];
  JsonWriter w;

  Json_WriterInit(&w, buffer, sizeof(buffer));
  EXPECT_EQ(Json_WriteInt(&w, "top", 1), JSON_ERROR_KEY_NOT_ALLOWED);
  // An object without a key is legal at the top level; it fails here because of the error kept
  // from the line before.
  EXPECT_EQ(Json_BeginObject(&w, nullptr), JSON_ERROR_KEY_NOT_ALLOWED);
  EXPECT_EQ(Json_WriteString(&w, nullptr, "x"), JSON_ERROR_KEY_NOT_ALLOWED);
  EXPECT_EQ(Json_Finish(&w), JSON_ERROR_KEY_NOT_ALLOWED);

  // A new init clears the kept error, which lets one writer serve the following cases.
  Json_WriterInit(&w, buffer, sizeof(buffer));
  Json_BeginObject(&w, nullptr);
  EXPECT_EQ(Json_WriteInt(&w, nullptr, 1), JSON_ERROR_KEY_REQUIRED);
  // The object is open and could be closed, but the missing key inside it is reported again.
  EXPECT_EQ(Json_EndObject(&w), JSON_ERROR_KEY_REQUIRED);

  struct Case {
    const char* name;
    // The lambdas capture nothing, so they convert to plain function pointers. They drop the
    // return codes, which is why the loop below reads the error field instead.
    void (*steps)(JsonWriter*);
    int32_t error;
  } const cases[] = {
      {"closing at the top level", [](JsonWriter* j) { Json_EndObject(j); },
       JSON_ERROR_KEY_NOT_ALLOWED},
      {"a 33rd level",
       [](JsonWriter* j) {
         // The root is level 1 and the loop opens 32 more, so the last call asks for level 33.
         Json_BeginObject(j, nullptr);
         for (int i = 1; i < 33; i++) Json_BeginObject(j, "n");
       },
       JSON_ERROR_TOO_DEEP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json_WriterInit(&w, buffer, sizeof(buffer));
    c.steps(&w);
    EXPECT_EQ(w.error, c.error);
  }

  // 32 levels are fine; an open one is reported by the finish.
  Json_WriterInit(&w, buffer, sizeof(buffer));
  Json_BeginObject(&w, nullptr);
  // Root plus 31 nested objects makes exactly 32 levels.
  for (int i = 1; i < 32; i++) EXPECT_EQ(Json_BeginObject(&w, "n"), 0);
  EXPECT_EQ(Json_Finish(&w), JSON_ERROR_OPEN_OBJECT);
  // The open-object result of the finish is not kept as a sticky error: the closes still succeed
  // and a second finish gives a length.
  for (int i = 0; i < 32; i++) EXPECT_EQ(Json_EndObject(&w), 0);
  EXPECT_GT(Json_Finish(&w), 0);
}

// Ten bytes hold nine characters and the terminator: {"key":"v is nine, so the value is cut after
// its first letter and the text stays terminated.
TEST(JsonWriter, FullBufferKeepsWhatFitted) {
  char buffer[10];
  JsonWriter w;
  Json_WriterInit(&w, buffer, sizeof(buffer));
  Json_BeginObject(&w, nullptr);
  EXPECT_EQ(Json_WriteString(&w, "key", "value"), JSON_ERROR_FULL);
  EXPECT_STREQ(buffer, "{\"key\":\"v");
  EXPECT_EQ(Json_EndObject(&w), JSON_ERROR_FULL);
  // The close above failed, so the object still counts as open, and the finish reports that ahead
  // of the full buffer.
  EXPECT_EQ(Json_Finish(&w), JSON_ERROR_OPEN_OBJECT);

  // Without a buffer only the length is counted.
  Json_WriterInit(&w, nullptr, 0);
  Json_BeginObject(&w, nullptr);
  Json_WriteString(&w, "key", "value");
  Json_EndObject(&w);
  // The same object that overflowed ten bytes is measured here as {"key":"value"}, 15 characters.
  // A caller can size a buffer this way, adding one for the terminator.
  EXPECT_EQ(Json_Finish(&w), 15);
}

// ---------------------------------------------------------------------------------------------
// Reader

struct Parsed {
  // The reader is given pointers into text and tokens, so both must live as long as it does and
  // must not be resized. Copying a Parsed would leave the copy's reader and root pointing at the
  // source's storage.
  std::string text;
  std::vector<JsonToken> tokens;
  JsonReader reader;
  JsonToken* root = nullptr;
  int32_t result = 0;

  // The text is copied because decoding writes into it, which a string literal would not allow. A
  // positive result is the number of tokens, and a failure leaves an error code there; a small
  // capacity lets a test fill the table.
  explicit Parsed(const std::string& json, int capacity = 64) : text(json), tokens(capacity) {
    Json_ReaderInit(&reader, text.data(), static_cast<uint32_t>(text.size()), tokens.data(),
                    capacity);
    result = Json_Parse(&reader, &root);
  }
  // Gives null when the path is not found. The token lives in this object's table, so it must not
  // be used after the Parsed is gone.
  JsonToken* At(const char* path) {
    JsonToken* t = nullptr;
    return Json_FindPath(&reader, root, path, &t) ? t : nullptr;
  }
};

TEST(JsonReader, TokensOfAnObject) {
  Parsed p("{ \"a\" : [1, 2.5, \"s\"],\n\t\"b\": true }");
  // Six tokens: the object, the array, its three elements and the true. A key belongs to its
  // value's token and is not counted.
  ASSERT_EQ(p.result, 6);
  ASSERT_EQ(p.root, &p.tokens[0]);
  EXPECT_EQ(Json_GetType(p.root), JSON_OBJECT);
  EXPECT_EQ(p.root->keyOffset, JSON_NONE);

  // For a container the value is its first child; the rest are reached through the sibling links,
  // which end in null.
  JsonToken* a = Json_GetValue(&p.reader, p.root);
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(Json_GetKey(&p.reader, a), "a");
  EXPECT_EQ(Json_GetType(a), JSON_ARRAY);
  JsonToken* e1 = Json_GetValue(&p.reader, a);
  JsonToken* e2 = Json_NextSibling(&p.reader, e1);
  JsonToken* e3 = Json_NextSibling(&p.reader, e2);
  EXPECT_EQ(Json_NextSibling(&p.reader, e3), nullptr);
  EXPECT_EQ(Json_GetType(e1), JSON_INTEGER);
  EXPECT_EQ(Json_GetType(e2), JSON_FLOAT);
  EXPECT_EQ(Json_GetType(e3), JSON_STRING);
  EXPECT_EQ(Json_GetKey(&p.reader, e1), nullptr);
  EXPECT_EQ(Json_GetInt64(&p.reader, e1), 1);
  EXPECT_EQ(Json_GetNumber(&p.reader, e2), 2.5f);
  EXPECT_EQ(Json_GetInt64(&p.reader, e2), 0);  // not an integer token
  EXPECT_STREQ(Json_GetString(&p.reader, e3), "s");
  EXPECT_EQ(Json_GetString(&p.reader, e1), nullptr);

  JsonToken* b = Json_NextSibling(&p.reader, a);
  EXPECT_STREQ(Json_GetKey(&p.reader, b), "b");
  EXPECT_TRUE(Json_IsTrue(b));
  EXPECT_TRUE(Json_IsBool(b));
  // One word holds the type in the upper bits and an index below. A true has nothing to point at,
  // so its index bits are all ones.
  EXPECT_EQ(b->value, (JSON_TRUE << JSON_TYPE_SHIFT) | JSON_INDEX_MASK);
  EXPECT_EQ(Json_NextSibling(&p.reader, b), nullptr);
}

TEST(JsonReader, ScalarsAndEmptyContainers) {
  Parsed p("[false, null, {}, [], -0.5e+2, 12E3, \"\"]");
  // The outer array and its seven elements.
  ASSERT_EQ(p.result, 8);
  JsonToken* t = Json_GetValue(&p.reader, p.root);
  EXPECT_EQ(Json_GetType(t), JSON_FALSE);
  EXPECT_TRUE(Json_IsBool(t));
  EXPECT_FALSE(Json_IsTrue(t));
  t = Json_NextSibling(&p.reader, t);
  EXPECT_EQ(t->value, 0xFFFFFFFFu);  // null: the whole word
  t = Json_NextSibling(&p.reader, t);
  EXPECT_EQ(Json_GetType(t), JSON_OBJECT);
  EXPECT_EQ(Json_GetValue(&p.reader, t), nullptr);
  t = Json_NextSibling(&p.reader, t);
  EXPECT_EQ(Json_GetType(t), JSON_ARRAY);
  EXPECT_EQ(Json_GetValue(&p.reader, t), nullptr);
  t = Json_NextSibling(&p.reader, t);
  EXPECT_TRUE(Json_IsFloat(t));
  EXPECT_EQ(Json_GetNumber(&p.reader, t), -50.0f);
  t = Json_NextSibling(&p.reader, t);
  EXPECT_TRUE(Json_IsInteger(t));  // an exponent without '.' is still the integer type
  EXPECT_EQ(Json_GetNumber(&p.reader, t), 12000.0f);
  t = Json_NextSibling(&p.reader, t);
  EXPECT_TRUE(Json_IsString(t));
  EXPECT_STREQ(Json_GetString(&p.reader, t), "");
}

TEST(JsonReader, StringEscapesDecodeInPlace) {
  struct Case {
    const char* json;
    const char* decoded;
  } const cases[] = {
      {"\"\\u00e9\"", "\xc3\xa9"},
      {"\"\\u0041\\u07FF\\u20ac\"", "A\xdf\xbf\xe2\x82\xac"},
      {"\"a\\u0000b\"", "a\\u0000b"},
      {"\"\\\"\\/\\\\\\b\\f\\n\\r\\t\"", "\"/\\\b\f\n\r\t"},
      {"\"raw \xc3\xa9 bytes\"", "raw \xc3\xa9 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Parsed p(c.json);
    ASSERT_EQ(p.result, 1);
    EXPECT_STREQ(Json_GetString(&p.reader, p.root), c.decoded);
  }
}

// Errors surface in reading order. The malformed texts need no more than four tokens before their
// fault, so the small table does not hide it behind JSON_ERROR_FULL.
TEST(JsonReader, MalformedTextAndFullTable) {
  struct Case {
    const char* json;
    int32_t error;
  } const cases[] = {
      {"", JSON_ERROR_MALFORMED},
      {"   ", JSON_ERROR_MALFORMED},
      {"{", JSON_ERROR_MALFORMED},
      {"[1,]", JSON_ERROR_MALFORMED},
      {"[1 2]", JSON_ERROR_MALFORMED},
      {"{,}", JSON_ERROR_MALFORMED},
      {"{\"a\" 1}", JSON_ERROR_MALFORMED},
      {"{\"a\":}", JSON_ERROR_MALFORMED},
      {"{1:2}", JSON_ERROR_MALFORMED},
      {"\"open", JSON_ERROR_MALFORMED},
      {"\"bad \\x escape\"", JSON_ERROR_MALFORMED},
      {"\"\\u12g4\"", JSON_ERROR_MALFORMED},
      {"\"\\u12", JSON_ERROR_MALFORMED},
      {"\"\\", JSON_ERROR_MALFORMED},
      {"tru", JSON_ERROR_MALFORMED},
      {"nul", JSON_ERROR_MALFORMED},
      {"-", JSON_ERROR_MALFORMED},
      {"1.", JSON_ERROR_MALFORMED},
      {"1e", JSON_ERROR_MALFORMED},
      {"-x", JSON_ERROR_MALFORMED},
      {"@", JSON_ERROR_MALFORMED},
      {"\x7f", JSON_ERROR_MALFORMED},
      {"[1,2,3,4,5]", JSON_ERROR_FULL},  // six tokens into a table of four
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Parsed p(c.json, 4);
    EXPECT_EQ(p.result, c.error);
  }

  // Nesting far beyond any reply is refused instead of exhausting the stack.
  std::string deep(100000, '[');
  // The table of four entries is used up by the first brackets, so the full table is reported
  // before anything else.
  Parsed tooDeep(deep, 4);
  EXPECT_EQ(tooDeep.result, JSON_ERROR_FULL);
  JsonReader counting;
  // Without a table nothing can fill up, so the same text has to end in the malformed error and
  // not in a crash.
  Json_ReaderInit(&counting, deep.data(), static_cast<uint32_t>(deep.size()), nullptr, 0);
  EXPECT_EQ(Json_Parse(&counting, nullptr), JSON_ERROR_MALFORMED);
  // The deepest nesting accepted. Each bracket pair is one token, so the count equals the depth
  // and a table of that size is just enough.
  std::string nested = std::string(JSON_MAX_PARSE_DEPTH, '[') + std::string(JSON_MAX_PARSE_DEPTH, ']');
  Parsed deepest(nested, JSON_MAX_PARSE_DEPTH);
  EXPECT_EQ(deepest.result, JSON_MAX_PARSE_DEPTH);
}

TEST(JsonReader, TheLengthBoundsTheText) {
  // Nothing past the given length is looked at, terminator or not.
  char text[] = "[1,2]xxxx";
  // A second copy, because a parse may write into its text and the second run must start from
  // unchanged characters.
  char again[] = "[1,2]xxxx";
  JsonToken tokens[8];
  JsonReader reader;
  // Four characters are [1,2 without the closing bracket; five include it and give the array and
  // two integers.
  Json_ReaderInit(&reader, text, 4, tokens, 8);
  EXPECT_EQ(Json_Parse(&reader, nullptr), JSON_ERROR_MALFORMED);
  Json_ReaderInit(&reader, again, 5, tokens, 8);
  EXPECT_EQ(Json_Parse(&reader, nullptr), 3);
}

TEST(JsonReader, CountingWithoutATable) {
  std::string text = "{\"a\": [1, {\"b\": null}], \"c\": \"d\"}";
  JsonReader reader;
  Json_ReaderInit(&reader, text.data(), static_cast<uint32_t>(text.size()), nullptr, 0);
  JsonToken dummy;
  // Starts non-null to prove that the parse resets it: with no table there is no root token to
  // return.
  JsonToken* root = &dummy;  // overwritten
  EXPECT_EQ(Json_Parse(&reader, &root), 6);
  EXPECT_EQ(root, nullptr);
}

// Path parts are split at dots and empty parts are skipped, so "a..b" and "a." work, but a path
// with no real part names nothing. The typed getters return whether the path exists, not whether
// its type fits: a wrong type still gives true, with null or zero as the value.
TEST(JsonReader, Paths) {
  Parsed p("{\"a\": {\"b\": \"inner\", \"n\": 4294967296, \"m\": 4294967295, \"f\": 1.5},"
           " \"list\": [{\"b\": 1}], \"ab\": 7}");
  ASSERT_GT(p.result, 0);
  const char* text = nullptr;
  EXPECT_TRUE(Json_GetStringAtPath(&p.reader, p.root, "a.b", &text));
  EXPECT_STREQ(text, "inner");
  EXPECT_TRUE(Json_GetStringAtPath(&p.reader, p.root, "a..b", &text));
  EXPECT_STREQ(text, "inner");
  EXPECT_FALSE(Json_GetStringAtPath(&p.reader, p.root, "a.c", &text));
  EXPECT_EQ(text, nullptr);
  EXPECT_TRUE(Json_GetStringAtPath(&p.reader, p.root, "ab", &text));
  EXPECT_EQ(text, nullptr);  // there, but not a string

  // Starts at 1 so that the zero below must have been written. 4294967296 is one past the largest
  // 32-bit value and gives 0, not a wrapped or clamped number.
  uint32_t u = 1;
  EXPECT_TRUE(Json_GetUIntAtPath(&p.reader, p.root, "a.n", &u));
  EXPECT_EQ(u, 0u);
  EXPECT_TRUE(Json_GetUIntAtPath(&p.reader, p.root, "a.m", &u));
  EXPECT_EQ(u, 4294967295u);
  EXPECT_TRUE(Json_GetUIntAtPath(&p.reader, p.root, "a.f", &u));
  EXPECT_EQ(u, 0u);
  uint64_t n = 0;
  EXPECT_TRUE(Json_GetNumberAtPath(&p.reader, p.root, "a.n", &n));
  EXPECT_EQ(n, 4294967296ull);

  JsonToken* t = nullptr;
  EXPECT_FALSE(Json_FindPath(&p.reader, p.root, "", &t));
  EXPECT_FALSE(Json_FindPath(&p.reader, p.root, "..", &t));
  EXPECT_FALSE(Json_FindPath(&p.reader, p.root, "a.b.c", &t));  // b is no container
  EXPECT_FALSE(Json_FindPath(&p.reader, p.root, "list.b", &t));  // elements have no keys
  EXPECT_TRUE(Json_FindPath(&p.reader, p.root, "a.", &t));
  EXPECT_EQ(t, p.At("a"));
  // Keys are compared with case. The token found just before is overwritten with null, so a failed
  // search leaves no stale result.
  EXPECT_FALSE(Json_FindPath(&p.reader, p.root, "A", &t));
  EXPECT_EQ(t, nullptr);
}

// A conversion takes the whole text or gives 0, so trailing characters, a fraction in an integer
// and overflow look the same as a real zero. The limits are tried on both sides, and ten times the
// maximum overflows by a whole extra digit. A minus sign gives 0 for the unsigned type instead of
// wrapping.
TEST(JsonNumbers, TextConversions) {
  struct IntCase {
    const char* text;
    int64_t value;
  } const ints[] = {
      {"0", 0},
      {"-17", -17},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", 0},
      {"-9223372036854775808", INT64_MIN},
      {"-9223372036854775809", 0},
      {"92233720368547758070", 0},
      {"12a", 0},
      {"1.5", 0},
  };
  for (const IntCase& c : ints) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Json_TextToInt64(c.text), c.value);
  }
  struct UIntCase {
    const char* text;
    uint64_t value;
  } const uints[] = {
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", 0},
      {"184467440737095516150", 0},
      {"-1", 0},
      {"42", 42},
  };
  for (const UIntCase& c : uints) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Json_TextToUInt64(c.text), c.value);
  }
  struct FloatCase {
    const char* text;
    float value;
  } const floats[] = {
      {"2.5", 2.5f},
      {"-1e3", -1000.0f},
      {"3.4e38", 3.4e38f},
      {"1e39", 0.0f},  // beyond the largest float
      {"1e999", 0.0f},
      {"1.5x", 0.0f},
      {"abc", 0.0f},
  };
  for (const FloatCase& c : floats) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Json_TextToFloat(c.text), c.value);
  }
}

TEST(JsonReader, RoundTripFromTheWriter) {
  char buffer[512];
  JsonWriter w;
  Json_WriterInit(&w, buffer, sizeof(buffer));
  Json_BeginObject(&w, nullptr);
  Json_WriteString(&w, "name", "tab\there \"quoted\" \x01 \\ end");
  Json_WriteInt(&w, "neg", -42);
  Json_WriteUInt64(&w, "big", 12345678901234567890ull);
  // 0.75 is exact in binary and within six decimals, so an exact comparison after the trip is
  // valid.
  Json_WriteFloat(&w, "f", 0.75f);
  Json_BeginObject(&w, "inner");
  Json_WriteBool(&w, "yes", true);
  Json_WriteBool(&w, "no", false);
  Json_EndObject(&w);
  Json_EndObject(&w);
  ASSERT_GT(Json_Finish(&w), 0);

  Parsed p(buffer);
  // The root, five members and the two flags inside "inner" make eight.
  ASSERT_EQ(p.result, 8);
  const char* text = nullptr;
  EXPECT_TRUE(Json_GetStringAtPath(&p.reader, p.root, "name", &text));
  EXPECT_STREQ(text, "tab\there \"quoted\" \x01 \\ end");
  EXPECT_EQ(Json_GetInt64(&p.reader, p.At("neg")), -42);
  // This number is above INT64_MAX, so it has to be read back as unsigned.
  EXPECT_EQ(Json_GetUInt64(&p.reader, p.At("big")), 12345678901234567890ull);
  EXPECT_EQ(Json_GetNumber(&p.reader, p.At("f")), 0.75f);
  EXPECT_TRUE(Json_IsTrue(p.At("inner.yes")));
  EXPECT_TRUE(Json_IsBool(p.At("inner.no")));
  EXPECT_FALSE(Json_IsTrue(p.At("inner.no")));
}

// ---------------------------------------------------------------------------------------------
// Templates

TEST(JsonTemplate, Placeholders) {
  Parsed p("{\"name\": \"<b>\", \"count\": 42, \"ratio\": 2.5, \"flag\": true,"
           " \"user\": {\"nick\": \"pat\"}}");
  ASSERT_GT(p.result, 0);
  // Two braces insert escaped text and three insert it raw. Floats get two decimals; booleans and
  // missing paths insert nothing. An opening without its end is copied as it stands, and {{{name}}
  // falls back to a literal brace followed by an escaped placeholder.
  struct Case {
    const char* templateText;
    const char* expanded;
  } const cases[] = {
      {"Hi {{name}}!", "Hi &lt;b&gt;!"},
      {"Hi {{{name}}}!", "Hi <b>!"},
      {"{{count}} at {{ratio}}", "42 at 2.50"},
      {"[{{flag}}][{{missing}}]", "[][]"},
      {"by {{user.nick}}", "by pat"},
      {"open {{name", "open {{name"},
      {"{{{name}}", "{&lt;b&gt;"},
      {"plain } text }}", "plain } text }}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templateText);
    char out[64];
    EXPECT_TRUE(Json_ExpandTemplate(c.templateText, &p.reader, p.root, out, sizeof(out)));
    EXPECT_STREQ(out, c.expanded);
  }

  // Running out of room.
  char small[6];
  EXPECT_FALSE(Json_ExpandTemplate("abcdefgh", &p.reader, p.root, small, sizeof(small)));
  EXPECT_STREQ(small, "abcde");
  char five[5];  // a raw text that does not fit fails the expansion
  // "ab" and "pat" need six bytes with the terminator, one more than there is.
  EXPECT_FALSE(Json_ExpandTemplate("ab{{{user.nick}}}", &p.reader, p.root, five, sizeof(five)));
  // Escaped text drops what does not fit and goes on.
  char tight[8];
  // "ab" and "&lt;" take six of the seven usable characters. The "b" takes the last, "&gt;" is
  // skipped whole, and the expansion still counts as a success.
  EXPECT_TRUE(Json_ExpandTemplate("ab{{name}}", &p.reader, p.root, tight, sizeof(tight)));
  EXPECT_STREQ(tight, "ab&lt;b");
  // A path longer than the placeholder buffer names nothing.
  const std::string longPath = "{{" + std::string(80, 'x') + "}}end";
  char out[64];
  EXPECT_TRUE(Json_ExpandTemplate(longPath.c_str(), &p.reader, p.root, out, sizeof(out)));
  EXPECT_STREQ(out, "end");
}

}  // namespace
