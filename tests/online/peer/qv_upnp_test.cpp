// UPnP port mapping: the readers of search replies, descriptions and SOAP answers as tables, the
// refused starts, and whole runs against the test gateway (tools/testpeers/upnp_gateway.py) on
// loopback, checked by what the gateway received.

#include "online/peer/qv_upnp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "online/services/foundation/qv_clock.h"
#include "online/services/foundation/qv_json.h"
#include "support/test_service.h"

namespace {

std::string Str(const qvSocketAddress& address) {
  char text[32];
  address.toString(text, sizeof(text));
  return text;
}

// --- search replies ---

struct SearchCase {
  const char* name;
  const char* reply;
  bool ok;
  // Compared only when ok is true, as is path; refused rows leave both empty.
  const char* gateway;
  const char* path;
};

// A slash and 62 letters make 63 characters, the longest path accepted; kPath64 is one over. These
// strings live at namespace scope because the table rows keep bare c_str() pointers into them.
const std::string kPath63 = "/" + std::string(62, 'p');
const std::string kPath64 = "/" + std::string(63, 'p');
const std::string kReply63 = "LOCATION: http://10.1.1.1:80" + kPath63 + "\r\n";
const std::string kReply64 = "LOCATION: http://10.1.1.1:80" + kPath64 + "\r\n";

TEST(QvUPnPSearchReply, ReadsTheFirstURLsHostAndPathUpToTheCarriageReturn) {
  const SearchCase cases[] = {
      {"location then an OPT url",
       "HTTP/1.1 200 OK\r\nST: urn:x\r\nLOCATION: http://192.168.1.1:5000/rootDesc.xml\r\nOPT: "
       "\"http://schemas.upnp.org/upnp/1/0/\"\r\n\r\n",
       true, "192.168.1.1:5000", "/rootDesc.xml"},
      {"no port", "LOCATION: http://10.0.0.1/desc.xml\r\n", true, "10.0.0.1:0", "/desc.xml"},
      {"21-character host", "LOCATION: http://192.168.100.100:50000/d\r\n", true, "192.168.100.100:50000", "/d"},
      {"22-character host", "LOCATION: http://192.168.100.100:500000/d\r\n", false, "", ""},
      {"63-character path", kReply63.c_str(), true, "10.1.1.1:80", kPath63.c_str()},
      {"64-character path", kReply64.c_str(), false, "", ""},
      {"no http://", "HTTP/1.1 200 OK\r\nLOCATION: 10.0.0.1/desc.xml\r\n", false, "", ""},
      {"no carriage return", "LOCATION: http://10.0.0.1:80/desc.xml", false, "", ""},
      {"slash only past the line", "LOCATION: http://10.0.0.1:80\r\n/desc.xml\r\n", false, "", ""},
      {"host name", "LOCATION: http://router.lan:80/desc.xml\r\n", false, "", ""},
      {"empty host", "LOCATION: http:///desc.xml\r\n", false, "", ""},
  };
  for (const SearchCase& c : cases) {
    qvSocketAddress gateway;
    // Prefilled so that a reader which reports success without writing the path fails the
    // comparison.
    char path[QV_UPNP_PATH_SIZE] = "untouched";
    EXPECT_EQ(qvUPnP::parseSearchReply(c.reply, gateway, path), c.ok) << c.name;
    if (!c.ok) continue;
    EXPECT_EQ(Str(gateway), c.gateway) << c.name;
    EXPECT_STREQ(path, c.path) << c.name;
  }
}

// --- descriptions ---

std::string Description(const std::string& base, const std::string& service, const std::string& control) {
  // Builds a device description with two services, the first a decoy: a parser that took the first
  // control URL would return /ctl/L3F. The opening status line and blank line are exactly 19
  // characters, which the "no 200 OK" row strips with substr(19), so the two must change together.
  return "HTTP/1.1 200 OK\r\n\r\n<root>" + base +
         "<service><serviceType>urn:schemas-upnp-org:service:Layer3Forwarding:1</serviceType>"
         "<controlURL>/ctl/L3F</controlURL></service>"
         "<service><serviceType>urn:schemas-upnp-org:service:" +
         service + "</serviceType><controlURL>" + control + "</controlURL></service></root>";
}

// The reply is owned by the row because it is built at run time; the last three fields are
// compared only when ok is true.
struct DescriptionCase {
  const char* name;
  std::string reply;
  bool ok;
  const char* gateway;
  const char* controlURL;
  bool serviceIsIP;
};

TEST(QvUPnPDescription, TakesTheServiceTypeAndItsControlURLJoinedToTheURLBase) {
  const std::string long127 = "/" + std::string(126, 'c');
  const std::string long128 = "/" + std::string(127, 'c');
  const std::string baseIP = "<URLBase>http://10.0.0.2:8080/base/</URLBase>";
  // The joined limit is 127 characters. "/base/" is 6 and one of the two slashes is dropped, so
  // 121 letters give 6 + 121 = 127 and still fit, while 122 give 128; then the control path is
  // used alone, still at the base's host.
  const std::string join121 = "/" + std::string(121, 'c');
  const std::string join122 = "/" + std::string(122, 'c');
  const std::string joined127 = "/base/" + join121.substr(1);
  const DescriptionCase cases[] = {
      {"IP service after another", Description("", "WANIPConnection:1", "/ctl/IPConn"), true, "192.168.1.1:5000",
       "/ctl/IPConn", true},
      {"PPP only", Description("", "WANPPPConnection:1", "/ctl/PPPConn"), true, "192.168.1.1:5000", "/ctl/PPPConn",
       false},
      // The IP type named anywhere is taken, and no control URL follows it here.
      {"IP named after the PPP service", Description("", "WANPPPConnection:1", "/ppp") + "<!-- WANIPConnection:1 -->",
       false, "", "", true},
      {"URLBase and slash join with one slash", Description(baseIP, "WANIPConnection:1", "/ctl/IPConn"), true,
       "10.0.0.2:8080", "/base/ctl/IPConn", true},
      {"URLBase without slash joins plainly",
       Description("<URLBase>http://10.0.0.2:8080/base</URLBase>", "WANIPConnection:1", "ctl"), true,
       "10.0.0.2:8080", "/basectl", true},
      {"URLBase without a path", Description("<URLBase>http://10.0.0.2:8080</URLBase>", "WANIPConnection:1", "/c"),
       true, "10.0.0.2:8080", "/c", true},
      {"URLBase not http", Description("<URLBase>ftp://10.0.0.2/</URLBase>", "WANIPConnection:1", "/c"), false, "",
       "", true},
      {"URLBase host over 21", Description("<URLBase>http://192.168.100.100:500000/</URLBase>", "WANIPConnection:1",
                                           "/c"),
       false, "", "", true},
      {"empty URLBase", Description("<URLBase></URLBase>", "WANIPConnection:1", "/c"), false, "", "", true},
      {"absolute control URL", Description("", "WANIPConnection:1", "http://10.0.0.3:49000/upnp/control"), true,
       "10.0.0.3:49000", "/upnp/control", true},
      {"absolute control URL host over 21",
       Description("", "WANIPConnection:1", "http://192.168.100.100:500000/upnp"), false, "", "", true},
      {"no 200 OK", "HTTP/1.1 404 Not Found\r\n\r\n" + Description("", "WANIPConnection:1", "/c").substr(19), false,
       "", "", true},
      {"no connection service", Description("", "WANEthernetLinkConfig:1", "/c"), false, "", "", true},
      {"no control URL after the service",
       "HTTP/1.1 200 OK\r\n<controlURL>/early</controlURL><serviceType>urn:schemas-upnp-org:service:WANIPConnection:1"
       "</serviceType></root>",
       false, "", "", true},
      {"control path of 127 alone", Description("", "WANIPConnection:1", long127), true, "192.168.1.1:5000",
       long127.c_str(), true},
      {"control path of 128 alone", Description("", "WANIPConnection:1", long128), false, "", "", true},
      {"base and control of 127 join", Description(baseIP, "WANIPConnection:1", join121), true, "10.0.0.2:8080",
       joined127.c_str(), true},
      {"base and control over 127 keep the control path", Description(baseIP, "WANIPConnection:1", join122), true,
       "10.0.0.2:8080", join122.c_str(), true},
  };
  for (const DescriptionCase& c : cases) {
    qvUPnPPortMapper mapper;
    mapper.begin(qvSocketAddress("192.168.1.1:5000"), "/rootDesc.xml", nullptr, 0, qvUPnPConfig(), 3074);
    EXPECT_EQ(qvUPnP::parseDescription(c.reply.c_str(), mapper), c.ok) << c.name;
    if (!c.ok) continue;
    EXPECT_EQ(Str(mapper.getGateway()), c.gateway) << c.name;
    EXPECT_STREQ(mapper.getControlURL(), c.controlURL) << c.name;
    EXPECT_EQ(mapper.isServiceIP(), c.serviceIsIP) << c.name;
  }
}

// --- SOAP answers ---

TEST(QvUPnPSoapAnswer, ExternalAddressAndErrorCodes) {
  // ok tells whether the reply was a success, valid whether an address was found in it: a 200
  // reply with a missing, empty, unclosed or overlong address is still ok, and a 500 reply is
  // refused although it carries an address.
  struct AddressCase {
    const char* reply;
    bool ok;
    bool valid;
    const char* address;
  } addresses[] = {
      {"HTTP/1.1 200 OK\r\n\r\n<NewExternalIPAddress>203.0.113.7</NewExternalIPAddress>", true, true, "203.0.113.7"},
      {"HTTP/1.1 200 OK\r\n\r\n<u:R></u:R>", true, false, ""},
      {"HTTP/1.1 200 OK\r\n\r\n<NewExternalIPAddress></NewExternalIPAddress>", true, false, ""},
      {"HTTP/1.1 200 OK\r\n\r\n<NewExternalIPAddress>2003.0.1130.7777.1234567890</NewExternalIPAddress>", true,
       false, ""},
      {"HTTP/1.1 200 OK\r\n\r\n<NewExternalIPAddress>203.0.113.7", true, false, ""},
      {"HTTP/1.1 500 Internal Server Error\r\n\r\n<NewExternalIPAddress>1.2.3.4</NewExternalIPAddress>", false,
       false, ""},
  };
  for (const AddressCase& c : addresses) {
    qvIPAddress out(0x01010101u);
    EXPECT_EQ(qvUPnP_ReadExternalAddress(c.reply, out), c.ok) << c.reply;
    if (!c.ok) continue;
    EXPECT_EQ(out.isValid(), c.valid) << c.reply;
    char text[QV_IP_TEXT_SIZE] = "";
    out.toString(text, sizeof(text));
    EXPECT_STREQ(text, c.address) << c.reply;
  }
  // A code counts only inside a UPnPError element and with its closing tag; otherwise the result
  // is -1. Reading stops after four digits, so 71899 gives 7189.
  struct CodeCase {
    const char* reply;
    int code;
  } codes[] = {
      {"<UPnPError><errorCode>718</errorCode></UPnPError>", 718},
      {"<UPnPError><errorCode>724</errorCode></UPnPError>", 724},
      {"<UPnPError><errorCode>71899</errorCode></UPnPError>", 7189},
      {"<UPnPError><errorCode></errorCode></UPnPError>", -1},
      {"<UPnPError><errorCode>abc</errorCode></UPnPError>", -1},
      {"<errorCode>718</errorCode>", -1},
      {"<UPnPError><errorCode>718", -1},
  };
  for (const CodeCase& c : codes) EXPECT_EQ(qvUPnP_ReadErrorCode(c.reply), c.code) << c.reply;
}

// --- start ---

TEST(QvUPnPStart, RefusesWithoutAnAddressWhileRunningAndWithAnEmptyPortWindow) {
  const qvSocketAddress local("127.0.0.1:3074");
  // With mode 1 the window must be at least as wide as the retries: 3 against 4 is refused, 4
  // against 4 accepted. Mode 3 takes a window of 1 with 16 retries. A zero window is refused in
  // modes 1 and 2, and a disabled start succeeds but stays idle, even with no address.
  struct StartCase {
    const char* name;
    uint32_t portMode, portRange, maxRetries;
    uint8_t disabled;
    uint32_t localCount;
    bool ok;
    uint32_t state;
  } cases[] = {
      {"defaults", 1, 500, 4, 0, 1, true, UPNP_DISCOVER},
      {"no local address", 1, 500, 4, 0, 0, false, UPNP_IDLE},
      {"disabled without an address", 1, 500, 4, 1, 0, true, UPNP_IDLE},
      {"zero window", 1, 0, 4, 0, 1, false, UPNP_IDLE},
      {"zero window, fixed mode", 2, 0, 4, 0, 1, false, UPNP_IDLE},
      {"window narrower than the retries", 1, 3, 4, 0, 1, false, UPNP_IDLE},
      {"window as wide as the retries", 1, 4, 4, 0, 1, true, UPNP_DISCOVER},
      {"no retries", 1, 1, 0, 0, 1, true, UPNP_DISCOVER},
      {"next-port mode", 3, 1, 16, 0, 1, true, UPNP_DISCOVER},
  };
  for (const StartCase& c : cases) {
    qvUPnP upnp;
    qvUPnPConfig config;
    config.portMode = c.portMode;
    config.portRange = c.portRange;
    config.maxMappingRetries = c.maxRetries;
    config.disabled = c.disabled;
    EXPECT_EQ(upnp.start(3074, &local, c.localCount, config), c.ok) << c.name;
    EXPECT_EQ(upnp.getState(), c.state) << c.name;
    EXPECT_EQ(upnp.isRunning(), c.state == UPNP_DISCOVER) << c.name;
    // The second start is valid in itself and is refused only because the object is running.
    if (c.ok && c.state == UPNP_DISCOVER) {
      EXPECT_FALSE(upnp.start(3074, &local, 1, qvUPnPConfig())) << c.name;
    }
  }
}

// --- against the test gateway ---

std::atomic<uint64_t> s_jump{0};

// Real time plus a jump in microseconds. Replies from the gateway still take real time to arrive,
// while raising s_jump makes time-outs expire without sleeping.
uint64_t JumpedCounter() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) + s_jump.load();
}

