/*
 * Checks how pushes from the lobby are read and which event slot gets them, with what arguments.
 * The table from Cases pairs a payload writer with the lines a Recorder must note; Written turns a
 * row into bytes, and dispatchPush or a test lobby brings them to the service. The same rows are
 * used whole, cut at each length, and through a handler that overrides nothing. Other tests cover
 * pushes that are dropped, the keep-alive interval, handlers set for a single type, and the entry
 * list on its own. The service calls the handler through a plain pointer, so a handler has to be
 * set before a push is delivered and taken off once it is no longer wanted.
 */
#include "online/services/qv_lobby_event_handler.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "online/services/foundation/qv_test_support.h"
#include "online/services/qv_lobby_service.h"
#include "online/services/qv_test_lobby.h"

namespace {

// Needed only to compile: for the last argument the conditional below still names Join with an
// empty pack, though it does not run it.
std::string Join() { return ""; }
// Joins the arguments with single spaces. Text is taken as it is, with a null pointer shown as
// "(null)", and all else goes through std::to_string, so a bool prints as 1 or 0 and a uint8_t as
// a number. A std::string fits neither branch, which is why callers pass c_str().
template <class T, class... Rest>
std::string Join(const T& first, const Rest&... rest) {
  std::string head;
  // The choice has to be made at compile time, since std::to_string does not accept a pointer to
  // text and the branch not taken would fail to compile. Character arrays inside records count as
  // text too.
  if constexpr (std::is_convertible_v<T, const char*>) {
    const char* text = first;
    head = text ? text : "(null)";
  } else {
    head = std::to_string(first);
  }
  return sizeof...(rest) ? head + " " + Join(rest...) : head;
}

// Gives "77/steam" for the account that WriteAccount writes by default. The result is a temporary,
// but it lives until the Add call that uses it has copied the text.
std::string Account(const qvAccountId& a) { return std::to_string(a.id) + "/" + a.type; }

// Every slot writes a line of its number and the arguments that tell the pushes apart.
class Recorder : public qvLobbyEventHandler {
 public:
  // In order of arrival. Tests compare the whole list, so an extra, missing or swapped call fails
  // as well as a wrong argument.
  std::vector<std::string> calls;
  template <class... A>
  void Add(int slot, const A&... a) {
    calls.push_back(Join(slot, a...));
  }
  void onEvent01(uint64_t id, const char* t, bool f) override { Add(1, id, t, f); }
  void onEvent02(uint64_t a, const char* ta, uint64_t b, const char* tb, bool f) override { Add(2, a, ta, b, tb, f); }
  // For most blobs only the length is noted, which is what shows whether a body was cut to its
  // limit.
  void onEvent03(uint64_t id, const char* t, const uint8_t*, uint32_t n) override { Add(3, id, t, n); }
  void onEvent04(const qvPushGroupInfo& i, const qvPushGroupMember& m, bool f) override {
    Add(4, i.groupId, m.userId, m.value, f);
    // The base slot forwards to slot 5 with the group, the user, the name and the flag. The line
    // for 4 is added before this call, so it comes ahead of the line for 5 in the table; without
    // the call the "5 ..." lines would be missing.
    qvLobbyEventHandler::onEvent04(i, m, f);
  }
  void onEvent05(uint64_t g, uint64_t u, const char* n, bool f) override { Add(5, g, u, n, f); }
  // The slot takes the ids in the reverse of the order in which push 7 carries them: the payload
  // has 1, "t", 2 and the line reads "6 2 1 t 4 3".
  void onEvent06(uint64_t b, uint64_t a, const char* t, uint32_t c, const uint8_t*, uint32_t n) override {
    Add(6, b, a, t, c, n);
  }
  void onEvent07(const qvPushGroupInfo& i, const qvPushGroupMember& a, const qvPushGroupMember& b) override {
    Add(7, i.groupId, a.userId, b.userId);
  }
  void onEvent08(const qvPushGroupInfo& i, const qvPushGroupMember& a, const qvPushGroupMember& b, uint32_t v,
                 bool f) override {
    Add(8, i.groupId, a.userId, b.userId, v, f);
  }
  void onEvent09(uint64_t id, const char* t, const uint8_t*, uint32_t n, uint64_t b) override { Add(9, id, t, n, b); }
  void onEvent10(const qvPushMessageRecord& r) override { Add(10, r.senderId, r.senderName, r.length); }
  // The first byte of the session id is enough to show that the blob arrived: push 17 writes a
  // single byte 9 and expects "11 1 9".
  void onEvent11(uint64_t id, qvReference<qvSessionIdBlob> s) override { Add(11, id, s->sessionId.bytes[0]); }
  void onEvent12() override { Add(12); }
  void onEvent13() override { Add(13); }
  void onEvent14() override { Add(14); }
  void onEvent15() override { Add(15); }
  void onEvent16(uint64_t v) override { Add(16, v); }
  void onEvent17(uint64_t id, qvReference<qvPushEntryList> l) override {
    // An empty list gives a null first entry, which is noted as 0 instead of being followed.
    Add(17, id, l->getEntryCount(), l->getEntry(0) ? l->getEntry(0)->id : 0);
  }
  void onEvent18(uint64_t v, uint32_t n) override { Add(18, v, n); }
  void onEvent21(uint64_t v) override { Add(21, v); }
  void onEvent22(uint64_t v) override { Add(22, v); }
  void onEvent23(qvAccountId a) override { Add(23, Account(a).c_str()); }
  void onEvent24(qvAccountId a) override { Add(24, Account(a).c_str()); }
  void onEvent25(uint64_t id, const char* t, const uint8_t*, uint32_t n) override { Add(25, id, t, n); }
  void onEvent27(uint64_t id, const char* t, const uint8_t*, uint32_t n) override { Add(27, id, t, n); }
  void onEvent28(uint64_t id, const char* t, const uint8_t*, uint32_t n) override { Add(28, id, t, n); }
  void onEvent29(const qvPushCounterRecord& r) override { Add(29, r.id, r.kind, r.secondValue); }
  void onEvent30(const qvPushValueRecord& r) override { Add(30, r.value); }
  // The bytes come with a length and are not taken to end in a zero, so the text is built from the
  // range before it is noted.
  void onEvent31(const uint8_t* d, uint32_t n, uint32_t v) override { Add(31, std::string(d, d + n).c_str(), v); }
  void onEvent32(uint32_t a, uint32_t b, const uint8_t* d1, uint32_t n1, uint32_t c, const uint8_t* d2, uint32_t n2,
                 uint32_t d) override {
    Add(32, a, b, std::string(d1, d1 + n1).c_str(), c, std::string(d2, d2 + n2).c_str(), d);
  }
  void onEvent33() override { Add(33); }
  void onEvent34(uint64_t id, qvReference<qvSessionIdBlob> s, uint32_t v) override {
    Add(34, id, s->sessionId.bytes[0], v);
  }
  void onEvent35(uint64_t id, const char* t, uint32_t v, const uint8_t*, uint32_t n) override { Add(35, id, t, v, n); }
  void onEvent36(uint64_t a, uint64_t b) override { Add(36, a, b); }
  void onEvent37(uint64_t a, uint64_t b) override { Add(37, a, b); }
  void onEvent38(uint64_t id, uint32_t v, const char* t, uint32_t n, const uint8_t*) override { Add(38, id, v, t, n); }
  void onEvent39(const char* t, uint32_t n) override { Add(39, t, n); }
  void onEvent41(qvAccountId a, const char* t, uint32_t v, uint32_t n, const char (*names)[QV_PUSH_LIST_NAME_SIZE]) override {
    // Noting the last element shows that the list was filled to its end. The check on n keeps an
    // empty list from being indexed at n - 1; the other list slots do the same.
    Add(41, Account(a).c_str(), t, v, n, n ? names[n - 1] : "");
  }
  void onEvent42(qvAccountId a, const char* t, uint32_t v, uint32_t n, const uint32_t* vs) override {
    Add(42, Account(a).c_str(), t, v, n, n ? vs[n - 1] : 0);
  }
  void onEvent43(qvAccountId a, const char* t, uint32_t n, const qvMarketplaceItem* i) override {
    // The last item's id and the first item's owner. The owner is worth noting because the payload
    // of an item does not contain one.
    Add(43, Account(a).c_str(), t, n, n ? i[n - 1].itemId : 0, n ? Account(i[0].owner).c_str() : "");
  }
  void onEvent44(qvAccountId a, const char* t, uint32_t n, const qvAccountPairRecordShort* r) override {
    Add(44, Account(a).c_str(), t, n, n ? r[n - 1].name : "");
  }
  void onEvent45(qvAccountId a, const char* t, uint32_t n, const qvAccountPairRecord* r) override {
    Add(45, Account(a).c_str(), t, n, n ? r[n - 1].name : "");
  }
  void onEvent46(qvAccountId a, const char* t, uint32_t n, const qvAccountPairRecordEx* r) override {
    Add(46, Account(a).c_str(), t, n, n ? r[n - 1].extraValue : 0);
  }
  void onEvent47(qvAccountId a, uint32_t n, const qvCurrencyBalance* b) override {
    // Notes the balance where slot 49 notes the currency. Pushes 52 and 53 carry the same payload,
    // so the two slots between them check both fields of the record.
    Add(47, Account(a).c_str(), n, n ? b[n - 1].balance : 0);
  }
  void onEvent48(qvAccountId a, const char* t, uint32_t v, uint32_t n, const qvMarketplaceItem* i) override {
    Add(48, Account(a).c_str(), t, v, n, n ? i[n - 1].itemId : 0);
  }
  void onEvent49(qvAccountId a, uint32_t n, const qvCurrencyBalance* b) override {
    Add(49, Account(a).c_str(), n, n ? b[0].currency : 0);
  }
  void onEvent50(qvAccountId a, const char* t, uint32_t n, const uint32_t* x, const uint32_t* y) override {
    Add(50, Account(a).c_str(), t, n, n ? x[n - 1] : 0, n ? y[n - 1] : 0);
  }
  void onEvent51(qvAccountId a, const char* t, uint32_t n, const uint32_t* v) override {
    Add(51, Account(a).c_str(), t, n, n ? v[n - 1] : 0);
  }
  void onEvent52(qvAccountId a, const char* t, uint32_t n, const uint32_t* v) override {
    Add(52, Account(a).c_str(), t, n, n ? v[n - 1] : 0);
  }
  void onEvent53(const char* a, const char* b) override { Add(53, a, b); }
  void onEvent54(qvAccountId a, const char* t, const qvCommerceJsonAction& j) override {
    Add(54, Account(a).c_str(), t, j.text);
  }
  void onEvent55(qvAccountId a, const char* t, const qvCommerceJsonAction& j) override {
    Add(55, Account(a).c_str(), t, j.text);
  }
  void onEvent56() override { Add(56); }
  // The two 16-bit numbers are the halves of one UInt32 in the payload, the high half first:
  // 0x00030004 arrives as 3 and 4.
  void onEvent57(const char* a, const char* b, uint16_t h, uint16_t l, bool f) override { Add(57, a, b, h, l, f); }
  void onEvent58() override { Add(58); }
  void onEvent59(uint64_t id, const uint8_t*, uint32_t n, bool f) override { Add(59, id, n, f); }
  void onEvent60(uint64_t id, const char* t) override { Add(60, id, t); }
  void onEvent61(uint64_t v) override { Add(61, v); }
  void onEvent62(bool f) override { Add(62, f); }
};

using Writer = std::function<void(qvByteBuffer&)>;

void WriteAccount(qvByteBuffer& b, uint64_t id = 77) { qvAccountId(id, "steam").serialize(b); }
void WriteIdText(qvByteBuffer& b, uint64_t id, const char* text) { b.writeUInt64(id), b.writeString(text, 65536); }
// The content is arbitrary, as the slots fed from it note only a length. The callers choose n to
// lie below or above the limit they test.
void WriteBlob(qvByteBuffer& b, uint32_t n) {
  std::vector<uint8_t> bytes(n, 0x41);
  b.writeBlob(bytes.data(), n);
}
// Of these fields only the group id shows up in the recorded lines; the rest must still be there,
// in this order, for the reader to reach what follows.
void WriteInfo(qvByteBuffer& b, uint64_t group) {
  b.writeUInt64(group), b.writeUInt32(1), b.writeUInt32(2), b.writeUInt64(3), b.writeBool(true), b.writeBool(false),
      b.writeUInt32(4);
}
// The 9 and the name "member" are what appear in "4 1 3 9 0" and "5 1 3 member 0", where the id of
// the user is 3.
void WriteMember(qvByteBuffer& b, uint64_t user) { WriteIdText(b, user, "member"), b.writeUInt32(9); }
// Only the id differs between items. No owner is written, so the "77/steam" expected for push 49
// has to come from the account at the head of the push.
void WriteItem(qvByteBuffer& b, uint32_t id) {
  b.writeUInt32(id), b.writeUInt32(1), b.writeUInt32(0), b.writeBlob("d", 1), b.writeUInt32(0), b.writeInt64(0),
      b.writeUInt16(1), b.writeUInt32(0);
}
void WritePair(qvByteBuffer& b, const char* name, bool ex) {
  qvAccountPairRecordEx r;
  snprintf(r.name, sizeof(r.name), "%s", name);
  r.secondValue = r.thirdValue = r.fourthValue = 1;
  r.extraValue = 12;
  // Without ex, the qualified call writes the record as its base type, leaving out the extra
  // value. Push 60 reads that shorter form and push 66 the longer one, whose 12 is noted by slot
  // 46.
  if (ex) {
    r.serialize(b);
  } else {
    r.qvAccountPairRecord::serialize(b);
  }
}
void WriteShortPair(qvByteBuffer& b, const char* name) {
  qvAccountPairRecordShort r;
  snprintf(r.name, sizeof(r.name), "%s", name);
  r.secondValue = r.thirdValue = r.fourthValue = 1;
  r.serialize(b);
}
void WriteAction(qvByteBuffer& b, const char* json) { qvCommerceJsonAction(json).serialize(b); }

// One row of the table: the payload to send under a type, and the exact lines expected from the
// Recorder when it is sent whole.
struct PushCase {
  const char* name;
  uint32_t type;
  Writer payload;
  std::vector<std::string> calls;
  // Calls made before the payload ends: those a cut push still delivers.
  size_t callsBeforeEnd = 0;
  // Bytes after the payload that its reader does not read.
  Writer tail = nullptr;
};

// Longer than the 63 characters that are kept of a name, so a row using it shows the cut.
const std::string kLong(70, 'n');

// Types and slot numbers are two separate numberings: push 1 goes to slot 14, for example. Each
// call builds a new table.
std::vector<PushCase> Cases() {
  return {
      {"1", 1, [](qvByteBuffer&) {}, {"14"}},
      {"2", 2, [](qvByteBuffer&) {}, {"12"}},
      {"3", 3, [](qvByteBuffer&) {}, {"13"}},
      {"4 true", 4, [](qvByteBuffer& b) { WriteIdText(b, 5, "a"); }, {"1 5 a 1"}},
      {"5 false, name cut to 63", 5, [](qvByteBuffer& b) { WriteIdText(b, 5, kLong.c_str()); },
       {"1 5 " + kLong.substr(0, 63) + " 0"}},
      {"6", 6,
       [](qvByteBuffer& b) {
         // The first blob leaves no trace in the expected line. The second is written with 2000
         // bytes and delivered with 1024.
         WriteIdText(b, 8, "s");
         b.writeBlob("\x07", 1);
         WriteBlob(b, 2000);
       },
       {"10 8 s 1024"}},
      {"7", 7,
       [](qvByteBuffer& b) {
         WriteIdText(b, 1, "t");
         b.writeUInt64(2);
         WriteBlob(b, 3);
         b.writeUInt32(4);
       },
       {"6 2 1 t 4 3"}},
      {"9 version 1 ends early", 9,
       [](qvByteBuffer& b) {
         // With version 1 the payload stops after the version byte. Slot 4 then gets the group id
         // 30 from the push itself, a value of 0 and a flag of 1.
         WriteIdText(b, 3, "m");
         b.writeUInt64(30);
         b.writeUChar8(1);
       },
       {"4 30 3 0 1", "5 30 3 m 1"}},
      {"10 version 2", 10,
       [](qvByteBuffer& b) {
         // With version 2 a value and a full group info follow. The expected group is 31 from that
         // info, not the 30 written before it, and the 6 reaches slot 4 as the member's value.
         WriteIdText(b, 3, "m");
         b.writeUInt64(30);
         b.writeUChar8(2);
         b.writeUInt32(6);
         WriteInfo(b, 31);
       },
       {"4 31 3 6 0", "5 31 3 m 0"}},
      {"11", 11, [](qvByteBuffer& b) { WriteIdText(b, 1, "a"), WriteIdText(b, 2, "b"); }, {"2 1 a 2 b 1"}},
      {"12", 12, [](qvByteBuffer& b) { WriteIdText(b, 1, "a"), WriteIdText(b, 2, "b"); }, {"2 1 a 2 b 0"}},
      {"13", 13, [](qvByteBuffer& b) { WriteIdText(b, 1, "a"), WriteBlob(b, 5); }, {"3 1 a 5"}},
      {"15", 15, [](qvByteBuffer& b) { WriteIdText(b, 1, "a"), WriteBlob(b, 5); }, {"9 1 a 5 0"}},
      {"16", 16, [](qvByteBuffer& b) { WriteIdText(b, 1, "a"), WriteIdText(b, 2, "b"), WriteBlob(b, 5); },
       {"9 1 a 5 2"}},
      {"17", 17, [](qvByteBuffer& b) { WriteIdText(b, 1, "a"), b.writeBlob("\x09", 1); }, {"11 1 9"}},
      {"18", 18, [](qvByteBuffer&) {}, {"15"}},
      {"19", 19,
       [](qvByteBuffer& b) {
         WriteIdText(b, 1, "a");
         // A list of one entry: the count, then for the entry a UInt16, its id 44 and another
         // UInt16. The line "17 1 1 44" is the id 1, the count and the first entry's id.
         b.writeUInt16(1), b.writeUInt16(2), b.writeUInt64(44), b.writeUInt16(0);
       },
       {"17 1 1 44"}},
      {"21 body cut to 4096", 21, [](qvByteBuffer& b) { WriteIdText(b, 1, "a"), WriteBlob(b, 5000); },
       {"25 1 a 4096"}},
      {"29", 29, [](qvByteBuffer& b) { b.writeUInt64(6); }, {"16 6"}},
      {"31", 31,
       [](qvByteBuffer& b) { b.writeUChar8(2), WriteInfo(b, 1), WriteMember(b, 2), WriteMember(b, 3); },
       {"7 1 2 3"}},
      {"32", 32,
       [](qvByteBuffer& b) {
         // After slot 8 the second member, user 3, is also passed to slot 4, and from there to
         // slot 5. Push 31 carries the same info and members but calls slot 7 alone.
         b.writeUChar8(3), WriteInfo(b, 1), WriteMember(b, 2), WriteMember(b, 3);
         b.writeUInt32(5), b.writeBool(true);
       },
       {"8 1 2 3 5 1", "4 1 3 9 0", "5 1 3 member 0"}},
      {"34", 34, [](qvByteBuffer& b) { WriteIdText(b, 1, "a"), WriteBlob(b, 5); }, {"27 1 a 5"}},
      {"35", 35, [](qvByteBuffer& b) { WriteIdText(b, 1, "a"), WriteBlob(b, 5); }, {"28 1 a 5"}},
      {"36", 36,
       [](qvByteBuffer& b) { b.writeUChar8(1), b.writeUInt64(4), b.writeUChar8(200), b.writeUInt32(1), b.writeUInt32(2); },
       {"29 4 200 2"}},
      {"37", 37, [](qvByteBuffer& b) { b.writeUInt32(3); }, {"30 3"}},
      {"38", 38, [](qvByteBuffer& b) { b.writeUInt64(6); }, {"21 6"}},
      {"39", 39, [](qvByteBuffer& b) { b.writeUInt64(6), b.writeUInt64(7); }, {"36 6 7"}},
      {"40", 40, [](qvByteBuffer& b) { b.writeUInt64(6), b.writeUInt64(7); }, {"37 6 7"}},
      {"42", 42, [](qvByteBuffer& b) { WriteAccount(b); }, {"23 77/steam"}},
      {"43", 43, [](qvByteBuffer& b) { WriteAccount(b); }, {"24 77/steam"}},
      {"46 count 7 delivers 6", 46,
       [](qvByteBuffer& b) {
         // The count says 7 but 6 names are delivered. The seventh is kept in the tail, outside
         // the payload, so that the test of cut pushes works on exactly the bytes the reader needs
         // and expects no call for any shorter length.
         WriteAccount(b), b.writeString("ctx", 65536), b.writeUInt32(8), b.writeUInt32(7);
         for (int i = 0; i < 6; i++) b.writeString(("name" + std::to_string(i)).c_str(), 64);
       },
       {"41 77/steam ctx 8 6 name5"},
       0,
       [](qvByteBuffer& b) { b.writeString("name6", 64); }},
      {"47", 47, [](qvByteBuffer& b) { b.writeUInt64(6); }, {"22 6"}},
      {"48", 48,
       [](qvByteBuffer& b) {
         // After the account and the context come 8, the count 2 and the values 1 and 2. The line
         // ends in "8 2 2": the 8, the count and the last value.
         WriteAccount(b), b.writeString("ctx", 65536), b.writeUInt32(8), b.writeUInt32(2), b.writeUInt32(1),
             b.writeUInt32(2);
       },
       {"42 77/steam ctx 8 2 2"}},
      {"49 items take the push's owner", 49,
       [](qvByteBuffer& b) { WriteAccount(b), b.writeString("ctx", 65536), b.writeUInt32(1), WriteItem(b, 501); },
       {"43 77/steam ctx 1 501 77/steam"}},
      {"50", 50,
       [](qvByteBuffer& b) { WriteAccount(b), b.writeString("ctx", 65536), b.writeUInt32(1), WriteShortPair(b, "p"); },
       {"44 77/steam ctx 1 p"}},
      {"51", 51,
       [](qvByteBuffer& b) {
         WriteAccount(b), b.writeString("ctx", 65536), b.writeUInt32(3), b.writeUInt32(2), WriteItem(b, 1), WriteItem(b, 2);
       },
       {"48 77/steam ctx 3 2 2"}},
      {"52", 52,
       [](qvByteBuffer& b) { WriteAccount(b), b.writeUInt32(1), b.writeUChar8(4), b.writeUInt32(900); },
       {"47 77/steam 1 900"}},
      {"53", 53,
       [](qvByteBuffer& b) { WriteAccount(b), b.writeUInt32(1), b.writeUChar8(4), b.writeUInt32(900); },
       {"49 77/steam 1 4"}},
      {"54", 54, [](qvByteBuffer& b) { WriteAccount(b), b.writeString("ctx", 65536), b.writeUInt32(1), b.writeUInt32(3); },
       {"51 77/steam ctx 1 3"}},
      {"55", 55, [](qvByteBuffer& b) { WriteAccount(b), b.writeString("ctx", 65536), b.writeUInt32(1), b.writeUInt32(3); },
       {"52 77/steam ctx 1 3"}},
      {"56 three lines", 56,
       [](qvByteBuffer& b) {
         // The 19-character context is cut to 15 in the calls. There is one call per line of text,
         // made as the lines are read, so a push cut short may already have delivered some of
         // them.
         b.writeUChar8(1), b.writeString("0123456789abcdefXYZ", 65536), b.writeUInt32(3);
         b.writeString("x", 65536), b.writeString("y", 65536), b.writeString("z", 65536);
       },
       {"53 0123456789abcde x", "53 0123456789abcde y", "53 0123456789abcde z"},
       3},
      {"57", 57,
       [](qvByteBuffer& b) {
         // The Int32 has to be 1; the same layout with a 2 is among the dropped pushes. Each of
         // the two actions then makes a call of its own.
         b.writeUChar8(1), WriteAccount(b), b.writeString("ctx", 65536), b.writeInt32(1), b.writeUInt32(2);
         WriteAction(b, "{}"), WriteAction(b, "{\"a\":1}");
       },
       {"54 77/steam ctx {}", "54 77/steam ctx {\"a\":1}"},
       2},
      {"58", 58, [](qvByteBuffer&) {}, {"56"}},
      {"59", 59,
       [](qvByteBuffer& b) { b.writeString("a", 65536), b.writeString("b", 65536), b.writeUInt32(0x00030004), b.writeBool(true); },
       {"57 a b 3 4 1"}},
      {"60", 60, [](qvByteBuffer& b) { WriteAccount(b), b.writeString("ctx", 65536), b.writeUInt32(1), WritePair(b, "q", false); },
       {"45 77/steam ctx 1 q"}},
      {"61", 61,
       [](qvByteBuffer& b) {
         WriteAccount(b), b.writeString("ctx", 65536), b.writeUInt32(2);
         // The values are read as pairs, (1, 2) and (3, 4), so the two arrays are {1, 3} and {2,
         // 4} and their last elements are 3 and 4. Read as one array after the other they would
         // end in 2 and 4.
         b.writeUInt32(1), b.writeUInt32(2), b.writeUInt32(3), b.writeUInt32(4);
       },
       {"50 77/steam ctx 2 3 4"}},
      {"62", 62, [](qvByteBuffer& b) { b.writeBool(true); }, {"58", "62 1"}, 1},
      {"63", 63, [](qvByteBuffer& b) { b.writeUInt64(1), WriteBlob(b, 1500), b.writeBool(false); }, {"59 1 1024 0"}},
      {"64", 64, [](qvByteBuffer& b) { b.writeUInt64(6); }, {"61 6"}},
      {"65", 65, [](qvByteBuffer& b) { WriteIdText(b, 1, "a"); }, {"60 1 a"}},
      {"66", 66, [](qvByteBuffer& b) { WriteAccount(b), b.writeString("ctx", 65536), b.writeUInt32(1), WritePair(b, "q", true); },
       {"46 77/steam ctx 1 12"}},
      {"67", 67,
       [](qvByteBuffer& b) {
         b.writeUChar8(1), WriteAccount(b), b.writeString("ctx", 65536), b.writeInt32(1), b.writeUInt32(1);
         WriteAction(b, "{}");
       },
       {"55 77/steam ctx {}"},
       1},
      {"68", 68, [](qvByteBuffer& b) { b.writeUInt64(6), b.writeUInt32(2); }, {"18 6 2"}},
      {"1001", 1001, [](qvByteBuffer& b) { b.writeUChar8(1), b.writeString("aGVsbG8=", 65536), b.writeUInt32(5); },
       {"31 hello 5"}},
      {"1002", 1002,
       [](qvByteBuffer& b) {
         // The two texts travel as base64 and reach the slot decoded, as "hi" and "yo", each with
         // its byte length.
         b.writeUChar8(1), b.writeUInt32(1), b.writeUInt32(2), b.writeString("aGk=", 65536), b.writeUInt32(3);
         b.writeString("eW8=", 65536), b.writeUInt32(4);
       },
       {"32 1 2 hi 3 yo 4"}},
      {"1003 stored length", 1003,
       [](qvByteBuffer& b) {
         // The length 600 is written as a number and again with the blob. The slot gets 512, so
         // the body is cut and the length given is the one after the cut.
         b.writeUInt64(1), b.writeUInt32(2), b.writeString("label", 65536), b.writeUInt32(600), WriteBlob(b, 600);
       },
       {"38 1 2 label 512"}},
      {"1004 version 1", 1004, [](qvByteBuffer& b) { b.writeUChar8(1), b.writeUInt32(45); }, {"33"}, 1},
      {"1005", 1005, [](qvByteBuffer& b) { b.writeString("line", 65536); }, {"39 line 4"}},
      {"1006", 1006, [](qvByteBuffer& b) { WriteIdText(b, 1, "a"), b.writeBlob("\x05", 1), b.writeUInt32(8); },
       {"34 1 5 8"}},
      {"1007", 1007, [](qvByteBuffer& b) { WriteIdText(b, 1, "a"), b.writeUInt32(3), WriteBlob(b, 9); },
       {"35 1 a 3 9"}},
  };
}

// A received buffer of these bytes.
qvReference<qvByteBuffer> Received(const uint8_t* bytes, uint32_t length) {
  return qvReference<qvByteBuffer>(new qvByteBuffer(bytes, length, true));
}
// A length below the written size yields a push that ends early, which is how the tests make cut
// payloads.
qvReference<qvByteBuffer> Received(const qvByteBuffer& written, uint32_t length) {
  return Received(written.getData(), length);
}

// The push's type, the payload and the tail its reader leaves unread.
std::vector<uint8_t> Written(uint32_t type, const Writer& payload, const Writer& tail = nullptr) {
  // 64 KiB leaves ample room for the largest row, whose body is 5000 bytes.
  qvByteBuffer b(1u << 16, true);
  // The type goes first, as a tagged UInt32, because dispatchPush reads it from the buffer before
  // it picks a reader.
  b.writeUInt32(type);
  payload(b);
  if (tail) tail(b);
  return std::vector<uint8_t>(b.getData(), b.getData() + b.getDataSize());
}

qvReference<qvByteBuffer> Push(uint32_t type, const Writer& payload, const Writer& tail = nullptr) {
  const std::vector<uint8_t> bytes = Written(type, payload, tail);
  return Received(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

class QvLobbyEventHandlerTest : public q7test::QvMemoryTest {
 protected:
  void TearDown() override {
    // The handler is taken off before the base class's TearDown, so the service no longer points
    // at the recorder, or at a handler local to a test, from here on.
    service.setEventHandler(nullptr);
    q7test::QvMemoryTest::TearDown();
  }
  // Returns the calls made by this push alone, as the list is cleared first. It does not set the
  // handler: without one, the result is empty.
  std::vector<std::string> Deliver(uint32_t type, const Writer& payload) {
    recorder.calls.clear();
    service.dispatchPush(Push(type, payload));
    return recorder.calls;
  }
  Recorder recorder;
  qvLobbyService service;
};

TEST_F(QvLobbyEventHandlerTest, EachPushReachesItsSlots) {
  service.setEventHandler(&recorder);
  for (const PushCase& c : Cases()) {
    recorder.calls.clear();
    // The tail is sent as well, so bytes that a reader leaves behind must not disturb the
    // delivery.
    service.dispatchPush(Push(c.type, c.payload, c.tail));
    EXPECT_EQ(recorder.calls, c.calls) << c.name;
  }
}

TEST_F(QvLobbyEventHandlerTest, APushCutAnywhereDeliversOnlyWhatReadWhole) {
  service.setEventHandler(&recorder);
  for (const PushCase& c : Cases()) {
    const std::vector<uint8_t> whole = Written(c.type, c.payload);
    // Tries each length from nothing up to one byte short of the whole, so cuts fall between
    // fields, inside a number and inside a text.
    for (uint32_t length = 0; length < whole.size(); length++) {
      recorder.calls.clear();
      service.dispatchPush(Received(whole.data(), length));
      // The type takes 5 bytes, a tag and four bytes of value. Below that the type itself cannot
      // be read, so no slot may be called, not even for pushes without a payload.
      if (length < 5) {
        EXPECT_TRUE(recorder.calls.empty()) << c.name << " cut to " << length;
        continue;
      }
      // A push that delivers per element has handed on only elements read before the cut.
      EXPECT_LE(recorder.calls.size(), c.callsBeforeEnd) << c.name << " cut to " << length;
      // What did arrive must be the start of the full list, in the same order and with unaltered
      // arguments. Push 62, for instance, may have called slot 58 but not yet slot 62.
      for (size_t i = 0; i < recorder.calls.size(); i++) EXPECT_EQ(recorder.calls[i], c.calls[i]) << c.name;
    }
  }
}

TEST_F(QvLobbyEventHandlerTest, PushesThatAreDroppedReachNoSlot) {
  service.setEventHandler(&recorder);
  // Each entry differs from a deliverable push in one respect, so a call to a slot points at the
  // check that let it through.
  const std::vector<std::pair<const char*, qvReference<qvByteBuffer>>> dropped = [] {
    std::vector<std::pair<const char*, qvReference<qvByteBuffer>>> list;
    qvByteBuffer notType(64u, true);
    // The value 4 is a type that has a reader, but it is written as a UInt64, so reading it as a
    // UInt32 fails on the tag.
    notType.writeUInt64(4);
    list.push_back({"type not a UInt32", Received(notType, notType.getDataSize())});
    // Sent with a payload that would suit push 4, so it is the type alone that leads nowhere.
    for (uint32_t type : {14u, 22u, 23u, 24u, 25u, 26u, 27u, 28u, 41u, 1008u})
      list.push_back({"no reader", Push(type, [](qvByteBuffer& b) { WriteIdText(b, 1, "a"); })});
    // The fields are complete, and the version alone is different: the table's row for push 36
    // uses 1.
    list.push_back({"36 version 2", Push(36, [](qvByteBuffer& b) {
                      b.writeUChar8(2), b.writeUInt64(4), b.writeUChar8(1), b.writeUInt32(1), b.writeUInt32(2);
                    })});
    list.push_back({"56 version 2", Push(56, [](qvByteBuffer& b) {
                      b.writeUChar8(2), b.writeString("c", 65536), b.writeUInt32(1), b.writeString("x", 65536);
                    })});
    // Here it is the lower version that is refused: push 31 is delivered with version 2.
    list.push_back({"31 version 1", Push(31, [](qvByteBuffer& b) {
                      b.writeUChar8(1), WriteInfo(b, 1), WriteMember(b, 2), WriteMember(b, 3);
                    })});
    list.push_back({"1001 version 0", Push(1001, [](qvByteBuffer& b) {
                      b.writeUChar8(0), b.writeString("aGk=", 65536), b.writeUInt32(5);
                    })});
    // Both types share the layout in which an Int32 of 1 precedes the count; with 2 the action is
    // not handed on although it is well formed.
    for (uint32_t type : {57u, 67u})
      list.push_back({"Int32 2", Push(type, [](qvByteBuffer& b) {
                        b.writeUChar8(1), WriteAccount(b), b.writeString("ctx", 65536), b.writeInt32(2), b.writeUInt32(1);
                        WriteAction(b, "{}");
                      })});
    // The id is written as a UInt32 where a UInt64 is read. The tag does not match, so the push is
    // dropped although the number would fit.
    list.push_back({"4 wrong tag", Push(4, [](qvByteBuffer& b) { b.writeUInt32(5), b.writeString("a", 65536); })});
    return list;
  }();
  for (const auto& [name, push] : dropped) {
    recorder.calls.clear();
    service.dispatchPush(push);
    EXPECT_TRUE(recorder.calls.empty()) << name;
  }
}

TEST_F(QvLobbyEventHandlerTest, TheKeepAliveIntervalIsKeptWhateverTheVersion) {
  service.setEventHandler(&recorder);
  struct Row {
    Writer payload;
    uint32_t interval;
    bool called;
  };
  // The rows run on one service, one after the other. Version 3 still sets the interval to 60 but
  // calls no slot; the last row has no interval, and the value goes to 30 instead of staying at
  // 60, with the slot called all the same.
  const Row rows[] = {
      {[](qvByteBuffer& b) { b.writeUChar8(1), b.writeUInt32(45); }, 45, true},
      {[](qvByteBuffer& b) { b.writeUChar8(3), b.writeUInt32(60); }, 60, false},
      {[](qvByteBuffer& b) { b.writeUChar8(1); }, 30, true},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Deliver(QV_PUSH_KEEP_ALIVE_INTERVAL, r.payload).size(), r.called ? 1u : 0u);
    EXPECT_EQ(service.getKeepAliveInterval(), r.interval);
  }
}

TEST_F(QvLobbyEventHandlerTest, WithoutAHandlerPushesAreLost) {
  // No handler is set here, so the push is dispatched and has nowhere to go. The interval read
  // below is the one a new service starts with.
  EXPECT_TRUE(Deliver(4, [](qvByteBuffer& b) { WriteIdText(b, 5, "a"); }).empty());
  EXPECT_EQ(service.getKeepAliveInterval(), 30u);
}

// The base handler keeps what it receives by value only for the call: nothing stays allocated.
TEST_F(QvLobbyEventHandlerTest, AHandlerThatOverridesNothingReleasesWhatItGets) {
  qvLobbyEventHandler plain;
  service.setEventHandler(&plain);
  // Runs the table through the default slots, among them those that receive a counted reference:
  // 11, 17 and 34.
  for (const PushCase& c : Cases()) service.dispatchPush(Push(c.type, c.payload, c.tail));
}

// Pushes of its types, with what is left unread after the type.
class TypeTaker : public qvCustomPushHandler {
 public:
  void onPush(uint32_t type, qvReference<qvByteBuffer> buffer) override {
    uint64_t id = 0;
    // The type has already been read from the buffer, so the next value is the first of the
    // payload. For a UInt64 of 9 in push 4 this notes "4 9"; if no UInt64 follows, the type stands
    // alone.
    taken.push_back(std::to_string(type) + (buffer->readUInt64(id) ? " " + std::to_string(id) : ""));
  }
  std::vector<std::string> taken;
};

TEST_F(QvLobbyEventHandlerTest, APushTypeWithAHandlerOfItsOwnGoesOnlyThere) {
  service.setEventHandler(&recorder);
  TypeTaker taker;
  // Handlers are set per type. Push 5 has the same payload but no handler of its own, so it still
  // reaches the recorder.
  ASSERT_TRUE(service.setCustomPushHandler(4, &taker));
  ASSERT_TRUE(service.setCustomPushHandler(45, &taker));
  const Writer idText = [](qvByteBuffer& b) { b.writeUInt64(9), b.writeString("text", 64); };
  EXPECT_TRUE(Deliver(4, idText).empty());
  EXPECT_EQ(Deliver(5, idText), std::vector<std::string>{"1 9 text 0"});
  // The disabled-record list is the lobby service's own before any handler.
  Deliver(45, [](qvByteBuffer& b) { b.writeUInt32(0); });
  // Push 45 left nothing here even though the taker is set for it, because the service handles
  // that type itself first.
  EXPECT_EQ(taker.taken, std::vector<std::string>{"4 9"});

  // Removed, the type reaches the event handler again; a teardown forgets the rest.
  ASSERT_TRUE(service.setCustomPushHandler(4, nullptr));
  EXPECT_EQ(Deliver(4, idText), std::vector<std::string>{"1 9 text 1"});
  ASSERT_TRUE(service.setCustomPushHandler(5, &taker));
  // The disconnect drops the handlers set for single types but keeps the event handler: push 5
  // reaches the recorder again without a new setEventHandler.
  service.disconnect();
  EXPECT_EQ(Deliver(5, idText), std::vector<std::string>{"1 9 text 0"});

  // Fills the table to its limit, which works only because the disconnect above emptied it. Type
  // 99 is then one too many, whereas type 100 already has its place and can be set again.
  for (uint32_t type = 100; type < 100 + QV_LOBBY_MAX_CUSTOM_PUSH_HANDLERS; type++)
    ASSERT_TRUE(service.setCustomPushHandler(type, &taker));
  EXPECT_FALSE(service.setCustomPushHandler(99, &taker));
  EXPECT_TRUE(service.setCustomPushHandler(100, &taker));  // already there: replaced
  // Still only the "4 9" from the start: neither push 5 after the disconnect nor setting the
  // handlers reached the taker.
  EXPECT_EQ(taker.taken.size(), 1u);
}

using QvPushEntryListTest = q7test::QvMemoryTest;

TEST_F(QvPushEntryListTest, AListHoldsItsEntriesOnceAndRefusesCountsTheBytesCannotHold) {
  qvByteBuffer b(256u, true);
  b.writeUInt16(2);
  for (uint64_t id : {5u, 6u}) b.writeUInt16(1), b.writeUInt64(id), b.writeUInt16(0);
  qvPushEntryList list;
  ASSERT_TRUE(list.read(*Received(b, b.getDataSize())));
  EXPECT_EQ(list.getEntryCount(), 2u);
  EXPECT_EQ(list.getEntry(1)->id, 6u);
  // An index past the end gives null and not a fault. The Recorder relies on this when it looks at
  // the first entry of a list that may be empty.
  EXPECT_EQ(list.getEntry(2), nullptr);
  // A list that is already filled refuses a second read, and the entries it holds stay as they
  // were.
  EXPECT_FALSE(list.read(*Received(b, b.getDataSize())));
  EXPECT_EQ(list.getEntryCount(), 2u);

  struct Row {
    const char* name;
    uint16_t count;
    uint32_t cut;  // bytes of the two entries left out
  };
  // The first row claims 60000 entries with bytes for two. The second loses 3 bytes, the tag and
  // value of the last UInt16, so its final entry is incomplete.
  for (const Row& r : {Row{"a count above the bytes", 60000, 0}, Row{"the second entry cut", 2, 3}}) {
    qvByteBuffer w(256u, true);
    w.writeUInt16(r.count);
    for (uint64_t id : {5u, 6u}) w.writeUInt16(1), w.writeUInt64(id), w.writeUInt16(0);
    qvPushEntryList refused;
    EXPECT_FALSE(refused.read(*Received(w, w.getDataSize() - r.cut))) << r.name;
    // A refused read leaves the list empty, even in the second row, where the first entry could be
    // read in full.
    EXPECT_EQ(refused.getEntryCount(), 0u) << r.name;
  }
}

using QvLobbyEventHandlerLobbyTest = q7test::QvLoggedInLobbyTest;

TEST_F(QvLobbyEventHandlerLobbyTest, EveryPushTheLobbySendsReachesItsSlots) {
  Recorder recorder;
  service.setEventHandler(&recorder);
  std::vector<std::string> expected;
  for (const PushCase& c : Cases()) {
    // The lobby is told to send the row's bytes, given as hex, including the tail. An answer other
    // than ok stops the test at that row, before any waiting.
    ASSERT_EQ(lobby.Control("{\"cmd\": \"push_bytes\", \"hex\": \"" + q7test::QvHex(Written(c.type, c.payload, c.tail)) + "\"}"),
              "{\"ok\": true}")
        << c.name;
    expected.insert(expected.end(), c.calls.begin(), c.calls.end());
  }
  // The pushes are all requested first and delivered while pumping. Waiting for "at least" the
  // expected number lets the comparison below show a surplus call instead of a time-out.
  EXPECT_TRUE(PumpUntil([&] { return recorder.calls.size() >= expected.size(); }));
  EXPECT_EQ(recorder.calls, expected);
  // The recorder is local to the test, so the service must let go of it before it goes out of
  // scope.
  service.setEventHandler(nullptr);
}

// The lobby's own push table, written by its own typed writer: each case it names delivers what
// the client's readers must make of it.
TEST_F(QvLobbyEventHandlerLobbyTest, ThePushesOfTheLobbysOwnTableReachTheirSlots) {
  // Keyed by the names the lobby gives its cases, with the lines each must produce. A case added
  // on the lobby's side needs an entry here, or the lookup below fails.
  const std::map<std::string, std::vector<std::string>> delivers = {
      {"4 true", {"1 5 a 1"}},
      {"5 name cut to 63", {"1 5 " + kLong.substr(0, 63) + " 0"}},
      {"7", {"6 2 1 t 4 3"}},
      {"9 version 1 ends early", {"4 30 3 0 1", "5 30 3 m 1"}},
      {"10 version 2", {"4 31 3 6 0", "5 31 3 m 0"}},
      {"21 body cut to 4096", {"25 1 a 4096"}},
      {"31", {"7 1 2 3"}},
      {"32", {"8 1 2 3 5 1", "4 1 3 9 0", "5 1 3 member 0"}},
      {"46 count 7 delivers 6", {"41 77/steam ctx 8 6 name5"}},
      {"48", {"42 77/steam ctx 8 2 2"}},
      {"49 items take the push's owner", {"43 77/steam ctx 1 501 77/steam"}},
      {"52", {"47 77/steam 1 900"}},
      {"56 three lines", {"53 0123456789abcde x", "53 0123456789abcde y", "53 0123456789abcde z"}},
      {"57", {"54 77/steam ctx {}", "54 77/steam ctx {\"a\":1}"}},
      {"59", {"57 a b 3 4 1"}},
      {"62", {"58", "62 1"}},
  };
  Recorder recorder;
  service.setEventHandler(&recorder);
  // {"names": ["4 true", ...]}: the cases in the order the lobby sent them.
  const std::string answer = lobby.Control(R"({"cmd": "push_cases"})");
  std::vector<std::string> expected;
  size_t sent = 0;
  // Picks the quoted names out of the array by hand. For ["4 true", "7"] the first quote after the
  // bracket opens a name and the next closes it; moving to the closing quote makes the loop's step
  // find the opening quote of "7". Names must not contain a quote themselves.
  for (size_t at = answer.find('"', answer.find('[')); at != std::string::npos; at = answer.find('"', at + 1)) {
    const size_t end = answer.find('"', at + 1);
    ASSERT_NE(end, std::string::npos) << answer;
    const auto found = delivers.find(answer.substr(at + 1, end - at - 1));
    ASSERT_NE(found, delivers.end()) << answer.substr(at + 1, end - at - 1);
    // Lines are added in the order in which the lobby names its cases, not in the map's sorted
    // order, because the calls are compared in sequence.
    expected.insert(expected.end(), found->second.begin(), found->second.end());
    sent++;
    at = end;
  }
  // Each name sent was found in the map, so as long as no name repeats, equal counts mean that no
  // entry of the map was left out. An answer without names fails here with 0.
  EXPECT_EQ(sent, delivers.size()) << answer;
  EXPECT_TRUE(PumpUntil([&] { return recorder.calls.size() >= expected.size(); }));
  EXPECT_EQ(recorder.calls, expected);
  service.setEventHandler(nullptr);
}

}  // namespace
