// Usage analytics against the test lobby: which events the table lets in, the send interval,
// merging by record id, the queue's bounds, and the compressed records that reach the lobby
// with their metadata, from script tables, script builtins and the session check.

#include "online/community/analytics.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/text/com_helpers.h"
#include "online/community/community_lobby_fixture.h"
#include "online/community/proto_writer.h"
#include "online/platform/live_migration.h"
#include "online/platform/zq_user.h"
#include "online/services/qv_data_records.h"

namespace {

// Milliseconds as the analytics see them. The value changes only where a test adds to it, so waits
// of minutes take no real time.
uint64_t s_clockMs;
uint64_t TestClock() { return s_clockMs; }

// A message of fields (name, type, number) with its name-hash index.
struct Message {
  // ProtoMessage entries point at this string's characters and at the arrays below, so none of the
  // three may change once Schema has built its messages.
  std::string name;
  std::vector<ProtoField> fields;
  std::vector<DDLHashEntry> index;
};

// The remaining members stay zero or null: a plain field without a nested type or default.
ProtoField F(const char* name, ProtoFieldType type, uint32_t number) {
  return {name, type, number, 0, 0, nullptr, nullptr};
}

// Holds an asset that points into its own vectors. A copy's asset would still point into the
// original, so the object has to stay where it was built and outlive the asset's use.
struct Schema {
  std::vector<Message> defs;
  std::vector<ProtoMessage> messages;
  std::vector<DDLHashEntry> index;
  ProtoAsset asset = {};
  Schema() {
    defs = {
        {"comscore", {F("protobuf", PROTO_TYPE_BYTES, 1), F("message", PROTO_TYPE_STRING, 2), F("metadata", PROTO_TYPE_MESSAGE, 3)}, {}},
        {"metadata",
         {F("action_type", PROTO_TYPE_STRING, 1), F("platform", PROTO_TYPE_STRING, 2), F("language", PROTO_TYPE_STRING, 3),
          F("game_version", PROTO_TYPE_STRING, 4), F("split_screen_flag", PROTO_TYPE_BOOL, 5),
          F("nat_type", PROTO_TYPE_STRING, 6), F("country", PROTO_TYPE_STRING, 7), F("visitorid", PROTO_TYPE_UINT64, 8),
          F("vrxid", PROTO_TYPE_STRING, 9), F("clan_id", PROTO_TYPE_UINT64, 10), F("session_id", PROTO_TYPE_STRING, 11)},
         {}},
        {"record",
         {F("identifier", PROTO_TYPE_STRING, 1), F("layout", PROTO_TYPE_STRING, 2), F("project", PROTO_TYPE_STRING, 3),
          F("data", PROTO_TYPE_BYTES, 4), F("checksum", PROTO_TYPE_STRING, 5)},
         {}},
        {"test",
         {F("action_type", PROTO_TYPE_STRING, 1), F("screen_id", PROTO_TYPE_STRING, 2),
          F("screen_duration", PROTO_TYPE_UINT64, 3), F("optional", PROTO_TYPE_STRING, 4), F("array", PROTO_TYPE_UINT64, 5)},
         {}},
        {"screen", {F("name", PROTO_TYPE_STRING, 1)}, {}},
        {"prompt", {F("name", PROTO_TYPE_STRING, 1)}, {}},
        {"session_start", {F("bandwidth_up", PROTO_TYPE_UINT64, 1)}, {}},
        {"scripted", {F("text", PROTO_TYPE_STRING, 1), F("ratio", PROTO_TYPE_FLOAT, 2), F("count", PROTO_TYPE_UINT64, 3)}, {}},
    };
    for (Message& m : defs) {
      // Each entry pairs a name's hash with the field's position, so sorting the entries by hash
      // leaves the fields in their declared order.
      for (int i = 0; i < static_cast<int>(m.fields.size()); i++) m.index.push_back({Com_HashString(m.fields[i].name, 0), i});
      std::sort(m.index.begin(), m.index.end(), [](auto& a, auto& b) { return a.hash < b.hash; });
    }
    // Pointers are taken in a second pass, when the fields and indexes of every definition have
    // their final size.
    for (Message& m : defs) {
      messages.push_back({m.name.c_str(), m.fields.data(), static_cast<int32_t>(m.fields.size()),
                          {m.index.data(), static_cast<int32_t>(m.index.size()), 0}});
    }
    for (int i = 0; i < static_cast<int>(messages.size()); i++) index.push_back({Com_HashString(messages[i].name, 0), i});
    std::sort(index.begin(), index.end(), [](auto& a, auto& b) { return a.hash < b.hash; });
    // The text c0ffee serves as the schema's checksum and comes back as field 5 of a sent record.
    asset = {COMSCORE_SCHEMA, "c0ffee", messages.data(), static_cast<int32_t>(messages.size()),
             {index.data(), static_cast<int32_t>(index.size()), 0}, nullptr, 0, {}};
  }
};

// The fields of a protocol-buffers message, read independently of the writer.
struct Field {
  // Wire type 0 fills varint, types 2 and 5 fill bytes, and the other member stays empty. Asking
  // One for a number that is present therefore gives an empty string, not the absent mark, so
  // numbers are read through Varints.
  uint32_t number;
  uint64_t varint;
  std::string bytes;
};
// Takes seven bits from each byte, lowest group first, until a byte without the top bit: AC 02
// gives 0x2C + (2 << 7) = 300. It fails when the text ends inside a number or after ten bytes
// without an end.
bool Varint(const std::string& m, size_t& at, uint64_t& v) {
  v = 0;
  for (int shift = 0; at < m.size() && shift < 64; shift += 7) {
    const uint8_t b = static_cast<uint8_t>(m[at++]);
    v |= static_cast<uint64_t>(b & 0x7f) << shift;
    if (!(b & 0x80)) return true;
  }
  return false;
}
// A key holds the field number above three bits of wire type: 0A is field 1, type 2, so 0A 01 61
// reads as field 1 with the text "a". Malformed input gives an empty list, the same as an empty
// message, so callers check for the fields they need.
std::vector<Field> Decode(const std::string& m) {
  std::vector<Field> out;
  for (size_t at = 0; at < m.size();) {
    uint64_t key = 0, v = 0;
    if (!Varint(m, at, key)) return {};
    Field f = {static_cast<uint32_t>(key >> 3), 0, {}};
    switch (key & 7) {
      case 0:
        if (!Varint(m, at, f.varint)) return {};
        break;
      case 2:
        // Compared with the bytes left instead of adding to the position, so a huge length cannot
        // wrap around and pass.
        if (!Varint(m, at, v) || v > m.size() - at) return {};
        f.bytes = m.substr(at, v);
        at += v;
        break;
      // Four raw bytes, kept in wire order; a float is compared in that form.
      case 5:
        if (m.size() - at < 4) return {};
        f.bytes = m.substr(at, 4);
        at += 4;
        break;
      default: return {};
    }
    out.push_back(f);
  }
  return out;
}
std::vector<std::string> All(const std::vector<Field>& fields, uint32_t number) {
  std::vector<std::string> out;
  for (const Field& f : fields)
    if (f.number == number) out.push_back(f.bytes);
  return out;
}
// The last occurrence wins, as protocol buffers define for a field that is not repeated. The mark
// keeps a missing field apart from an empty one.
std::string One(const std::vector<Field>& fields, uint32_t number) {
  const std::vector<std::string> all = All(fields, number);
  return all.empty() ? "<absent>" : all.back();
}
std::vector<uint64_t> Varints(const std::vector<Field>& fields, uint32_t number) {
  std::vector<uint64_t> out;
  for (const Field& f : fields)
    if (f.number == number) out.push_back(f.varint);
  return out;
}

// The output is limited to COMSCORE_RECORD_SIZE, so a record that unpacks to more gives the same
// error text as corrupt data. On success zlib replaces size with the real length.
std::string Inflate(const std::string& packed) {
  std::string out(COMSCORE_RECORD_SIZE, '\0');
  uLongf size = out.size();
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(packed.data()),
                 packed.size()) != Z_OK)
    return "<bad>";
  out.resize(size);
  return out;
}