struct GatewayRequest {
  // listener is "main" for the address found by the search and "other" for the second host that a
  // URLBase points to. Members absent from the log are left empty, and port stays 0.
  std::string listener, method, path, host, action, service;
  uint32_t port = 0;
};

struct GatewayLog {
  std::vector<std::string> searches;
  std::vector<GatewayRequest> requests;
  // The ports mapped at the time of the log: a deleted mapping disappears from here while its
  // requests remain above.
  std::vector<uint32_t> mappings;

  // Keeps the order of the log, so the first and last elements are the first and last attempts.
  std::vector<GatewayRequest> soap(const std::string& action) const {
    std::vector<GatewayRequest> out;
    for (const GatewayRequest& r : requests)
      if (r.method == "POST" && r.action == action) out.push_back(r);
    return out;
  }
};

std::string Member(const qvJSONValue& value, const char* name) {
  static char text[4096];
  // The buffer is shared between calls; without this reset a missing member could return the text
  // of the previous call. The returned string is a copy, so later calls do not change it.
  text[0] = 0;
  value.getMemberString(name, text, sizeof(text));
  return text;
}

class QvUPnPGatewayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The gateway is started by its member initializer before SetUp runs, so a failed start shows
    // here as port 0 and ends the test early.
    ASSERT_NE(m_gateway.port(), 0) << "the test gateway did not start";
    m_local = qvSocketAddress("127.0.0.1:3074");
    // Searches are directed to the gateway's loopback address, so a real router on the network
    // does not take part.
    m_upnp.setSearchAddress(qvSocketAddress(m_gateway.address().c_str()));
    // Cleared before the counter is installed, so time does not jump back in the middle of a test.
    s_jump = 0;
    qvClock::setCounterSource(JumpedCounter, 1000000);
  }
  void TearDown() override { qvClock::setCounterSource(nullptr, 0); }

  // Sets the gateway's behaviour for the next run and must also begin an empty log: the tests that
  // loop count only the current pass's requests. The reply is compared as exact text, including
  // its space.
  void Script(const std::string& json) { ASSERT_EQ(m_gateway.Control(json), "{\"ok\": true}"); }

  GatewayLog Log() {
    const std::string text = m_gateway.Control("{\"cmd\": \"log\"}");
    qvJSONValue root(text.c_str());
    GatewayLog log;
    qvJSONValue list, item;
    static char search[4096];
    if (root.getMemberArray("searches", list))
      for (uint32_t i = 0; list.getElement(i, item); i++)
        if (item.getString(search, sizeof(search))) log.searches.push_back(search);
    if (root.getMemberArray("requests", list))
      for (uint32_t i = 0; list.getArrayElement(i, item); i++) {
        GatewayRequest r;
        r.listener = Member(item, "listener");
        r.method = Member(item, "method");
        r.path = Member(item, "path");
        r.host = Member(item, "host");
        r.action = Member(item, "action");
        r.service = Member(item, "service");
        item.getMemberUInt32("port", r.port);
        log.requests.push_back(r);
      }
    uint32_t port = 0;
    if (root.getMemberArray("mappings", list))
      for (uint32_t i = 0; list.getElement(i, item); i++)
        if (item.toUInt32(port)) log.mappings.push_back(port);
    return log;
  }

  // Until the gateway has logged what the test looks for (its threads log as they read).
  GatewayLog LogWhen(const std::function<bool(const GatewayLog&)>& done) {
    GatewayLog log = Log();
    // At most about one second of waiting (500 waits of 2 ms). If the condition never holds, the
    // last log is returned and the caller's own checks report it.
    for (int i = 0; i < 500 && !done(log); i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      log = Log();
    }
    return log;
  }

  // Pumps until the state is reached (an upper bound of 10 s); waitStep moves the clock on
  // while the object waits, so that time-outs pass without sleeping.
  bool PumpUntil(uint32_t state, uint64_t waitStep = 0) {
    // Measured on the steady clock itself and not on JumpedCounter, so moving s_jump does not use
    // up the 10 seconds.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The state is looked at between pumps, so one entered and left within a single pump would be
    // missed.
    while (m_upnp.getState() != state && std::chrono::steady_clock::now() < limit) {
      m_upnp.pump();
      if (waitStep) s_jump += waitStep;
      std::this_thread::yield();
    }
    return m_upnp.getState() == state;
  }

  bool Start(const qvUPnPConfig& config = qvUPnPConfig()) { return m_upnp.start(3074, &m_local, 1, config); }

  // Declared before m_upnp and so destroyed after it: the gateway still runs while m_upnp is being
  // destroyed.
  q7test::TestService m_gateway{"upnp_gateway.py"};
  qvSocketAddress m_local;
  qvUPnP m_upnp;
};

