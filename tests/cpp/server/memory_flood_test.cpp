// A flood of requests the server must refuse, against the real process: bodies
// far over their route's limit and heads of endless header lines. The server
// refuses each while reading it, so its memory never holds them and comes back
// down once the flood is over.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/eventually.hpp"
#include "support/raw_http.hpp"
#include "support/server_process.hpp"

namespace quorvex::server::testing {
namespace {

using quorvex::testing::eventually;

constexpr long kMiB = 1024;  // in KiB, the unit of /proc/<pid>/status

// A field of /proc/<pid>/status in KiB (VmRSS: resident now, VmHWM: its peak).
long status_kib(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

// Starts the peak over from the resident size now, so that the start-up's own
// peak cannot hide the flood's.
bool reset_peak(pid_t pid) {
  std::ofstream clear_refs("/proc/" + std::to_string(pid) + "/clear_refs");
  clear_refs << "5";
  clear_refs.close();
  return static_cast<bool>(clear_refs);
}

constexpr std::size_t kBodyBytes = 32 * 1024 * 1024;  // each post, as in the attack
constexpr std::size_t kPiece = 1024 * 1024;

// The whole declared body, sent until the server ends the connection; the
// refusal, when it could still be read, comes back.
int post_oversized(int port, bool chunked) {
  RawConnection connection(port);
  const std::string head =
      "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" +
      (chunked ? std::string("Transfer-Encoding: chunked\r\n")
               : "Content-Length: " + std::to_string(kBodyBytes) + "\r\n") +
      "\r\n";
  if (!connection.send(head)) return 0;
  const std::string piece(kPiece, 'x');
  char size_line[16];
  std::snprintf(size_line, sizeof size_line, "%zx\r\n", kPiece);
  for (std::size_t sent = 0; sent < kBodyBytes; sent += kPiece) {
    const bool ok = chunked ? connection.send(size_line + piece + "\r\n") : connection.send(piece);
    if (!ok) break;
  }
  const auto answer = connection.read_answer(std::chrono::seconds(10));
  return answer ? answer->status : 0;
}

// A head that never ends: header lines, 2 MiB of them, until the server hangs up.
int send_endless_head(int port) {
  RawConnection connection(port);
  if (!connection.send("GET /healthz HTTP/1.1\r\nHost: x\r\n")) return 0;
  std::string lines;
  for (int i = 0; lines.size() < 64 * 1024; ++i) lines += "X-" + std::to_string(i) + ": 1\r\n";
  for (std::size_t sent = 0; sent < 2 * kPiece; sent += lines.size()) {
    if (!connection.send(lines)) break;
  }
  const auto answer = connection.read_answer(std::chrono::seconds(10));
  return answer ? answer->status : 0;
}

// A chunked body one part of which never ends (`start`, then `endless` bytes,
// 4 MiB of them) until the server hangs up.
int send_endless_chunk_part(int port, const std::string& start, char endless) {
  RawConnection connection(port);
  if (!connection.send("POST /api/auth/login HTTP/1.1\r\nHost: x\r\n"
                       "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
                       start)) {
    return 0;
  }
  const std::string piece(kPiece, endless);
  for (std::size_t sent = 0; sent < 4 * kPiece; sent += kPiece) {
    if (!connection.send(piece)) break;
  }
  const auto answer = connection.read_answer(std::chrono::seconds(10));
  return answer ? answer->status : 0;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Under AddressSanitizer freed memory waits in a quarantine of up to 256 MiB
// and its allocator keeps pages: without these options the resident size
// would measure the sanitizer, not the server.
std::map<std::string, std::string> server_environment() {
  if (!kAddressSanitizer) return {};
  const char* given = std::getenv("ASAN_OPTIONS");
  return {{"ASAN_OPTIONS", std::string(given ? given : "") +
                               ":quarantine_size_mb=0:allocator_release_to_os_interval_ms=100"}};
}

// How near the warm level memory must come back: the sanitizer's shadow of
// the pages the flood touched stays resident, some 20 MiB.
constexpr long kSettledAllowance = (kAddressSanitizer ? 40 : 16) * kMiB;

TEST(MemoryUnderFlood, OversizedBodiesAndEndlessHeadsAreNotHeld) {
  ServerProcess server(server_environment());
  // Once warm (the first refusals have run through every path), the level the
  // flood is measured against.
  EXPECT_EQ(post_oversized(server.port(), false), 413);
  EXPECT_EQ(send_endless_head(server.port()), 431);
  const long before = status_kib(server.pid(), "VmRSS");
  ASSERT_GT(before, 0);
  ASSERT_TRUE(reset_peak(server.pid()));

  // 120 posts of 32 MiB (half of them chunked, so that the limit must hold
  // while reading) and 120 endless heads, 24 connections at a time.
  constexpr int kSenders = 24;
  constexpr int kRoundsEach = 5;
  std::atomic<int> refused{0}, answered_otherwise{0};
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&, s] {
      for (int round = 0; round < kRoundsEach; ++round) {
        for (const int status : {post_oversized(server.port(), (s + round) % 2 == 0),
                                 send_endless_head(server.port())}) {
          if (status == 413 || status == 431) ++refused;
          // 0: the connection ended before its refusal could be read.
          else if (status != 0)
            ++answered_otherwise;
        }
      }
    });
  }
  for (auto& sender : senders) sender.join();
  const long peak = status_kib(server.pid(), "VmHWM");