// Bytes deflate cannot shrink.
std::string Noise(size_t size, uint32_t seed) {
  // The same seed always gives the same bytes, so whether two events can merge does not vary from
  // run to run.
  std::string out(size, '\0');
  for (char& c : out) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>((seed >> 16) | 1);  // no zero byte: a text keeps it all
  }
  return out;
}

// Puts a schema, an event table and a frozen clock on top of the signed-in lobby. Tests queue
// events, move the clock, run ComScore_Frame and read what the lobby kept.
class AnalyticsTest : public q7test::CommunityLobbyTest {
 protected:
  void SetUp() override {
    CommunityLobbyTest::SetUp();
    Sys_SetTimeSourceForTest(TestClock, 0.001);
    s_clockMs = 1000000;
    // Initialisation runs once per process, while SetUp runs before each test; the static's
    // initialiser does that.
    static const bool s_once = (ComScore_Init(), true);
    (void)s_once;
    Dvar_RegisterInt(COMSCORE_DVAR_ENABLED, "comscore_on", 0, 0, 1, 0);
    Dvar_SetIntByHash(COMSCORE_DVAR_ENABLED, "", 1);
    Dvar_SetIntByHash(COMSCORE_DVAR_SUPPRESS, "", 0);
    SetInterval(0, 0, 240000);
    // The schema and the table are added as belonging to zone 1; the current zone goes back to 0
    // afterwards.
    g_dbLoad.currentZone = 1;
    XAssetHeader slot = &schema_.asset;
    DB_AddXAsset(ASSET_TYPE_PROTO, &slot);
    // Columns are category, event name, record id and whether the event may wait. The rows screen
    // and late share id 10 so that they can merge, nocategory leaves its category blank, and
    // noschema has a row but no message in the schema.
    std::string table =
        "0,test,5,1\n0,screen,10,1\n0,prompt,11,0\n3,hidden,12,1\n,nocategory,13,1\n1,session_start,20,1\n"
        "0,noschema,40,1\n0,other,41,1\n0,late,10,1\n0,scripted,50,1\n";
    // One row with its own id for each queue slot, so e5 has id 105 and the queue can be filled
    // without any merging.
    for (int i = 0; i < COMSCORE_QUEUE_MAX; i++) table += "0,e" + std::to_string(i) + "," + std::to_string(100 + i) + ",1\n";
    TestRegisterStringTable(COMSCORE_TABLE, table.c_str());
    g_dbLoad.currentZone = 0;
    ComScore_ResetForTest();
    // The sessions' own events only where a test asks for them.
    Dvar_SetIntByHash(COMSCORE_DVAR_SUPPRESS, "", 1 << 1);
    // Signed in, the service's list of switched-off records arrives (none switched off).
    ComScore_OnSignIn(0);
    // A send depends on that list, so the tests begin only when the service reports it has
    // arrived.
    ASSERT_TRUE(PumpUntil([] {
      const qvDataRecordService* r = zqLobbyService_GetDataRecordService(zqLobbyService_Get(0));
      return r && r->isReady();
    }));
  }
  // The queue is dropped first, then frames run until no send task is active. That needs the
  // lobby, so the base class is torn down last.
  void TearDown() override {
    ComScore_ResetForTest();
    PumpUntil([] {
      ComScore_Frame();
      return !TaskManager_HasActiveTask(ComScore_GetTaskSet());
    });
    Dvar_SetIntByHash(COMSCORE_DVAR_ENABLED, "", 0);
    Sys_SetTimeSourceForTest(nullptr, 0);
    CommunityLobbyTest::TearDown();
  }
  // The three numbers x, y and z give max(0, n + y)² · x + z milliseconds for n sends in the last
  // minute. The %g format keeps six significant digits, so 240000 is exact but longer values would
  // be rounded.
  static void SetInterval(float x, float y, float z) {
    char text[96];
    snprintf(text, sizeof(text), "%g %g %g", x, y, z);
    Dvar_SetFromString(Dvar_FindByHash(COMSCORE_DVAR_INTERVAL), text);
  }
  // An event of the schema, wrapped as the queue takes it.
  static std::string Event(const char* message, const char* field, const std::string& text) {
    // Encodes the event's own message, then wraps it as the "protobuf" field of a "comscore"
    // message. Two such wrappings set end to end still read as one message with two entries, which
    // is what merging relies on.
    uint8_t inner[COMSCORE_EVENT_SIZE], out[COMSCORE_EVENT_SIZE];
    ProtoWriter w = {};
    ProtoWriter_Init(&w, Proto_FindMessage(Proto_FindAsset(COMSCORE_SCHEMA), message), inner, sizeof(inner));
    ProtoWriter_WriteString(&w, field, text.c_str());
    // Read before the writer is set up again for the outer message, since the size belongs to the
    // current one.
    const int size = ProtoWriter_GetSize(&w);
    ProtoWriter_Init(&w, Proto_FindMessage(Proto_FindAsset(COMSCORE_SCHEMA), "comscore"), out, sizeof(out));
    ProtoWriter_WriteBytes(&w, "protobuf", inner, static_cast<uint32_t>(size));
    const std::string bytes(reinterpret_cast<char*>(out), static_cast<size_t>(ProtoWriter_GetSize(&w)));
    w.encoder.attach(qvReference<qvByteBuffer>(), 0);
    w.buffer.reset();
    return bytes;
  }
  // Skips the encoding of script tables, so the name needs a row but no message; that is how
  // "late" and "other" get queued.
  static void Queue(const char* name, const std::string& bytes) {
    ComScore_QueueEvent(0, name, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
  }
  static const AnalyticsQueue& Q() { return *ComScore_GetQueue(); }
  // The records the lobby kept since the last call: (record id, decompressed record).
  std::vector<std::pair<uint32_t, std::string>> Sent() {
    // The lobby keeps every record it has received, so sent_ remembers how many were already
    // returned and only the newer ones come back.
    std::vector<std::pair<uint32_t, std::string>> all = q7test::KeptDataRecords(Arrived());
    for (auto& record : all) record.second = Inflate(record.second);
    std::vector<std::pair<uint32_t, std::string>> fresh(all.begin() + static_cast<long>(std::min(sent_, all.size())), all.end());
    sent_ = all.size();
    return fresh;
  }
  // Frames until the send reached the lobby.
  std::vector<std::pair<uint32_t, std::string>> FrameUntilSent() {
    // Stops at the first poll that finds a record. On a timeout it records a failure and returns
    // an empty list, so callers assert the size before indexing.
    std::vector<std::pair<uint32_t, std::string>> got;
    EXPECT_TRUE(PumpUntil([&] {
      ComScore_Frame();
      got = Sent();
      return !got.empty();
    }));
    return got;
  }
  // The event messages of a record: its "comscore" body's "protobuf" fields.
  static std::vector<std::string> Events(const std::string& record) {
    // Field 4 of the record is the wrapped body, and each field 1 in that body is one event, in
    // queue order.
    return All(Decode(One(Decode(record), 4)), 1);
  }
  static std::vector<Field> Metadata(const std::string& record) { return Decode(One(Decode(One(Decode(record), 4)), 3)); }

  // The registered asset points into this member, so analytics must be finished with it when the
  // fixture goes; TearDown waits for that.
  Schema schema_;
  size_t sent_ = 0;
};

TEST_F(AnalyticsTest, TheSendIntervalCurve) {
  EXPECT_EQ(ComScore_GetSendInterval(), 240000) << "the default waits 240 s";
  SetInterval(1000, 0, 0);
  // No sends yet, so 0² · 1000 + 0 = 0.
  EXPECT_EQ(ComScore_GetSendInterval(), 0);
  // Three sends in the last minute: 3² · 1000.
  for (int i = 0; i < 3; i++) {
    Queue("screen", Event("screen", "name", "x"));
    // Sends at once whatever the interval, so each pass adds one send to the minute's count.
    ComScore_Flush(true);
    s_clockMs += 1000;
  }
  EXPECT_EQ(ComScore_GetSendInterval(), 9000);
  SetInterval(1000, -2, 50);
  EXPECT_EQ(ComScore_GetSendInterval(), 1050) << "(3 - 2)² · 1000 + 50";
  SetInterval(1000, -5, 50);
  EXPECT_EQ(ComScore_GetSendInterval(), 50) << "never below 0 before squaring";
  // The sends were 3, 2 and 1 seconds old. Now they are 61.5, 60.5 and 59.5 seconds old, so one
  // remains: 1² · 1000 + 7 = 1007.
  s_clockMs += 58500;
  SetInterval(1000, 0, 7);
  EXPECT_EQ(ComScore_GetSendInterval(), 1007) << "only the send within the minute counts";
  Queue("prompt", Event("prompt", "name", "now"));
  EXPECT_EQ(ComScore_GetSendInterval(), 100) << "a prompt event";
}

// Only events with a row and a category get in; a suppressed category, an unknown name and a
// name without a message stay out, and each is counted.
TEST_F(AnalyticsTest, TheTableDecidesWhichEventsAreQueued) {
  // Bit n suppresses category n, so this mask shuts out category 3 of "hidden" and category 1 of
  // the session start.
  Dvar_SetIntByHash(COMSCORE_DVAR_SUPPRESS, "", 1 << 3 | 1 << 1);
  ComScoreScriptTable table = {};
  table.fields[0] = {"name", {COMSCORE_VALUE_STRING, false, 0, "menu"}, nullptr, 0};
  table.fieldCount = 1;
  const struct {
    const char* name;
    uint32_t queued;
    // Names the counter the case must raise to 1; null means that the event is queued.
    uint32_t ComScoreDrops::*counter;
  } cases[] = {
      {"unlisted", 0, &ComScoreDrops::noRow},    {"nocategory", 0, &ComScoreDrops::noRow},
      {"hidden", 0, &ComScoreDrops::suppressed}, {"noschema", 0, &ComScoreDrops::noSchema},
      {"screen", 1, nullptr},
  };
  for (const auto& c : cases) {
    // Counters and queue start from zero for each case. The last case leaves its event queued for
    // the checks after the loop.
    ComScore_ResetForTest();
    ComScore_RecordEvent(&table, 0, c.name);
    EXPECT_EQ(Q().count, c.queued) << c.name;
    if (c.counter) {
      EXPECT_EQ(ComScore_GetDrops()->*c.counter, 1u) << c.name;
    }
  }
  EXPECT_EQ(Q().records[0].recordId, 10u);
  EXPECT_EQ(Q().flushSoon, 0) << "column 3 is \"1\": it may wait";
  Dvar_SetIntByHash(COMSCORE_DVAR_ENABLED, "", 0);
  ComScore_RecordEvent(&table, 0, "prompt");
  // The 1 is the event left by the loop. "prompt" has both a row and a message, so only the switch
  // keeps it out.
  EXPECT_EQ(Q().count, 1u) << "off: nothing";
}

// Events that may wait go 240 s after the first was queued; a prompt one within 100 ms; two of
// one record id that compress into 2048 bytes travel as one record under the later name.
TEST_F(AnalyticsTest, WaitingAndPromptEventsAndMergedRecords) {
  Queue("screen", Event("screen", "name", "lobby"));
  Queue("late", Event("screen", "name", "armory"));
  Queue("other", Event("screen", "name", "store"));
  EXPECT_EQ(Q().count, 2u) << "same record id merged, the other apart";
  s_clockMs += 239000;
  ComScore_Frame();
  EXPECT_EQ(Q().count, 2u) << "not yet due";
  // 239000 + 1001 = 240001 ms after the first event, just past the 240000 ms wait.
  s_clockMs += 1001;
  auto sent = FrameUntilSent();
  ASSERT_EQ(sent.size(), 2u);
  // The two ids may arrive in either order; pairs sort by record id first.
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent[0].first, 10u);
  EXPECT_EQ(sent[1].first, 41u);
  const std::vector<Field> record = Decode(sent[0].second);
  EXPECT_EQ(One(record, 1), "q7.mp.comscore");
  EXPECT_EQ(One(record, 2), "comscore");
  EXPECT_EQ(One(record, 3), "q7");
  EXPECT_EQ(One(record, 5), "c0ffee");
  EXPECT_EQ(One(Decode(One(record, 4)), 2), "late") << "the later name";
  const std::vector<std::string> events = Events(sent[0].second);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(One(Decode(events[0]), 1), "lobby");
  EXPECT_EQ(One(Decode(events[1]), 1), "armory");
  EXPECT_EQ(Q().count, 0u);