// The exact search text expected. HOST names the multicast group even though the tests send the
// search to a loopback address.
std::string Search(const char* service) {
  return std::string("M-SEARCH * HTTP/1.1\r\nMX: 1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\n") +
         "ST: urn:schemas-upnp-org:service:" + service + "\r\n\r\n";
}

TEST_F(QvUPnPGatewayTest, MapsThePortOnAnIPGatewayAndDeletesItAtStop) {
  Script("{\"cmd\": \"script\"}");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(PumpUntil(UPNP_FINISHED));
  EXPECT_EQ(m_upnp.getMappingStatus(), UPNP_MAPPING_ADDED);
  qvSocketAddress external;
  ASSERT_TRUE(m_upnp.getExternalAddress(external));
  EXPECT_EQ(Str(external), "203.0.113.7:3074");

  // Searches are datagrams the gateway logs on its own threads, so reaching the state does not
  // mean both are in the log yet.
  GatewayLog log = LogWhen([](const GatewayLog& l) { return l.searches.size() >= 2; });
  ASSERT_EQ(log.searches.size(), 2u);
  EXPECT_EQ(log.searches[0], Search("WANIPConnection:1"));
  EXPECT_EQ(log.searches[1], Search("WANPPPConnection:1"));
  const std::string host = "127.0.0.1:" + std::to_string(m_gateway.port());
  ASSERT_EQ(log.requests.size(), 3u);
  EXPECT_EQ(log.requests[0].method, "GET");
  EXPECT_EQ(log.requests[0].path, "/rootDesc.xml");
  EXPECT_EQ(log.requests[0].host, host);
  EXPECT_EQ(log.requests[1].action, "GetExternalIPAddress");
  EXPECT_EQ(log.requests[2].action, "AddPortMapping");
  EXPECT_EQ(log.requests[2].port, 3074u);
  // Request 0 fetched the description; the control requests after it go to the path that the
  // description named.
  for (size_t i = 1; i < log.requests.size(); i++) {
    EXPECT_EQ(log.requests[i].path, "/ctl/IPConn");
    EXPECT_EQ(log.requests[i].host, host);
    EXPECT_EQ(log.requests[i].service, "WANIPConnection:1");
  }
  EXPECT_EQ(log.mappings, std::vector<uint32_t>{3074});

  // A stop that is not immediate still has to be pumped, since it sends DeletePortMapping before
  // going idle.
  m_upnp.stop(false);
  ASSERT_TRUE(PumpUntil(UPNP_IDLE));
  log = Log();
  ASSERT_EQ(log.soap("DeletePortMapping").size(), 1u);
  EXPECT_EQ(log.soap("DeletePortMapping")[0].port, 3074u);
  EXPECT_TRUE(log.mappings.empty());
  EXPECT_FALSE(m_upnp.getExternalAddress(external));
}

