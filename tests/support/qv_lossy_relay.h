#pragma once
// A relay on loopback between two peer stacks, in the manner of engine_relay.h: each stack
// sends to the relay's port that stands for the other, and the relay passes every datagram on
// from its port that stands for the sender. A seeded draw per way drops datagrams, repeats them
// and holds them back until a few later ones have passed, so that runs are repeatable.

#include <cstdint>
#include <random>
#include <vector>

#include "online/services/foundation/qv_platform.h"

namespace q7test {

struct QvRelayFaults {
  double drop = 0;
  double duplicate = 0;
  double reorder = 0;
};

class QvLossyRelay {
 public:
  // Between stacks bound at a and b; false when a relay port cannot be bound.
  bool Open(const qvSocketAddress& a, const qvSocketAddress& b) {
    return OpenWay(fromA_, b) && OpenWay(fromB_, a);
  }
  // The address a stack sends to in order to reach the other: fromA_ faces a, so a reaches b
  // through it.
  qvSocketAddress AddressForA() const { return fromA_.address; }
  qvSocketAddress AddressForB() const { return fromB_.address; }

  void SetFaults(const QvRelayFaults& faults, uint32_t seed) {
    fromA_.faults = faults;
    fromB_.faults = faults;
    fromA_.random.seed(seed);
    fromB_.random.seed(seed + 1);
  }

  // Moves every waiting datagram on, both ways.
  void Pump() {
    Move(fromA_, fromB_);
    Move(fromB_, fromA_);
  }

  uint32_t Dropped() const { return fromA_.dropped + fromB_.dropped; }
  uint32_t Duplicated() const { return fromA_.duplicated + fromB_.duplicated; }
  uint32_t Reordered() const { return fromA_.reordered + fromB_.reordered; }

 private:
  struct Held {
    std::vector<uint8_t> bytes;
    int after;  // datagrams (or pumps) still to pass before this one leaves
  };
  struct Way {
    qvUDPSocket socket;
    qvSocketAddress address;  // where the socket is bound
    qvSocketAddress target;   // the stack that this way's datagrams go to
    QvRelayFaults faults;
    std::mt19937 random{1};
    std::vector<Held> held;
    uint32_t dropped = 0, duplicated = 0, reordered = 0;
  };

  static bool OpenWay(Way& way, const qvSocketAddress& target) {
    if (!way.socket.createIPv4(false, false) || way.socket.bind(qvSocketAddress("127.0.0.1:0")) != QV_SOCK_OK) {
      return false;
    }
    way.address = qvSocketAddress("127.0.0.1");
    way.address.setPort(way.socket.getBoundPort());
    way.target = target;
    return true;
  }

  // Read on `in`, sent on from `out`'s socket, so the target sees the relay's port for the sender.
  static void Move(Way& in, Way& out) {
    uint8_t buffer[2048];
    for (int i = 0; i < 1024; i++) {
      qvSocketAddress from;
      const int n = in.socket.receiveFrom(from, buffer, sizeof(buffer));
      if (n <= 0) break;
      Pass(in, out, std::vector<uint8_t>(buffer, buffer + n));
    }
    // A held datagram waits at most a few pumps when nothing else passes.
    for (Held& h : in.held) h.after--;
    Release(in, out);
  }

  static void Pass(Way& in, Way& out, std::vector<uint8_t> bytes) {
    std::uniform_real_distribution<double> u(0, 1);
    if (u(in.random) < in.faults.drop) {
      in.dropped++;
      return;
    }
    if (u(in.random) < in.faults.reorder) {
      in.reordered++;
      in.held.push_back({std::move(bytes), 1 + static_cast<int>(in.random() % 3)});
      return;
    }
    Send(in, out, bytes);
    if (u(in.random) < in.faults.duplicate) {
      in.duplicated++;
      Send(in, out, bytes);
    }
    for (Held& h : in.held) h.after--;
    Release(in, out);
  }

  static void Release(Way& in, Way& out) {
    for (size_t i = 0; i < in.held.size();) {
      if (in.held[i].after > 0) {
        i++;
        continue;
      }
      Send(in, out, in.held[i].bytes);
      in.held.erase(in.held.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }

  static void Send(const Way& in, Way& out, const std::vector<uint8_t>& bytes) {
    out.socket.sendTo(in.target, bytes.data(), static_cast<uint32_t>(bytes.size()));
  }

  Way fromA_, fromB_;
};

}  // namespace q7test