  EXPECT_EQ(answered_otherwise, 0);
  EXPECT_GT(refused, kSenders * kRoundsEach);  // the flood did reach the limits
  EXPECT_EQ(raw_exchange(server.port(), "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n")->status, 200);

  // Holding what it was sent would take 24 × 32 MiB = 768 MiB at once for the
  // bodies (more for the heads, whose parsed fields cost more than their bytes).
  // Refusing while reading costs each open connection its read buffer and
  // coroutine, well under 1 MiB; the allowance covers that and what the memory
  // allocator keeps around. None of this depends on how busy the machine is:
  // at most 24 connections are open at once however slowly they run.
  EXPECT_LT(peak - before, 64 * kMiB) << "before " << before << " KiB, peak " << peak << " KiB";
  // And back down to near the warm level once the connections are gone.
  long after = 0;
  EXPECT_TRUE(eventually(
      [&] {
        after = status_kib(server.pid(), "VmRSS");
        return after - before < kSettledAllowance;
      },
      20))
      << "before " << before << " KiB, after " << after << " KiB";
}

// Chunk sizes of endless leading zeros, endless extensions, endless trailers:
// each is refused once the read buffer is full, so eight connections at a
// time hold eight small buffers, not what they sent.
TEST(MemoryUnderFlood, EndlessPartsOfChunkedBodiesAreNotHeld) {
  ServerProcess server(server_environment());
  const struct {
    std::string start;
    char endless;
  } parts[] = {{"", '0'}, {"2;x=", 'v'}, {"2\r\n{}\r\n0\r\nX-T: ", 't'}};
  for (const auto& part : parts)
    EXPECT_NE(send_endless_chunk_part(server.port(), part.start, part.endless), 0);
  const long before = status_kib(server.pid(), "VmRSS");
  ASSERT_GT(before, 0);
  ASSERT_TRUE(reset_peak(server.pid()));

  constexpr int kSenders = 8;
  std::atomic<int> refused{0}, answered_otherwise{0};
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&] {
      for (const auto& part : parts) {
        const int status = send_endless_chunk_part(server.port(), part.start, part.endless);
        if (status == 400 || status == 431)
          ++refused;
        else if (status != 0)
          ++answered_otherwise;
      }
    });
  }
  for (auto& sender : senders) sender.join();
  const long peak = status_kib(server.pid(), "VmHWM");

  EXPECT_EQ(answered_otherwise, 0);
  EXPECT_GT(refused, kSenders);
  // Holding it all would take 8 × 4 MiB at once, and more as the buffer
  // doubles while it grows.
  EXPECT_LT(peak - before, 16 * kMiB) << "before " << before << " KiB, peak " << peak << " KiB";
}

}  // namespace
}  // namespace quorvex::server::testing
