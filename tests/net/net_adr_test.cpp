/*
 * Checks address parsing, comparison, socket conversion, the registry of peer handles and the hex
 * text helpers against tables of expected values. Most tests build a NetAdr by hand and look at
 * what a call returns and writes back. The registry is one table shared by the whole process, so
 * its tests run in a fixture that empties it before and after each of them. An address reaches its
 * entry through registryIndex, where 154 stands for this machine and has no entry. Countdowns
 * decide which entry a full registry gives up, and the failure pass at the end is stepped with a
 * deadline and countdown held by the test itself.
 */
#include "net/net_adr.h"
#include "net/net_adr_local.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net_test_peer.h"
#include "support/expect_error.h"

namespace {

// The copy reads four bytes whatever the vector's length, so ip must hold at least four. The port
// is stored as given, without byte swapping.
NetAdr Adr(uint32_t type, uint16_t port, uint32_t registryIndex, std::vector<uint8_t> ip = {0, 0, 0, 0}) {
  NetAdr a{};
  a.type = type;
  std::memcpy(a.ip, ip.data(), 4);
  a.port = port;
  a.registryIndex = registryIndex;
  return a;
}

// Reads the port as it lies in memory, so the result doesn't depend on the host's byte order.
// Offset 8 assumes that port directly follows the four-byte type and the four ip bytes; i is 0 or
// 1.
uint8_t PortByte(const NetAdr& a, int i) {
  return reinterpret_cast<const uint8_t*>(&a)[8 + i];
}

TEST(NetAdrParse, AddressForms) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t type;
    std::vector<uint8_t> ip;
    std::vector<uint8_t> portBytes;  // as they lie in memory: network order
  };
  // Text without a port gets 27016, which is 0x6988 and so lies in memory as 0x69, 0x88. An
  // explicit ":0" is kept as port 0 and not replaced by that default.
  const Case cases[] = {
      {"1.2.3.4", true, NA_IP, {1, 2, 3, 4}, {0x69, 0x88}},        // 27016
      {"1.2.3.4:28960", true, NA_IP, {1, 2, 3, 4}, {0x71, 0x20}},
      {"1.2.3.4:0", true, NA_IP, {1, 2, 3, 4}, {0x00, 0x00}},
      {"127.0.0.1:27017", true, NA_IP, {127, 0, 0, 1}, {0x69, 0x89}},
      {"10.1", true, NA_IP, {10, 0, 0, 1}, {0x69, 0x88}},         // inet_addr's short form
      {"LOCALHOST:5", true, NA_IP, {127, 0, 0, 1}, {0x00, 0x05}}, // not the loopback word
      {"255.255.255.255", false, NA_BAD, {}, {}},
      {"255.255.255.255:1000", false, NA_BAD, {}, {}},
      {"1.2.3.256", false, NA_BAD, {}, {}},
      {"1.2.3.4.5", false, NA_BAD, {}, {}},
      {"1x", false, NA_BAD, {}, {}},
      {"", false, NA_BAD, {}, {}},
      {":27016", false, NA_BAD, {}, {}},
      {"nosuchhost.invalid", false, NA_BAD, {}, {}},
  };
  for (const Case& c : cases) {
    // Starting from NA_BOT shows that a refused text sets the type to NA_BAD rather than leaving
    // the old one.
    NetAdr a = Adr(NA_BOT, 0, 0);
    EXPECT_EQ(NET_StringToAdr(c.text, &a), c.ok) << c.text;
    EXPECT_EQ(a.type, c.type) << c.text;
    // Refused rows have empty ip and portBytes vectors, so indexing them below would read out of
    // range.
    if (!c.ok) continue;
    EXPECT_EQ(std::vector<uint8_t>(a.ip, a.ip + 4), c.ip) << c.text;
    EXPECT_EQ(PortByte(a, 0), c.portBytes[0]) << c.text;
    EXPECT_EQ(PortByte(a, 1), c.portBytes[1]) << c.text;
  }
}