TEST_F(QvUPnPGatewayTest, DrivesAPPPOnlyGatewayWithItsServiceType) {
  Script("{\"cmd\": \"script\", \"service\": \"ppp\"}");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(PumpUntil(UPNP_FINISHED));
  EXPECT_EQ(m_upnp.getMappingStatus(), UPNP_MAPPING_ADDED);
  m_upnp.stop(false);
  ASSERT_TRUE(PumpUntil(UPNP_IDLE));
  const GatewayLog log = Log();
  // Description, address query, add and delete: the loop also checks that the delete uses the PPP
  // service.
  ASSERT_EQ(log.requests.size(), 4u);
  for (size_t i = 1; i < log.requests.size(); i++) {
    EXPECT_EQ(log.requests[i].service, "WANPPPConnection:1") << log.requests[i].action;
    EXPECT_EQ(log.requests[i].path, "/ctl/PPPConn");
  }
  EXPECT_TRUE(log.mappings.empty());
}

TEST_F(QvUPnPGatewayTest, SendsControlToTheURLBaseHostWithOneSlash) {
  Script("{\"cmd\": \"script\", \"urlbase\": true}");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(PumpUntil(UPNP_FINISHED));
  EXPECT_EQ(m_upnp.getMappingStatus(), UPNP_MAPPING_ADDED);
  const GatewayLog log = Log();
  ASSERT_EQ(log.requests.size(), 3u);
  EXPECT_EQ(log.requests[0].listener, "main");
  // Only the description comes from the address that was searched; the URLBase moves the mapper to
  // another address, so otherHost is read from the mapper.
  const std::string otherHost = Str(m_upnp.getMapper().getGateway());
  EXPECT_NE(otherHost, "127.0.0.1:" + std::to_string(m_gateway.port()));
  for (size_t i = 1; i < log.requests.size(); i++) {
    EXPECT_EQ(log.requests[i].listener, "other");
    EXPECT_EQ(log.requests[i].path, "/base/ctl/IPConn");
    EXPECT_EQ(log.requests[i].host, otherHost);
  }
}

