/*
 * Converts IPv4 addresses, address and port pairs and peer records between objects, text and the
 * fixed byte form peers exchange. Serialising is layered: a peer record writes its socket
 * addresses one after another, each of them writes its address and port, and a shared offset moves
 * along with every step. An unset address travels as its marker word, which is how empty slots are
 * recognised on reading. A record's hash comes from its chosen address and must be computed before
 * records or endpoints are compared.
 */
#include "online/services/foundation/qv_address.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "online/services/foundation/qv_byte_buffer.h"
#include "online/services/foundation/qv_hash.h"
#include "online/services/foundation/qv_inet_text.h"
#include "online/services/foundation/qv_log.h"
#include "platform/qv_os_posix.h"

static_assert(sizeof(qvIPAddress) == 130, "128 bytes of storage and the family");

namespace {

constexpr uint32_t QV_FNV_PRIME = 16777619u;

// snprintf's answer as the middleware counts it: the characters written, size - 1 when cut.
uint32_t qvAddress_Written(int n, uint32_t size) {
  // snprintf answers the length the whole text would need: 12 characters into a buffer of 8 count
  // as 7, and an error counts as 0.
  if (n < 0 || size == 0) return 0;
  return static_cast<uint32_t>(n) < size ? static_cast<uint32_t>(n) : size - 1;
}

}  // namespace

// --- qvIPAddress ---

qvIPAddress::qvIPAddress(uint32_t ipv4Word) {
  initUnset();
  setIPv4(ipv4Word);
}

qvIPAddress::qvIPAddress(const char* text) {
  initUnset();
  initFromText(text);
}

qvIPAddress::~qvIPAddress() { setWord(QV_IP_DESTROYED_WORD); }

qvIPAddress qvIPAddress::any(uint16_t family) {
  qvIPAddress a;
  // Word 0 differs from the unset word, so this address passes isValid().
  a.setWord(0);
  a.m_family = family == QV_FAMILY_IPV6 ? QV_FAMILY_IPV6 : QV_FAMILY_IPV4;
  return a;
}

void qvIPAddress::initUnset() {
  std::memset(m_storage, 0, sizeof(m_storage));
  setWord(QV_IP_UNSET_WORD);
  m_family = QV_FAMILY_IPV4;
}

uint32_t qvIPAddress::getWord() const {
  uint32_t word;
  // Copied bytewise because the byte array need not be aligned for a uint32_t.
  std::memcpy(&word, m_storage, 4);
  return word;
}

void qvIPAddress::setWord(uint32_t word) { std::memcpy(m_storage, &word, 4); }

bool qvIPAddress::initFromText(const char* text) {
  // Parsed into a local first, so m_storage changes only after the whole text was accepted.
  uint8_t bytes[4];
  if (!text || !qvPlatform::textToAddress(QV_INET_FAMILY_IPV4, text, bytes)) return false;
  std::memcpy(m_storage, bytes, 4);
  m_family = QV_FAMILY_IPV4;
  return true;
}

uint32_t qvIPAddress::formatText(char* buffer, uint32_t size) const {
  return qvPlatform::addressToText(m_storage, QV_INET_FAMILY_IPV4, buffer, size);
}

bool qvIPAddress::isIPv4Equal(const qvIPAddress& other) const {
  return other.m_family != QV_FAMILY_IPV6 && getWord() == other.getWord();
}

void qvIPAddress::setIPv4(uint32_t word) {
  setWord(word);
  m_family = QV_FAMILY_IPV4;
}

bool qvIPAddress::assignFrom(const qvIPAddress& other) {
  if (other.m_family == QV_FAMILY_IPV6) return false;
  *this = other;
  return true;
}

uint32_t qvIPAddress::toString(char* buffer, uint32_t size) const {
  // Ends the text before the validity test, so callers that ignore the answer can still print the
  // buffer: an unset address reads as "".
  if (buffer && size) buffer[0] = 0;
  if (!isValid()) return 0;
  return formatText(buffer, size);
}

bool qvIPAddress::serialize(void* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset) const {
  if (m_family == QV_FAMILY_IPV6) return false;
  return qvBufferCursor::write(buffer, size, offset, newOffset, m_storage, 4);
}

bool qvIPAddress::deserialize(const void* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset) {
  if (m_family == QV_FAMILY_IPV6) return false;
  return qvBufferCursor::read(buffer, size, offset, newOffset, m_storage, 4);
}

// --- qvSocketAddress ---