// Only the type tells that this is the loopback. The old port 99 and index 7 must be overwritten,
// while the ip bytes do not become 127.0.0.1. "LOCALHOST:5" in the table above takes the other
// path and ends as an ordinary NA_IP address.
TEST(NetAdrParse, LocalhostIsTheLoopbackOfThisMachine) {
  NetAdr a = Adr(NA_IP, 99, 7, {9, 9, 9, 9});
  ASSERT_TRUE(NET_StringToAdr("localhost", &a));
  EXPECT_EQ(a.type, static_cast<uint32_t>(NA_LOOPBACK));
  EXPECT_EQ(a.registryIndex, NET_LOCAL_REGISTRY_INDEX);
  EXPECT_EQ(a.port, 0);
  EXPECT_TRUE(NET_IsLocalhostIP(a.ip) == false);
}

TEST(NetAdrParse, OverlongTextIsCutNotOverrun) {
  std::string text = "1.2.3.4" + std::string(3000, ' ');
  NetAdr a{};
  EXPECT_TRUE(NET_StringToAdr(text.c_str(), &a));  // trailing blanks end a dotted address
  std::string junk(3000, 'z');
  // A leading digit doesn't rescue the text: cut or not, "1zzz..." is no dotted address.
  EXPECT_FALSE(NET_StringToAdr(("1" + junk).c_str(), &a));
}

TEST(NetAdrParse, IpAndSockaddrForms) {
  NetAdr a{};
  ASSERT_TRUE(NET_StringToIP("8.8.4.4", &a));
  EXPECT_EQ(a.type, static_cast<uint32_t>(NA_IP));
  EXPECT_EQ(a.port, 0);
  // The first octet ends up highest: 8, 8, 4, 4 gives 0x08080404.
  EXPECT_EQ(NET_IPToHostOrder(a), 0x08080404u);
  NetSockaddr s;
  ASSERT_TRUE(NET_StringToSockaddr("8.8.4.4", &s));
  EXPECT_EQ(s.family, NET_AF_INET);
  EXPECT_EQ(s.port, 0);
  EXPECT_EQ(std::vector<uint8_t>(s.addr, s.addr + 4), (std::vector<uint8_t>{8, 8, 4, 4}));
  EXPECT_FALSE(NET_StringToSockaddr("nosuchhost.invalid", &s));
}

// What counts depends on the type. Loopbacks and bots match by type alone, and the source
// comparison adds the port, which tells clients apart. IP addresses match by registry index in
// both comparisons, so their ip bytes and ports are ignored. For broadcast, the plain comparison
// looks at the index and the source one at the ip bytes, so neither result implies the other.
TEST(NetAdrCompare, ByTypeRegistryIndexAndSource) {
  struct Case {
    const char* name;
    NetAdr a, b;
    bool adr, adrAndSource;
  };
  const Case cases[] = {
      {"loopbacks of two clients", Adr(NA_LOOPBACK, 0, 154), Adr(NA_LOOPBACK, 1, 154), true, false},
      {"same loopback client", Adr(NA_LOOPBACK, 1, 154), Adr(NA_LOOPBACK, 1, 154), true, true},
      {"bots of two sources", Adr(NA_BOT, 2, 154), Adr(NA_BOT, 3, 154), true, false},
      {"IP same index, other bytes", Adr(NA_IP, 1, 5, {1, 1, 1, 1}), Adr(NA_IP, 2, 5, {2, 2, 2, 2}), true, true},
      {"IP other index, same bytes", Adr(NA_IP, 1, 5, {1, 1, 1, 1}), Adr(NA_IP, 1, 6, {1, 1, 1, 1}), false, false},
      {"broadcast other index", Adr(NA_BROADCAST, 1, 5), Adr(NA_BROADCAST, 1, 6), false, true},
      {"broadcast other host", Adr(NA_BROADCAST, 1, 5, {10, 0, 0, 1}), Adr(NA_BROADCAST, 1, 5, {10, 0, 0, 2}),
       true, false},
      {"bad addresses", Adr(NA_BAD, 1, 5), Adr(NA_BAD, 2, 6), true, true},
      {"types differ", Adr(NA_LOOPBACK, 0, 154), Adr(NA_BOT, 0, 154), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NET_CompareAdr(c.a, c.b), c.adr) << c.name;
    EXPECT_EQ(NET_CompareAdrAndSource(c.a, c.b), c.adrAndSource) << c.name;
  }
}