TEST_F(QvUPnPGatewayTest, ThreeConflictsThenSuccessMapAnotherExternalPort) {
  Script("{\"cmd\": \"script\", \"conflicts\": 3}");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(PumpUntil(UPNP_FINISHED));
  EXPECT_EQ(m_upnp.getMappingStatus(), UPNP_MAPPING_ADDED);
  const uint16_t port = m_upnp.getMapper().getExternalPort();
  EXPECT_NE(port, 3074);
  // The default window widens to 500 x 3 / 4 by the fourth request.
  EXPECT_GT(port, 3074);
  EXPECT_LE(port, 3074 + 375);
  qvSocketAddress external;
  ASSERT_TRUE(m_upnp.getExternalAddress(external));
  EXPECT_EQ(external.getPort(), port);
  GatewayLog log = Log();
  const std::vector<GatewayRequest> adds = log.soap("AddPortMapping");
  // Three refused requests and the accepted one. The first asks for the local port, and the last
  // one's port must be the one reported, mapped and later deleted.
  ASSERT_EQ(adds.size(), 4u);
  EXPECT_EQ(adds[0].port, 3074u);
  EXPECT_EQ(adds[3].port, port);
  EXPECT_EQ(log.mappings, std::vector<uint32_t>{port});

  m_upnp.stop(false);
  ASSERT_TRUE(PumpUntil(UPNP_IDLE));
  log = Log();
  ASSERT_EQ(log.soap("DeletePortMapping").size(), 1u);
  EXPECT_EQ(log.soap("DeletePortMapping")[0].port, port);
  EXPECT_TRUE(log.mappings.empty());
}

