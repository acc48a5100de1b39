// Every bound the HTTP transport promises, in one place. The time limits can
// be shortened for tests and tuned in deployment through TransportLimits.
#pragma once

#include <chrono>
#include <cstddef>

namespace quorvex::server {

// The request line and all header fields together (431 beyond it).
inline constexpr std::size_t kMaxHeaderBytes = 16 * 1024;
// Bytes read from a connection that the HTTP reader has not taken yet: a
// head in the making, or a part of a chunked body that is still incomplete
// (a chunk-size line with its extensions, the trailer section). A chunk
// line that does not end within it is 400, a trailer section 431; chunk
// data itself passes through and counts against the route's body limit.
inline constexpr std::size_t kMaxUnreadRequestBytes = 2 * kMaxHeaderBytes;
// The extensions of one chunk (";name=value…" after its size; 400 beyond).
inline constexpr std::size_t kMaxChunkExtensionBytes = 1024;
// The request target alone (414 beyond it).
inline constexpr std::size_t kMaxTargetBytes = 8 * 1024;
// Open connections from one client address; further ones are closed at once.
// Not applied behind a trusted reverse proxy, where every client shares its address.
inline constexpr std::size_t kMaxConnectionsPerAddress = 256;
// Open connections in all; the process raises its descriptor limit to fit.
inline constexpr std::size_t kMaxConnections = 20'000;
// After refusing a request whose body was not read, the connection reads and
// drops up to this much (for up to kDrainTime) before it closes, so that a
// client still sending gets to read the refusal instead of a reset.
inline constexpr std::size_t kMaxDrainBytes = 32 * 1024 * 1024;
inline constexpr std::chrono::seconds kDrainTime{5};
// Blocking work waiting for a pool thread; beyond it the request gets 503.
inline constexpr std::size_t kMaxQueuedJobs = 512;

struct TransportLimits {
  // From the connection's first byte (or the end of the previous answer) to
  // the end of the request head.
  std::chrono::milliseconds header_timeout{10'000};
  // A kept-alive connection with no new request for this long is closed.
  std::chrono::milliseconds idle_timeout{30'000};
  // Reading the body once the head is in (a 25 MiB recording on a slow line).
  std::chrono::milliseconds body_timeout{120'000};
  // Writing one piece of an answer to a page that does not read.
  std::chrono::milliseconds write_timeout{30'000};
  // After SIGTERM: how long open answers and streams may still run.
  std::chrono::milliseconds stop_grace{2'000};
  std::size_t max_connections_per_address = kMaxConnectionsPerAddress;
};

}  // namespace quorvex::server