TEST(NetAdrValues, LocalTestsAndTypeSetting) {
  EXPECT_TRUE(NET_IsLocalAddress(Adr(NA_BOT, 0, 0)));
  EXPECT_TRUE(NET_IsLocalAddress(Adr(NA_LOOPBACK, 0, 0)));
  // This test goes by type, so an IP address that carries this machine's index 154 is still not
  // local here. NET_IsLocalMachineAdr below goes by the index and accepts it.
  EXPECT_FALSE(NET_IsLocalAddress(Adr(NA_IP, 0, 154)));
  EXPECT_FALSE(NET_IsLocalAddress(Adr(NA_BROADCAST, 0, 0)));
  EXPECT_TRUE(NET_IsLocalMachineAdr(Adr(NA_IP, 0, 154)));
  EXPECT_FALSE(NET_IsLocalMachineAdr(Adr(NA_IP, 0, 153)));
  EXPECT_EQ(NET_GetLocalRegistryIndex(), 154u);
  EXPECT_TRUE(NET_IsLocalRegistryIndex(154));

  NetAdr a = Adr(NA_BAD, 0, 12);
  // Switching to NA_IP keeps the index 12, while the bot and loopback types replace it with 154.
  NET_SetAddressType(&a, NA_IP);
  EXPECT_EQ(a.registryIndex, 12u);
  NET_SetAddressType(&a, NA_BOT);
  EXPECT_EQ(a.registryIndex, 154u);
  // Moved off 154 again, so that the next check sees the loopback type write the index itself.
  a.registryIndex = 3;
  NET_SetAddressType(&a, NA_LOOPBACK);
  EXPECT_EQ(a.registryIndex, 154u);

  uint8_t ip[4] = {};
  NET_SetLocalhostIP(ip);
  EXPECT_TRUE(NET_IsLocalhostIP(ip));
  uint8_t copy[4];
  NET_CopyIPv4(ip, copy);
  EXPECT_TRUE(NET_CompareIPv4(ip, copy));
  // Only the last octet changes, which shows that the comparison reaches the fourth byte.
  copy[3] = 2;
  EXPECT_FALSE(NET_CompareIPv4(ip, copy));
}