TEST_F(QvUPnPGatewayTest, ConflictsBeyondTheRetriesFail) {
  Script("{\"cmd\": \"script\", \"conflicts\": 5}");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(PumpUntil(UPNP_FAILED));
  EXPECT_EQ(m_upnp.getMappingStatus(), 0u);
  // The first request and the default 4 retries make 5, so five conflicts use them up.
  EXPECT_EQ(Log().soap("AddPortMapping").size(), 5u);
}

TEST_F(QvUPnPGatewayTest, QueryOnlyReadsTheAddressAndAddsNoMapping) {
  Script("{\"cmd\": \"script\", \"external\": \"198.51.100.4\"}");
  qvUPnPConfig config;
  config.queryOnly = 1;
  ASSERT_TRUE(Start(config));
  ASSERT_TRUE(PumpUntil(UPNP_FINISHED));
  EXPECT_EQ(m_upnp.getMapper().getState(), UPNP_MAPPER_DONE);
  EXPECT_EQ(m_upnp.getMappingStatus(), UPNP_MAPPING_NONE);
  qvSocketAddress external;
  ASSERT_TRUE(m_upnp.getExternalAddress(external));
  // No mapping was made, so the local port 3074 is joined to the address the gateway reported.
  EXPECT_EQ(Str(external), "198.51.100.4:3074");
  EXPECT_TRUE(Log().soap("AddPortMapping").empty());
  m_upnp.stop(false);
  ASSERT_TRUE(PumpUntil(UPNP_IDLE));
  EXPECT_TRUE(Log().soap("DeletePortMapping").empty());
}

