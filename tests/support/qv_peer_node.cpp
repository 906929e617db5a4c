// One peer stack as a process of its own: a connection manager and the association router over
// a UDP socket on 127.0.0.1, driven by JSON lines on standard input and telling what happens in
// JSON lines on standard output. It ends when its standard input closes.
//
//   out {"ready":PORT,"record":"HEX"}            the port and this machine's 37-byte record
//   in  {"op":"key","id":"HEX","key":"HEX"}      registers a session key
//   in  {"op":"open","record":"HEX","id":"HEX","at":"IP:PORT"}
//                                                opens a message association to the peer of the
//                                                record, found at "at" (a relay's port for it)
//   in  {"op":"send","text":"...","reliable":1}  sends on the open association; reliable ones
//                                                wait here while the send window is full
//   out {"event":"connected"}, {"event":"message","text":"..."}, {"event":"error","what":"..."}
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "online/peer/qv_association_router.h"
#include "online/peer/qv_connection_manager.h"
#include "online/platform/zq_memory.h"

namespace {

// The value of a field in one line of flat JSON: strings without escapes beyond \" and \\,
// or a bare number; empty when absent.
std::string Field(const std::string& line, const char* name) {
  const std::string key = std::string("\"") + name + "\":";
  size_t at = line.find(key);
  if (at == std::string::npos) return std::string();
  at += key.size();
  std::string value;
  if (at < line.size() && line[at] == '"') {
    for (size_t i = at + 1; i < line.size() && line[i] != '"'; i++) {
      if (line[i] == '\\' && i + 1 < line.size()) i++;
      value += line[i];
    }
    return value;
  }
  while (at < line.size() && line[at] != ',' && line[at] != '}') value += line[at++];
  return value;
}

bool FromHex(const std::string& hex, uint8_t* out, size_t size) {
  if (hex.size() != 2 * size) return false;
  for (size_t i = 0; i < size; i++) {
    unsigned v = 0;
    if (std::sscanf(hex.c_str() + 2 * i, "%2x", &v) != 1) return false;
    out[i] = static_cast<uint8_t>(v);
  }
  return true;
}

std::string ToHex(const uint8_t* bytes, size_t size) {
  std::string hex;
  char two[3];
  for (size_t i = 0; i < size; i++) {
    std::snprintf(two, sizeof(two), "%02x", bytes[i]);
    hex += two;
  }
  return hex;
}

void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void Error(const char* what) { Say(std::string("{\"event\":\"error\",\"what\":\"") + what + "\"}"); }

struct Printer : qvMessageHandler {
  bool onMessage(const qvMessageEvent& e) override {
    std::string text;
    if (qvReference<qvByteBuffer> payload = e.message->getPayload()) {
      text.assign(reinterpret_cast<const char*>(payload->getData()), payload->getDataSize());
    }
    Say("{\"event\":\"message\",\"text\":" + Quoted(text) + "}");
    return true;
  }
  bool onLateMessage(const qvMessageEvent&) override { return true; }
};

struct Node {
  qvUDPSocket socket;
  qvReference<qvPeerAddress> own;
  qvConnectionManager cm;
  qvAssociationRouter router;
  Printer printer;
  qvMessageAssociationRef open;
  bool connected = false;
  std::deque<std::string> waiting;  // reliable texts the send window had no room for

  bool Start() {
    if (!socket.createIPv4(false, false) || socket.bind(qvSocketAddress("127.0.0.1:0")) != QV_SOCK_OK) return false;
    qvSocketAddress address("127.0.0.1");
    address.setPort(socket.getBoundPort());
    own = new qvPeerAddress();
    uint8_t record[QV_PEER_ADDRESS_SIZE];
    if (!own->initFromAddresses(nullptr, 0, 0, address, QV_NAT_OPEN) || !own->serialize(record, sizeof(record)) ||
        !cm.init(&socket, own, qvConnectionManagerConfig()) || !router.start(&cm, qvAssociationRouterSettings()) ||
        !router.addMessageHandler(&printer)) {
      return false;
    }
    Say("{\"ready\":" + std::to_string(address.getPort()) + ",\"record\":\"" + ToHex(record, sizeof(record)) + "\"}");
    return true;
  }

  void Command(const std::string& line) {
    const std::string op = Field(line, "op");
    qvSessionKeyId id;
    if (op == "key") {
      qvSessionKey key;
      if (!FromHex(Field(line, "id"), id.bytes, sizeof(id.bytes)) ||
          !FromHex(Field(line, "key"), key.bytes, sizeof(key.bytes)) || !cm.getKeyStore()->registerKey(id, key)) {
        Error("key");
      }
    } else if (op == "open") {
      uint8_t bytes[QV_PEER_ADDRESS_SIZE];
      qvReference<qvPeerAddress> record = new qvPeerAddress();
      if (!FromHex(Field(line, "record"), bytes, sizeof(bytes)) || !record->deserialize(own, bytes, sizeof(bytes)) ||
          !FromHex(Field(line, "id"), id.bytes, sizeof(id.bytes))) {
        Error("open");
        return;
      }
      const std::string at = Field(line, "at");
      if (!at.empty()) qvNATTraversalCache::insert(record->getHash(), qvSocketAddress(at.c_str()));
      qvAddrHandleRef handle;
      cm.getHandleTable()->findOrAdd(record, id, handle);
      open = router.openAssociation(handle);
      if (!open) Error("open");
    } else if (op == "send") {
      if (!open || open->getState() != QV_MSG_STATE_ESTABLISHED) {
        Error("send");
      } else if (Field(line, "reliable") == "1") {
        waiting.push_back(Field(line, "text"));
      } else if (!Send(Field(line, "text"), false)) {
        Error("send");
      }
    } else {
      Error("op");
    }
  }

  bool Send(const std::string& text, bool reliable) {
    return open->send(new qvMessage(1, nullptr, 0, 0, text.data(), static_cast<uint32_t>(text.size())), reliable);
  }

  void Step() {
    cm.pump();
    router.receiveStep();
    router.dispatchStep();
    while (!waiting.empty() && open && Send(waiting.front(), true)) waiting.pop_front();
    router.sendStep();
    if (!connected && open && open->getState() == QV_MSG_STATE_ESTABLISHED) {
      connected = true;
      Say("{\"event\":\"connected\"}");
    }
  }
};

}  // namespace

int main() {
  qvMemory::initialise(false);
  zqMemory_InstallHooks();
  Node* node = new Node();
  if (!node->Start()) {
    std::fprintf(stderr, "qv_peer_node: the stack did not start\n");
    return 1;
  }
  std::string pending;
  for (;;) {
    pollfd in = {0, POLLIN, 0};
    if (poll(&in, 1, 1) > 0) {
      char buffer[4096];
      const ssize_t n = read(0, buffer, sizeof(buffer));
      if (n <= 0) break;
      pending.append(buffer, static_cast<size_t>(n));
      for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
        node->Command(pending.substr(0, end));
      }
    }
    node->Step();
  }
  delete node;
  return 0;
}