TEST(NetAdrValues, SockaddrConversions) {
  NetSockaddr s;
  NET_NetadrToSockaddr(Adr(NA_BROADCAST, 0x3412, 0), &s);
  EXPECT_EQ(s.family, 2);
  EXPECT_EQ(s.port, 0x3412);
  EXPECT_EQ(std::vector<uint8_t>(s.addr, s.addr + 4), (std::vector<uint8_t>{255, 255, 255, 255}));
  NET_NetadrToSockaddr(Adr(NA_IP, 0x3412, 0, {1, 2, 3, 4}), &s);
  EXPECT_EQ(std::vector<uint8_t>(s.addr, s.addr + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
  NET_NetadrToSockaddr(Adr(NA_LOOPBACK, 7, 154, {1, 2, 3, 4}), &s);
  NetSockaddr zero{};
  EXPECT_EQ(std::memcmp(&s, &zero, sizeof(s)), 0);

  NetSockaddr from{2, 0x2211, {5, 6, 7, 8}, {}};
  // The index 42 must survive the conversion: a socket address says nothing about the registry, so
  // that field is left to the caller.
  NetAdr a = Adr(NA_BAD, 0, 42);
  NET_SockaddrToNetadr(from, &a);
  EXPECT_EQ(a.type, static_cast<uint32_t>(NA_IP));
  EXPECT_EQ(a.port, 0x2211);
  EXPECT_EQ(a.registryIndex, 42u);
  NetAdr b = Adr(NA_BAD, 0, 42);
  // Family 23 is not the 2 used for IPv4 above, so the address does not become NA_IP.
  from.family = 23;
  NET_SockaddrToNetadr(from, &b);
  EXPECT_EQ(b.type, static_cast<uint32_t>(NA_BAD));
}

// Handles for the registry, told apart by their security id.
qvAddrHandleRef Handle(uint64_t securityId) {
  // The last octet is the low byte of the id: 1000 gives 10.0.0.232. Ids that are 256 apart share
  // an address and differ only by the id.
  const uint8_t ip[4] = {10, 0, 0, static_cast<uint8_t>(securityId)};
  return nettest::HandleAt(ip, securityId);
}

class NetRegistry : public ::testing::Test {
 protected:
  // Handles come from the middleware's allocator, as after engine start-up.
  void SetUp() override {
    zqMemory_InstallHooks();
    // Entries left by an earlier test would shift the indices that the tests expect to start at 0.
    NET_ReleaseAllRegistryEntries();
  }
  void TearDown() override { NET_ReleaseAllRegistryEntries(); }

  // Fills an empty registry to its last entry. Free entries are taken in ascending order, so
  // handle 1000 + i lands at index i, and tests can rely on that, as with Handle(1007) at index 7.
  std::vector<qvAddrHandleRef> Fill() {
    std::vector<qvAddrHandleRef> handles;
    for (int i = 0; i < NET_ADR_REGISTRY_SIZE; i++) {
      handles.push_back(Handle(1000 + i));
      uint32_t index = 0;
      bool isNew = false;
      EXPECT_TRUE(NET_RegistryFindOrAdd(handles.back(), &index, &isNew));
      EXPECT_EQ(index, static_cast<uint32_t>(i));
      EXPECT_TRUE(isNew);
    }
    return handles;
  }
};

TEST_F(NetRegistry, FindsAnExistingHandleAndRaisesItsCountdown) {
  std::vector<qvAddrHandleRef> handles = Fill();
  EXPECT_EQ(NET_GetRegistryCountdown(0), NET_COUNTDOWN_REGISTERED);
  // Each tick lowers the countdown by one, so a hundred ticks leave NET_COUNTDOWN_REGISTERED -
  // 100.
  for (int i = 0; i < 100; i++) NET_TickRegistryCountdowns();
  EXPECT_EQ(NET_GetRegistryCountdown(7), NET_COUNTDOWN_REGISTERED - 100);
  uint32_t index = 0;
  bool isNew = true;
  // Asks with a newly built reference instead of the stored one. isNew starts as true, so the call
  // has to write false to pass.
  ASSERT_TRUE(NET_RegistryFindOrAdd(Handle(1007), &index, &isNew));
  EXPECT_EQ(index, 7u);
  EXPECT_FALSE(isNew);
  EXPECT_EQ(NET_GetRegistryCountdown(7), NET_COUNTDOWN_REGISTERED);
  NET_RenewAdrCountdown(Adr(NA_IP, 0, 7));
  ASSERT_TRUE(NET_RegistryFindOrAdd(Handle(1007), &index, &isNew));
  EXPECT_EQ(NET_GetRegistryCountdown(7), NET_COUNTDOWN_RENEWED);  // raised, never lowered
}

TEST_F(NetRegistry, FullRegistryEvictsTheLowestCountdownFirstOfEquals) {
  std::vector<qvAddrHandleRef> handles = Fill();
  NET_TickRegistryCountdowns();
  NET_RenewAdrCountdown(Adr(NA_IP, 0, 5));
  // Entries 20 and 10 both drop to zero, with the higher index cleared first. Entry 10 is still
  // evicted first, so equal countdowns are settled by index and not by the time of clearing.
  NET_ClearAdrCountdown(Adr(NA_IP, 0, 20));
  NET_ClearAdrCountdown(Adr(NA_IP, 0, 10));
  qvAddrHandleRef fresh = Handle(5000);
  uint32_t index = 0;
  bool isNew = false;
  ASSERT_TRUE(NET_RegistryFindOrAdd(fresh, &index, &isNew));
  EXPECT_EQ(index, 10u);
  EXPECT_TRUE(isNew);
  EXPECT_TRUE(NET_GetRegistryHandle(10) == fresh);
  // Entry 10 now has a full countdown from its new handle, which leaves 20 as the only one at
  // zero.
  ASSERT_TRUE(NET_RegistryFindOrAdd(Handle(6000), &index, &isNew));
  EXPECT_EQ(index, 20u);
  EXPECT_EQ(NET_GetRegistryCountdown(20), NET_COUNTDOWN_REGISTERED);
}

TEST_F(NetRegistry, CountdownsStopAtZeroAndIgnoreIndicesWithoutEntry) {
  uint32_t index = 0;
  bool isNew = false;
  ASSERT_TRUE(NET_RegistryFindOrAdd(Handle(1), &index, &isNew));
  NET_ClearAdrCountdown(Adr(NA_IP, 0, index));
  // The entry is already at zero, and another tick must leave it there: an unsigned countdown that
  // went below zero would wrap to a huge value and never be chosen for eviction.
  NET_TickRegistryCountdowns();
  EXPECT_EQ(NET_GetRegistryCountdown(index), 0u);
  // These calls return nothing to check. They stand for the rule that an index without an entry is
  // ignored instead of being used to reach into the table.
  NET_RenewAdrCountdown(Adr(NA_IP, 0, 154));
  NET_RenewAdrCountdown(Adr(NA_IP, 0, NET_UNRESOLVED_REGISTRY_INDEX));
  NET_ClearAdrCountdown(Adr(NA_IP, 0, 154));
  EXPECT_FALSE(NET_RegistryFindOrAdd(qvAddrHandleRef(), &index, &isNew));
}

TEST_F(NetRegistry, ReleasesByHandleAddressAndSession) {
  uint32_t a = 0, b = 0, c = 0;
  bool isNew = false;
  NET_RegistryFindOrAdd(Handle(7), &a, &isNew);
  const uint8_t elsewhere[4] = {10, 1, 0, 7};
  NET_RegistryFindOrAdd(nettest::HandleAt(elsewhere, 7), &b, &isNew);
  NET_RegistryFindOrAdd(Handle(8), &c, &isNew);
  EXPECT_EQ((std::vector<uint32_t>{a, b, c}), (std::vector<uint32_t>{0, 1, 2}));

  // One call frees both entries with id 7 and leaves the entry of id 8 in place.
  NET_ReleaseSessionAddresses(7);
  EXPECT_TRUE(NET_GetRegistryHandle(0).isNull());
  EXPECT_TRUE(NET_GetRegistryHandle(1).isNull());
  EXPECT_FALSE(NET_GetRegistryHandle(2).isNull());

  NET_ReleaseRegistryHandle(Handle(8));
  EXPECT_TRUE(NET_GetRegistryHandle(2).isNull());

  NET_RegistryFindOrAdd(Handle(9), &a, &isNew);
  NET_ReleaseAdr(Adr(NA_IP, 0, a));
  EXPECT_TRUE(NET_GetRegistryHandle(a).isNull());
  // This machine's index and the unresolved one have no entry to free, so both calls must be
  // harmless to the table.
  NET_ReleaseAdr(Adr(NA_IP, 0, 154));
  NET_ReleaseRegistryEntry(NET_UNRESOLVED_REGISTRY_INDEX);
}

TEST_F(NetRegistry, HandlesOfIndicesWithoutEntry) {
  EXPECT_TRUE(NET_GetRegistryHandle(154).isNull());
  EXPECT_TRUE(NET_GetRegistryHandle(NET_UNRESOLVED_REGISTRY_INDEX).isNull());
  EXPECT_TRUE(NET_GetRegistryHandle(0).isNull());
  EXPECT_TRUE(NET_GetAdrHandle(nullptr).isNull());
}

TEST_F(NetRegistry, StatesOfThisMachineAndUnknownAddresses) {
  EXPECT_EQ(NET_GetAdrState(Adr(NA_IP, 0, NET_UNRESOLVED_REGISTRY_INDEX)), 2);
  EXPECT_EQ(NET_GetAdrState(Adr(NA_IP, 0, 154)), 1);
  EXPECT_EQ(NET_GetAdrState(Adr(NA_IP, 0, 3)), 2);  // free entry
  // The two functions number their results in opposite ways: this machine is state 1 but
  // connection status 2, and an unresolved index is state 2 but status 1.
  EXPECT_EQ(NET_GetAdrConnectionStatus(Adr(NA_IP, 0, 154)), 2);
  EXPECT_EQ(NET_GetAdrConnectionStatus(Adr(NA_IP, 0, NET_UNRESOLVED_REGISTRY_INDEX)), 1);
}

TEST_F(NetRegistry, ResolveFillsTheAddressOfThisMachine) {
  struct Case {
    const char* name;
    NetAdr a;
    bool ok;
    std::vector<uint8_t> ip;
  };
  const Case cases[] = {
      {"this machine", Adr(NA_IP, 5, 154, {9, 9, 9, 9}), true, {127, 0, 0, 1}},
      {"free entry", Adr(NA_IP, 5, 3, {9, 9, 9, 9}), true, {0, 0, 0, 0}},
      {"index above this machine", Adr(NA_IP, 5, 155, {9, 9, 9, 9}), false, {0, 0, 0, 0}},
      {"not an IP address", Adr(NA_LOOPBACK, 5, 154, {9, 9, 9, 9}), false, {0, 0, 0, 0}},
  };
  for (Case c : cases) {
    EXPECT_EQ(NET_ResolveAdr(&c.a), c.ok) << c.name;
    EXPECT_EQ(std::vector<uint8_t>(c.a.ip, c.a.ip + 4), c.ip) << c.name;
  }
  NetAdr a{};
  EXPECT_TRUE(NET_AdrFromRegistryIndex(154, 0x1234, &a));
  EXPECT_EQ(a.type, static_cast<uint32_t>(NA_IP));
  EXPECT_EQ(a.port, 0x1234);
  EXPECT_TRUE(NET_IsLocalhostIP(a.ip));
}

TEST_F(NetRegistry, EntryTexts) {
  char text[64];
  EXPECT_TRUE(NET_RegistryEntryToString(154, text, sizeof(text)));
  EXPECT_STREQ(text, "loopback");
  EXPECT_FALSE(NET_RegistryEntryToString(0, text, sizeof(text)));
  EXPECT_STREQ(text, "unregistered address");
  EXPECT_FALSE(NET_RegistryEntryToString(NET_UNRESOLVED_REGISTRY_INDEX, text, sizeof(text)));
  // Five bytes hold four characters and the terminator. The cut text still counts as success,
  // since the result tells whether the index could be named, not whether the text fitted.
  char tiny[5];
  EXPECT_TRUE(NET_RegistryEntryToString(154, tiny, sizeof(tiny)));
  EXPECT_STREQ(tiny, "loop");
}

TEST_F(NetRegistry, WithoutAPeerNetworkHostRecordsDoNotRegister) {
  uint8_t record[NET_HOST_INFO_SIZE] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint32_t index = 0;
  uint16_t port = 0;
  // Both outputs are written even though the call fails: index and port start at 0 and end as the
  // unresolved index and the default port.
  EXPECT_FALSE(NET_AdrFromHostInfo(record, &index, &port));
  EXPECT_EQ(index, NET_UNRESOLVED_REGISTRY_INDEX);
  EXPECT_EQ(port, NET_DEFAULT_PORT);
  const uint8_t* own = NET_GetOwnAddressInfo();
  for (int i = 0; i < NET_SERIALIZED_ADR_SIZE; i++) EXPECT_EQ(own[i], 0) << i;
  // The plain getter returns the zero bytes, while the checked one raises a drop error in the same
  // situation, so callers of the latter must expect not to return.
  Q7_EXPECT_COM_ERROR(NET_GetOwnAddressInfoChecked(), ERR_DROP, "Unable to get our online address information\n");
  uint8_t out[NET_SERIALIZED_ADR_SIZE];
  EXPECT_FALSE(NET_SerializeAdr(Adr(NA_IP, 0, 154), out, 36, nullptr));
}

TEST(NetAdrText, FormatStringReportsTruncation) {
  char buf[8];
  EXPECT_EQ(NET_FormatString(buf, sizeof(buf), "%d-%s", 12, "ab"), 5);
  EXPECT_STREQ(buf, "12-ab");
  // Eight characters need nine bytes with the terminator. The result is -1 instead of a length,
  // and the last byte of the buffer is still zero.
  EXPECT_EQ(NET_FormatString(buf, sizeof(buf), "%s", "12345678"), -1);
  EXPECT_EQ(buf[7], 0);
}

TEST(NetAdrText, HexFormsOfIds) {
  // Sized for the longest text below: ten words of eight digits each and a terminator make 81.
  char out[81];
  Com_XuidToHexString(1, out);
  EXPECT_STREQ(out, "0000000000000001");
  // Only the order of the two 32-bit halves changes, not the digits within them: the value 1 gives
  // 00000001 and then 00000000.
  Com_Int64ToHexStringLowFirst(1, out);
  EXPECT_STREQ(out, "0000000100000000");
  Com_Int64ToHexString(0x0123456789ABCDEFull, out, 17);
  EXPECT_STREQ(out, "0123456789abcdef");
  // The size includes the terminator, so 5 leaves room for the four highest digits.
  Com_Int64ToHexString(0x0123456789ABCDEFull, out, 5);
  EXPECT_STREQ(out, "0123");

  struct Parse {
    const char* text;
    uint64_t highFirst;
    uint64_t lowFirst;
  };
  // The text is read in groups of up to eight digits, one for each 32-bit half. The single group
  // "ff" is thus the high half in one order, 0xFF00000000, and the low half in the other, 0xFF.
  // Text without hex digits gives 0.
  const Parse parses[] = {
      {"0123456789ABCDEF", 0x0123456789ABCDEFull, 0x89ABCDEF01234567ull},
      {"", 0, 0},
      {"ff", 0xFF00000000ull, 0xFF},  // one short group is the first group
      {"zz", 0, 0},
  };
  for (const Parse& p : parses) {
    // Starts at 1 so that the rows expecting 0 show that the value is really written.
    uint64_t v = 1;
    Com_HexStringToInt64(p.text, &v);
    EXPECT_EQ(v, p.highFirst) << p.text;
    Com_HexStringToXuid(p.text, &v);
    EXPECT_EQ(v, p.highFirst) << p.text;
    EXPECT_EQ(Com_HexStringToInt64LowFirst(p.text), p.lowFirst) << p.text;
  }

  const uint32_t words4[4] = {1, 2, 3, 0xDEADBEEF};
  Com_Hex128ToString(words4, out);
  EXPECT_STREQ(out, "000000010000000200000003deadbeef");
  uint32_t back4[4];
  Com_StringToHex128(out, back4);
  EXPECT_EQ(std::memcmp(back4, words4, sizeof(words4)), 0);

  const uint32_t words10[10] = {0, 1, 0xFFFFFFFF, 0x10, 5, 6, 7, 8, 9, 0xA0B0C0D0};
  Com_BlobToHexString(words10, out);
  EXPECT_EQ(std::strlen(out), 80u);
  EXPECT_EQ(std::string(out, 24), "0000000000000001ffffffff");
  uint32_t back10[10];
  Com_HexStringToBlob(out, back10);
  EXPECT_EQ(std::memcmp(back10, words10, sizeof(words10)), 0);
}

}  // namespace

namespace {

// The failure pass over one entry, pass by pass: the entry goes on the first pass at least
// the time-out after its failure was first seen, unless it recovered in between.
TEST(NetRegistryFailurePass, ReleasesAtTheTimeOutAfterTheFirstFailure) {
  // One step of the pass: the state and clock that go in, then the result and the deadline
  // expected afterwards. A deadline of 0 means that no failure is pending.
  struct Pass {
    int state;
    uint32_t now;
    bool released;
    uint32_t deadline;
  };
  struct Case {
    const char* name;
    std::vector<Pass> passes;
  };
  // The time-out is 5000. A failure first seen at 2000 sets the deadline 7000, which later
  // failures don't move; 6999 is too early and 7000 releases. A recovery resets it to 0, so
  // failing again at 5200 gives 10200. In the last case the sum wraps to 904, and the clock value
  // 0xFFFFFFFF, though larger as a number, is still before it, so a plain comparison of the two
  // would release too soon.
  const Case cases[] = {
      {"fails and stays failed",
       {{QV_CONN_CONNECTED, 1000, false, 0},
        {QV_CONN_FAILED, 2000, false, 7000},
        {QV_CONN_FAILED, 6999, false, 7000},
        {QV_CONN_FAILED, 7000, true, 7000}}},
      {"recovers before the deadline",
       {{QV_CONN_FAILED, 100, false, 5100}, {QV_CONN_CONNECTING, 5000, false, 0}, {QV_CONN_FAILED, 5200, false, 10200}}},
      {"deadline across the clock's wrap",
       {{QV_CONN_FAILED, 0xFFFFF000u, false, 0xFFFFF000u + 5000u},
        {QV_CONN_FAILED, 0xFFFFFFFFu, false, 0xFFFFF000u + 5000u},
        {QV_CONN_FAILED, 0xFFFFF000u + 5000u, true, 0xFFFFF000u + 5000u}}},
  };
  for (const Case& c : cases) {
    // Both values are carried from pass to pass within a case, as the step keeps no state between
    // calls that the rows depend on.
    uint32_t deadline = 0;
    uint32_t countdown = 6600;
    for (const Pass& p : c.passes) {
      EXPECT_EQ(NET_FailurePassStep(p.state, p.now, NET_FAILED_TIMEOUT_DEFAULT, &deadline, &countdown), p.released)
          << c.name << " at " << p.now;
      EXPECT_EQ(deadline, p.deadline) << c.name << " at " << p.now;
      if (p.state == QV_CONN_FAILED) {
        // A failed entry loses its countdown at once, long before its deadline, which makes it a
        // first choice when a full registry must evict.
        EXPECT_EQ(countdown, 0u) << c.name;
      }
    }
  }
}

}  // namespace