  Queue("prompt", Event("prompt", "name", "now"));
  // One millisecond past the 100 ms a prompt event waits, far short of the usual interval.
  s_clockMs += 101;
  sent = FrameUntilSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, 11u);

  // Merged, the record would not compress into 2048 bytes: both go apart.
  Queue("screen", Event("screen", "name", Noise(1500, 1)));
  // Noise keeps seven varying bits in each byte, so the 3000 bytes of both texts need about 3000 ·
  // 7 / 8 = 2625 bytes even when coded ideally, over the 2048 allowed. One alone needs about 1313.
  Queue("late", Event("screen", "name", Noise(1500, 2)));
  EXPECT_EQ(Q().count, 2u);
}

// Down, a due send waits for the lobby; the next frame with it up sends.
TEST_F(AnalyticsTest, ADueSendWaitsForTheLobby) {
  Queue("prompt", Event("prompt", "name", "x"));
  zqLobbyConnection_SetState(ZQ_LOBBY_IDLE);
  s_clockMs += 200;
  ComScore_Frame();
  // The event stays in the queue while the send is pending, so nothing is lost while the lobby is
  // down.
  EXPECT_EQ(Q().sendPending, 1);
  EXPECT_EQ(Q().count, 1u);
  zqLobbyConnection_SetState(ZQ_LOBBY_CONNECTED);
  EXPECT_EQ(FrameUntilSent().size(), 1u);
  EXPECT_EQ(Q().sendPending, 0);
}