qvSocketAddress::qvSocketAddress(const char* text) {
  if (!text) return;
  const char* colon = std::strchr(text, ':');
  const size_t length = colon ? static_cast<size_t>(colon - text) : std::strlen(text);
  // A longer address part is no address: cutting it could name another machine.
  if (length >= QV_IP_TEXT_SIZE) return;
  char address[QV_IP_TEXT_SIZE];
  std::memcpy(address, text, length);
  address[length] = 0;
  m_address.initFromText(address);
  // The cast keeps the low 16 bits, so "65616" becomes port 80. The port is taken even when the
  // address part did not parse.
  if (colon) m_port = static_cast<uint16_t>(std::strtoul(colon + 1, nullptr, 10));
}

bool qvSocketAddress::operator==(const qvSocketAddress& other) const {
  return m_port == other.m_port && m_address.isIPv4Equal(other.m_address);
}

void qvSocketAddress::set(const qvIPAddress& address, uint16_t port) {
  m_address.assignFrom(address);
  m_port = port;
}

bool qvSocketAddress::serialize(void* buffer, uint32_t size, uint32_t& offset) const {
  uint32_t at = offset;
  // The port goes low byte first whatever the host's order: 0x1234 is written as 34 12.
  const uint8_t port[2] = {static_cast<uint8_t>(m_port), static_cast<uint8_t>(m_port >> 8)};
  // at is passed by value as the start and by reference as the result, so the port follows the
  // address: 0, then 4, then 6. The caller's offset moves only when both writes worked.
  if (!m_address.serialize(buffer, size, at, at) || !qvBufferCursor::write(buffer, size, at, at, port, 2)) return false;
  offset = at;
  return true;
}

bool qvSocketAddress::deserialize(const void* buffer, uint32_t size, uint32_t& offset) {
  uint32_t at = offset;
  uint8_t port[2];
  // The copy brings the family along, which decides whether reading is allowed, and keeps
  // m_address unchanged if the port cannot be read.
  qvIPAddress address = m_address;
  if (!address.deserialize(buffer, size, at, at) || !qvBufferCursor::read(buffer, size, at, at, port, 2)) return false;
  m_address = address;
  m_port = static_cast<uint16_t>(port[0] | port[1] << 8);
  offset = at;
  return true;
}

uint32_t qvSocketAddress::toString(char* buffer, uint32_t size) const {
  if (!buffer || size == 0) return 0;
  char address[64];
  m_address.toString(address, sizeof(address));
  return qvAddress_Written(std::snprintf(buffer, size, "%s:%u", address, m_port), size);
}

uint32_t qvSocketAddress::getHash() const {
  uint8_t bytes[QV_SOCKET_ADDRESS_SIZE];
  uint32_t offset = 0;
  // An IPv6 address does not serialise and so hashes to 0.
  if (!serialize(bytes, sizeof(bytes), offset)) return 0;
  uint32_t h = 0;
  // Each byte is sign-extended before the xor: 0xC0 enters as 0xFFFFFFC0. Dropping the casts would
  // change the hash of any address with a byte of 0x80 or more. The hash starts from 0, not from
  // FNV's usual offset basis.
  for (uint8_t b : bytes) h = (h * QV_FNV_PRIME) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(b)));
  return h;
}

// --- qvPeerAddress ---

qvPeerAddress::qvPeerAddress(const qvPeerAddress& other) : qvReferencable(other) { *this = other; }

qvPeerAddress& qvPeerAddress::operator=(const qvPeerAddress& other) {
  // Without this test freeLocals would destroy the very array the loop copies from. The
  // qvReferencable base is not assigned, so only the address data changes.
  if (this == &other) return *this;
  freeLocals();
  for (uint32_t i = 0; i < other.m_localCount; i++) appendLocal(other.m_locals[i]);
  m_public = other.m_public;
  m_natType = other.m_natType;
  m_hash = other.m_hash;
  m_isLocal = other.m_isLocal;
  return *this;
}

qvPeerAddress::~qvPeerAddress() { freeLocals(); }

void qvPeerAddress::freeLocals() {
  // The elements were built with placement new in raw memory, so their destructors run by hand
  // before the block goes back.
  for (uint32_t i = 0; i < m_localCount; i++) m_locals[i].~qvSocketAddress();
  qvMemory::deallocate(m_locals);
  m_locals = nullptr;
  m_localCapacity = 0;
  m_localCount = 0;
}

// Grows to max(1, capacity) + capacity when full; false without memory.
bool qvPeerAddress::appendLocal(const qvSocketAddress& address) {
  if (m_localCount == m_localCapacity) {
    // Capacities run 0, 1, 2, 4, 8, so a record with five local addresses ends up with room for 8.
    const uint32_t capacity = (m_localCapacity > 1 ? m_localCapacity : 1) + m_localCapacity;
    void* grown = qvMemory::allocate(sizeof(qvSocketAddress) * capacity);
    if (!grown) {
      qvLogMessage("qvPeerAddress: no room for %u local addresses", capacity);
      return false;
    }
    auto* locals = static_cast<qvSocketAddress*>(grown);
    for (uint32_t i = 0; i < m_localCount; i++) new (&locals[i]) qvSocketAddress(m_locals[i]);
    // freeLocals sets the count to 0, so it is saved first; the old elements must live until their
    // copies above are built.
    const uint32_t count = m_localCount;
    freeLocals();
    m_locals = locals;
    m_localCount = count;
    m_localCapacity = capacity;
  }
  new (&m_locals[m_localCount++]) qvSocketAddress(address);
  return true;
}