TEST_F(QvUPnPGatewayTest, SilenceEndsAfterTwoRoundsWithoutAGateway) {
  Script("{\"cmd\": \"script\", \"silent\": \"ssdp\"}");
  ASSERT_TRUE(Start());
  // Each turn moves the clock on by a quarter of a second. Finding no gateway ends in FINISHED
  // with status 0, not in FAILED.
  ASSERT_TRUE(PumpUntil(UPNP_FINISHED, 250000));
  EXPECT_EQ(m_upnp.getRounds(), 2u);
  EXPECT_EQ(m_upnp.getMappingStatus(), 0u);
  qvSocketAddress external;
  EXPECT_FALSE(m_upnp.getExternalAddress(external));
  const GatewayLog log = LogWhen([](const GatewayLog& l) { return l.searches.size() >= 4; });
  // Two rounds with one search for each of the two services.
  EXPECT_EQ(log.searches.size(), 4u);
  EXPECT_TRUE(log.requests.empty());
}

TEST_F(QvUPnPGatewayTest, AGatewayThatNeverAnswersHTTPFailsAfterTheReplyTimeout) {
  Script("{\"cmd\": \"script\", \"silent\": \"http\"}");
  ASSERT_TRUE(Start());
  // Discovery is pumped in real time so that the gateway's reply can arrive; only after that is
  // the clock pushed, 0.1 s a turn, to make the HTTP wait run out.
  ASSERT_TRUE(PumpUntil(UPNP_MAPPING));
  ASSERT_TRUE(PumpUntil(UPNP_FAILED, 100000));
  EXPECT_EQ(m_upnp.getMapper().getState(), UPNP_MAPPER_FAILED);
  EXPECT_EQ(LogWhen([](const GatewayLog& l) { return !l.requests.empty(); }).requests.size(), 1u);
  m_upnp.stop(false);
  ASSERT_TRUE(PumpUntil(UPNP_IDLE));
}