// A full queue takes an event only in place of the oldest of its record id; the heap's room
// ends the queue too. Each drop is counted.
TEST_F(AnalyticsTest, AFullQueueReplacesTheOldestOfTheSameIdOrDrops) {
  // Every id once; e5's event too large to merge with another of its size.
  uint64_t e5QueuedAt = 0;
  for (int i = 0; i < COMSCORE_QUEUE_MAX; i++) {
    if (i == 5) e5QueuedAt = s_clockMs;
    // The small event is field 1 with a one-character text. The 'a' is joined on separately
    // because "\x01a" in one literal would be read as the single byte 0x1A.
    Queue(("e" + std::to_string(i)).c_str(), i == 5 ? Noise(2100, 5) : "\x0a\x01" + std::string(1, 'a'));
    s_clockMs += 1;
  }
  ASSERT_EQ(Q().count, static_cast<uint32_t>(COMSCORE_QUEUE_MAX));
  Queue("other", "\x0a\x01z");
  EXPECT_EQ(Q().count, static_cast<uint32_t>(COMSCORE_QUEUE_MAX));
  EXPECT_EQ(ComScore_GetDrops()->queueFull, 1u) << "no queued event of its id";
  // Queue times are compared only as differences, so the test does not depend on where the queue's
  // own time starts.
  int32_t before = 0;
  for (uint32_t i = 0; i < Q().count; i++)
    if (Q().records[i].recordId == 105) before = Q().queueTimes[i];
  s_clockMs += 50;
  // Too large to merge with the 2100 bytes already queued under id 105, so it takes their place. A
  // replacement is not counted as a drop, so queueFull stays at 1.
  Queue("e5", Noise(2200, 6));
  EXPECT_EQ(ComScore_GetDrops()->queueFull, 1u);
  EXPECT_EQ(Q().count, static_cast<uint32_t>(COMSCORE_QUEUE_MAX));
  int e5 = 0;
  for (uint32_t i = 0; i < Q().count; i++) {
    if (Q().records[i].recordId != 105) continue;
    e5++;
    EXPECT_EQ(Q().records[i].size, 2200u) << "the new event in the old one's place";
    EXPECT_EQ(static_cast<uint64_t>(Q().queueTimes[i] - before), s_clockMs - e5QueuedAt) << "queued now";
  }
  EXPECT_EQ(e5, 1);

  ComScore_ResetForTest();
  // 4000-byte events of distinct ids fill the 64 KiB heap before the queue.
  int queued = 0;
  // 65536 / 4000 leaves room for 16 such events at most, so some of the 20 must be refused.
  for (int i = 0; i < 20; i++) {
    Queue(("e" + std::to_string(i)).c_str(), Noise(4000, static_cast<uint32_t>(i)));
    queued = static_cast<int>(Q().count);
  }
  EXPECT_LT(queued, 20);
  EXPECT_GT(ComScore_GetDrops()->heapFull, 0u);
}