bool qvPeerAddress::initFromAddresses(const qvSocketAddress* locals, uint32_t localCount, uint32_t localCapacity,
                                      const qvSocketAddress& publicAddress, uint32_t natType) {
  freeLocals();
  bool ok = true;
  // The larger of the two is used, so a capacity of 0 with 3 addresses still makes room for 3.
  const uint32_t capacity = localCapacity > localCount ? localCapacity : localCount;
  if (capacity) {
    void* block = qvMemory::allocate(sizeof(qvSocketAddress) * capacity);
    if (block) {
      m_locals = static_cast<qvSocketAddress*>(block);
      m_localCapacity = capacity;
      for (uint32_t i = 0; i < localCount; i++) new (&m_locals[m_localCount++]) qvSocketAddress(locals[i]);
    } else {
      // The record is still filled in without its local addresses: public address, NAT type and
      // hash are set, and only the answer tells of the failure.
      ok = false;
    }
  }
  m_public = publicAddress;
  m_natType = natType;
  m_isLocal = true;
  // Comes after the addresses are set, because the hash is taken from the public address or the
  // first local one.
  computeHash();
  return ok;
}

const qvSocketAddress* qvPeerAddress::getLocalAddress(uint32_t index) const {
  return index < m_localCount ? &m_locals[index] : nullptr;
}

qvSocketAddress qvPeerAddress::chosenAddress() const {
  if (m_public.isValid()) return m_public;
  return m_localCount ? m_locals[0] : qvSocketAddress();
}

void qvPeerAddress::computeHash() {
  uint8_t bytes[QV_SOCKET_ADDRESS_SIZE];
  uint32_t offset = 0;
  // When serialising or hashing fails, m_hash keeps its former value.
  if (!chosenAddress().serialize(bytes, sizeof(bytes), offset)) return;
  uint8_t digest[QV_TIGER_SIZE];
  uint32_t length = QV_TIGER_SIZE;
  qvHashTiger tiger;
  if (!tiger.hash(bytes, sizeof(bytes), digest, length)) return;
  // The first 4 digest bytes, lowest first, form the hash on any host. Only the chosen address
  // goes in, so NAT type and further local addresses do not affect it.
  m_hash = static_cast<uint32_t>(digest[0]) | static_cast<uint32_t>(digest[1]) << 8 |
           static_cast<uint32_t>(digest[2]) << 16 | static_cast<uint32_t>(digest[3]) << 24;
}

bool qvPeerAddress::serialize(uint8_t* buffer, uint32_t size) const {
  if (!buffer || size < QV_PEER_ADDRESS_SIZE) return false;
  uint32_t offset = 0;
  const qvSocketAddress unset;
  // Five slots of 6 bytes, the public address of 6 and the NAT byte make the 37. Missing slots are
  // filled with the unset address, and local addresses after the fifth are left out.
  for (uint32_t i = 0; i < QV_PEER_ADDRESS_SLOTS; i++) {
    const qvSocketAddress& slot = i < m_localCount ? m_locals[i] : unset;
    if (!slot.serialize(buffer, size, offset)) return false;
  }
  if (!m_public.serialize(buffer, size, offset)) return false;
  buffer[offset] = static_cast<uint8_t>(m_natType);
  return true;
}

bool qvPeerAddress::deserialize(qvReference<qvPeerAddress> own, const uint8_t* buffer, uint32_t size) {
  return deserialize(own.get(), buffer, size);
}

bool qvPeerAddress::deserialize(const qvPeerAddress* own, const uint8_t* buffer, uint32_t size) {
  freeLocals();
  uint32_t offset = 0;
  for (uint32_t i = 0; i < QV_PEER_ADDRESS_SLOTS; i++) {
    qvSocketAddress slot;
    if (!slot.deserialize(buffer, size, offset)) return false;
    // Unset slots are padding and are skipped, so the count becomes the number of addresses really
    // sent.
    if (slot.isValid() && !appendLocal(slot)) return false;
  }
  if (!m_public.deserialize(buffer, size, offset)) return false;
  uint8_t nat = 0;
  if (!qvBufferCursor::read(buffer, size, offset, offset, &nat, 1)) return false;
  // The byte is read as signed: 1 to 3 come back unchanged, while 0xFF becomes 0xFFFFFFFF, which
  // getTypeName calls unknown.
  m_natType = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(nat)));
  computeHash();
  // Must follow computeHash, since the comparison looks at m_hash first. Without an own record the
  // answer is false.
  m_isLocal = own && *own == *this;
  return true;
}