TEST_F(QvUPnPGatewayTest, AnUnreadableOrRefusingLocationFailsWithoutWaiting) {
  const std::string own = "http://127.0.0.1:" + std::to_string(m_gateway.port());
  const std::string cases[] = {
      "http://127.0.0.1:1/rootDesc.xml",     // nothing listens: the connect is refused
      own + "/" + std::string(63, 'p'),      // a path of 64 characters
      "http://router.lan:5000/rootDesc.xml",  // no IPv4 address
      own,                                   // no path
  };
  for (const std::string& location : cases) {
    Script("{\"cmd\": \"script\", \"location\": \"" + location + "\"}");
    qvUPnPConfig config;
    // Longer than the pumping's bound: a failure must come from the answer, not a time-out.
    config.connectTimeout = 20.0f;
    ASSERT_TRUE(Start(config)) << location;
    EXPECT_TRUE(PumpUntil(UPNP_FAILED)) << location;
    EXPECT_TRUE(Log().requests.empty()) << location;
    // Returns to idle at once, so the next pass can start the same object.
    m_upnp.stop(true);
  }
}

TEST_F(QvUPnPGatewayTest, AnotherGatewayIsKeptInReserveUnlessOnlyThePreferredWillDo) {
  for (const uint8_t only : {0, 1}) {
    Script("{\"cmd\": \"script\"}");
    qvUPnPConfig config;
    // Not the test gateway's address, so the one that answers is never the preferred one.
    config.preferredGateway = qvIPAddress("192.168.1.1");
    config.onlyPreferred = only;
    config.discoveryRetries = 0;
    // Real time: the gateway's answer must arrive within the round.
    config.discoveryWait = 0.5f;
    ASSERT_TRUE(Start(config));
    // The reserve is taken when the round ends.
    ASSERT_TRUE(PumpUntil(only ? UPNP_FINISHED : UPNP_FALLBACK));
    // Without the restriction, the reserve is used after the fallback state and the mapping
    // succeeds; with it, the run finishes with nothing added.
    if (!only) {
      ASSERT_TRUE(PumpUntil(UPNP_FINISHED));
    }
    EXPECT_EQ(m_upnp.getMappingStatus(), only ? 0u : UPNP_MAPPING_ADDED) << int(only);
    EXPECT_EQ(Log().soap("AddPortMapping").size(), only ? 0u : 1u) << int(only);
    m_upnp.stop(false);
    ASSERT_TRUE(PumpUntil(UPNP_IDLE));
  }
}

TEST_F(QvUPnPGatewayTest, AnImmediateStopLeavesAtOnceWithoutDeleting) {
  Script("{\"cmd\": \"script\"}");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(PumpUntil(UPNP_FINISHED));
  // No pump follows: the immediate stop is idle on return and sends no delete, so the mapping
  // remains on the gateway.
  m_upnp.stop(true);
  EXPECT_EQ(m_upnp.getState(), UPNP_IDLE);
  EXPECT_EQ(m_upnp.getMappingStatus(), 0u);
  EXPECT_TRUE(Log().soap("DeletePortMapping").empty());
  // Back in its initial state, it starts again.
  EXPECT_TRUE(Start());
}

}  // namespace