// A script table's booleans, numbers, strings and lists, from the test command: five events of
// one record id, merged into one record.
TEST_F(AnalyticsTest, TheTestCommandsFiveScriptEvents) {
  Cmd_ExecuteString(0, 0, "comscore_test");
  ASSERT_EQ(Q().count, 1u) << "all five merged";
  // The command's row says that it may wait, so the full interval has to pass.
  s_clockMs += 240001;
  const auto sent = FrameUntilSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, 5u);
  const std::vector<std::string> events = Events(sent[0].second);
  ASSERT_EQ(events.size(), 5u);
  const std::vector<Field> first = Decode(events[0]);
  EXPECT_EQ(One(first, 1), "screen_view");
  EXPECT_EQ(One(first, 2), "playonline_lobby");
  EXPECT_EQ(Varints(first, 3), std::vector<uint64_t>{13});
  EXPECT_EQ(Varints(first, 5), (std::vector<uint64_t>{1, 2, 3})) << "a list is a repeated field";
  EXPECT_EQ(One(Decode(events[1]), 4), "optional_data");
  EXPECT_EQ(One(Decode(events[3]), 2), "<absent>");
  EXPECT_EQ(One(Decode(events[4]), 2), "customize_operator");
}

// The metadata names the player and the session; without a signed-in player id there is no
// visitor and no session id.
TEST_F(AnalyticsTest, MetadataAndTheSessionStart) {
  // SetUp suppresses category 1; this lets the session start through.
  Dvar_SetIntByHash(COMSCORE_DVAR_SUPPRESS, "", 0);
  Live_SetUploadBandwidthForTest(512000);
  ComScore_Frame();
  ASSERT_EQ(Q().count, 1u) << "a new player starts a session";
  EXPECT_STREQ(Q().names[0], "session_start");
  s_clockMs += 240001;
  auto sent = FrameUntilSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Varints(Decode(Events(sent[0].second)[0]), 1), std::vector<uint64_t>{512000});
  const std::vector<Field> meta = Metadata(sent[0].second);
  EXPECT_EQ(One(meta, 1), "session_start");
  EXPECT_EQ(One(meta, 2), "pc");
  EXPECT_EQ(Varints(meta, 8), std::vector<uint64_t>{q7test::kCommunityOwnId});
  const std::string session = One(meta, 11);
  // 24 characters: eight of the session's own, then the user id as 16 hex digits, high half first.
  ASSERT_EQ(session.size(), 24u) << session;
  uint64_t userId = 0;
  ASSERT_TRUE(zqLobbyService_GetUserId(0, &userId));
  char tail[20];
  snprintf(tail, sizeof(tail), "%08x%08x", static_cast<uint32_t>(userId >> 32), static_cast<uint32_t>(userId));
  EXPECT_EQ(session.substr(8), tail);
  ComScore_Frame();
  EXPECT_EQ(Q().count, 0u) << "the same player: no second session";

  // Both the platform's user and the engine's record of it are cleared, so no player id remains to
  // be found.
  QZSteam_SetUserForTest(0, nullptr);
  zqUser_ResetForTest();
  Queue("prompt", Event("prompt", "name", "anon"));
  s_clockMs += 101;
  sent = FrameUntilSent();
  // Session starts are not suppressed here, so the prompt event is looked up by its id 11 instead
  // of by position.
  const auto prompt = std::find_if(sent.begin(), sent.end(), [](auto& r) { return r.first == 11; });
  ASSERT_NE(prompt, sent.end());
  const std::vector<Field> anonymous = Metadata(prompt->second);
  EXPECT_EQ(One(anonymous, 11), "<absent>");
  // Read through Varints, because One would give an empty string for a number that is present.
  EXPECT_TRUE(Varints(anonymous, 8).empty());
  // The bandwidth is process-wide and would otherwise carry over into later tests.
  Live_SetUploadBandwidthForTest(0);
}