bool qvPeerAddress::operator==(const qvPeerAddress& other) const {
  // Two records are equal when their chosen addresses are, even if their other local addresses or
  // NAT types differ. The cheap hash test rules out most unequal pairs before the addresses are
  // built.
  return m_hash == other.m_hash && chosenAddress() == other.chosenAddress();
}

uint32_t qvPeerAddress::describe(char* buffer, uint32_t size) const {
  if (!buffer || size == 0) return 0;
  char text[64];
  if (m_public.isValid()) {
    m_public.toString(text, sizeof(text));
    return qvAddress_Written(std::snprintf(buffer, size, "Public Addr: %s\n", text), size);
  }
  if (m_localCount == 0) return qvAddress_Written(std::snprintf(buffer, size, "Empty Common Addr\n"), size);
  uint32_t length = qvAddress_Written(std::snprintf(buffer, size, "Local Addr: "), size);
  // A further piece needs room for one character and the terminator. After a cut, length is size -
  // 1, which ends the loop and skips the newline.
  for (uint32_t i = 0; i < m_localCount && length + 1 < size; i++) {
    m_locals[i].toString(text, sizeof(text));
    length += qvAddress_Written(std::snprintf(buffer + length, size - length, "%s%s", i ? ", " : "", text), size - length);
  }
  if (length + 1 < size) length += qvAddress_Written(std::snprintf(buffer + length, size - length, "\n"), size - length);
  return length;
}

uint32_t qvPeerAddress::describe(qvReference<qvPeerAddress> record, char* buffer, uint32_t size) {
  // For an empty reference the buffer is left as it was, without even a terminator.
  if (!record) return 0;
  return record->describe(buffer, size);
}

// --- qvNAT ---

const char* qvNAT::getTypeName(uint32_t natType) {
  switch (natType) {
    case QV_NAT_OPEN: return "QV_NAT_OPEN";
    case QV_NAT_MODERATE: return "QV_NAT_MODERATE";
    case QV_NAT_STRICT: return "QV_NAT_STRICT";
    default: return "**UNKNOWN**";
  }
}

uint32_t qvNAT::dumpAddresses(const qvPeerAddress& record, char* buffer, uint32_t size) {
  if (!buffer || size == 0) return 0;
  char text[64];
  uint32_t length = 0;
  auto add = [&](int n) {
    // When this runs, length still marks where the piece began, so size - length is the room
    // snprintf was given.
    length += qvAddress_Written(n, size - length);
  };
  add(std::snprintf(buffer, size, "NAT Type: %s\n", getTypeName(record.m_natType)));
  // Every later line repeats this room test, so once the text is cut nothing more is added.
  if (length + 1 < size) add(std::snprintf(buffer + length, size - length, "%u Local Addrs Found: \n", record.m_localCount));
  for (uint32_t i = 0; i < record.m_localCount && length + 1 < size; i++) {
    record.m_locals[i].toString(text, sizeof(text));
    add(std::snprintf(buffer + length, size - length, "Local Addr %u :  %s \n", i, text));
  }
  record.m_public.toString(text, sizeof(text));
  if (length + 1 < size) add(std::snprintf(buffer + length, size - length, "Public Addr :  %s \n", text));
  if (length + 1 < size) {
    add(std::snprintf(buffer + length, size - length, "Addr is loopback : %s  -- Addr Hash : %u \n",
                      record.m_isLocal ? "TRUE" : "FALSE", record.m_hash));
  }
  return length;
}

uint32_t qvNAT::dumpAddresses(qvReference<qvPeerAddress> record, char* buffer, uint32_t size) {
  if (!record) return 0;
  return dumpAddresses(*record, buffer, size);
}

// --- qvEndpoint ---

bool qvEndpoint::operator==(const qvEndpoint& other) const {
  // Two endpoints without a peer are equal whatever their key ids; one with and one without are
  // not.
  if (!m_peer || !other.m_peer) return !m_peer && !other.m_peer;
  // Peers are matched by their stored hash alone, so both records need theirs computed beforehand.
  return m_peer->getHash() == other.m_peer->getHash() && m_keyId == other.m_keyId;
}

uint32_t qvEndpoint::getHash() const {
  if (!m_peer) return 0;
  uint32_t h = 0;
  // Key bytes enter unsigned here, unlike in qvSocketAddress::getHash. The result is built from
  // just the peer hash and the key id, so equal endpoints get equal hashes, as a hash table needs.
  for (uint8_t b : m_keyId.bytes) h = (h * QV_FNV_PRIME) ^ b;
  return h + m_peer->getHash();
}