// The game scripts' builtins: a string, a float and a sign-extended integer.
TEST_F(AnalyticsTest, ScriptBuiltinsEncodeByValueType) {
  // Begin opens an event, the Add calls write its fields and Send queues it. When Begin finds no
  // row, the calls after it have no effect.
  Analytics_BeginEvent("nothere");
  Analytics_AddString("text", "lost");
  Analytics_SendEvent();
  EXPECT_EQ(Q().count, 0u) << "no row";
  Analytics_BeginEvent("noschema");
  Analytics_SendEvent();
  EXPECT_EQ(Q().count, 0u) << "no message";
  EXPECT_EQ(ComScore_GetDrops()->noSchema, 1u);
  Analytics_BeginEvent("scripted");
  Analytics_AddString("text", "hi");
  Analytics_AddFloat("ratio", 1.0f);
  Analytics_AddInt("count", -1);
  // The message has no field of this name, so the value is left out and the rest of the event
  // still goes.
  Analytics_AddInt("nothing", 5);
  Analytics_SendEvent();
  ASSERT_EQ(Q().count, 1u);
  Analytics_SendEvent();
  EXPECT_EQ(Q().count, 1u) << "sent once";
  s_clockMs += 240001;
  const auto sent = FrameUntilSent();
  ASSERT_EQ(sent.size(), 1u);
  const std::vector<Field> event = Decode(Events(sent[0].second).at(0));
  EXPECT_EQ(One(event, 1), "hi");
  // 1.0f is 0x3F800000, low byte first on the wire. The length is given because the text starts
  // with zero bytes, which would end a plain literal at once.
  EXPECT_EQ(One(event, 2), std::string("\x00\x00\x80\x3f", 4));
  // The field is unsigned, so -1 widened to 64 bits reads back as all ones and takes ten varint
  // bytes.
  EXPECT_EQ(Varints(event, 3), std::vector<uint64_t>{UINT64_MAX}) << "sign-extended";
}

}  // namespace
