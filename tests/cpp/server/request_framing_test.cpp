// How the server frames requests, checked byte for byte over raw sockets:
// anything two HTTP readers could split differently is refused with 400 and a
// closed connection, so nothing after it can be read as a request of its own.
#include <gtest/gtest.h>

#include <chrono>

#include "support/api_client.hpp"
#include "support/raw_http.hpp"
#include "support/server_process.hpp"
#include "support/shared_server.hpp"

namespace quorvex::server::testing {
namespace {

// Sends hand-written bytes to one server through server_ and checks the status, the connection's
// fate and how soon the answer comes. Raw sockets are used because an ordinary client would
// correct or refuse to send much of this. Tests that expect a refusal open a fresh connection per
// case, since the server closes it afterwards. Effects on accounts are read straight from the
// database with users(), not through the API. The tests share that database, so accounts made by
// one are still counted in the next.
class RequestFraming : public SharedServerTest<RequestFraming> {
 protected:
  static int port() { return server_->port(); }
  static std::size_t users() {
    return std::stoul(query_column(server_->database(), "SELECT count(*) FROM users").at(0));
  }
};

// A registration hidden where a lenient reader would see a second request.
const std::string kSmuggled =
    "POST /api/auth/register HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
    "Content-Length: 63\r\n\r\n"
    R"({"email":"smuggled@example.com","password":"smuggled pass 1"})";

TEST_F(RequestFraming, AmbiguousHeadsAreRefusedAndTheConnectionCloses) {
  // The request is a std::string because one case holds a NUL, at which a C string would end. Its
  // explicit length of 44 is 23 bytes of request line, 9 of Host, 8 of "X-A: a", NUL and "b", and
  // 4 for the two line ends.
  const struct {
    const char* what;
    std::string request;
  } cases[] = {
      {"body on GET", "GET /healthz HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                          std::to_string(kSmuggled.size()) + "\r\n\r\n" + kSmuggled},
      {"body on HEAD", "HEAD /healthz HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                           std::to_string(kSmuggled.size()) + "\r\n\r\n" + kSmuggled},
      {"body on OPTIONS", "OPTIONS /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                              std::to_string(kSmuggled.size()) + "\r\n\r\n" + kSmuggled},
      {"chunked GET",
       "GET /healthz HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
       "0\r\n\r\n" +
           kSmuggled},
      {"hex length", "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Length: 0x10\r\n\r\n"},
      {"signed length", "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Length: +0\r\n\r\n"},
      {"length list", "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Length: 2, 2\r\n\r\n{}"},
      {"two lengths",
       "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n"
       "Content-Length: 3\r\n\r\n{}"},
      {"same length twice",
       "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n"
       "Content-Length: 2\r\n\r\n{}"},
      {"length and chunked",
       "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n"
       "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
      {"chunked then identity",
       "POST /api/auth/login HTTP/1.1\r\nHost: x\r\n"
       "Transfer-Encoding: chunked, identity\r\n\r\n0\r\n\r\n"},
      {"two encodings",
       "POST /api/auth/login HTTP/1.1\r\nHost: x\r\n"
       "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
      {"chunked on HTTP/1.0",
       "POST /api/auth/login HTTP/1.0\r\nHost: x\r\n"
       "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
      {"NUL in a value", std::string("GET /healthz HTTP/1.1\r\nHost: x\r\nX-A: a\0b\r\n\r\n", 44)},
      {"space in a name", "GET /healthz HTTP/1.1\r\nHost: x\r\nX A: b\r\n\r\n"},
      {"space before the colon", "GET /healthz HTTP/1.1\r\nHost : x\r\n\r\n"},
      {"no Host", "GET /healthz HTTP/1.1\r\n\r\n"},
      {"two Hosts", "GET /healthz HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n"},
      {"bad request line", "GET /healthz HTTP/1.1 extra\r\nHost: x\r\n\r\n"},
      {"unknown version", "GET /healthz HTTP/2.0\r\nHost: x\r\n\r\n"},
      {"no target", "GET  HTTP/1.1\r\nHost: x\r\n\r\n"},
      {"bare LF line ends", "GET /healthz HTTP/1.1\nHost: x\n\n"},
  };
  for (const auto& bad : cases) {
    SCOPED_TRACE(bad.what);
    // The clock starts before the connection opens, so the one-second bound covers the whole
    // exchange. The 3s waits are longer on purpose: a slow refusal is still read and then fails on
    // time, not as a missing answer.
    const auto started = std::chrono::steady_clock::now();
    RawConnection connection(port());
    ASSERT_TRUE(connection.send(bad.request));
    const auto answer = connection.read_answer(3s);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 400);
    EXPECT_EQ(answer->header("connection"), "close");
    EXPECT_TRUE(connection.closed_by_server(3s));
    // Refused as soon as the head shows the fault, not after a time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  }
  // This is an absolute count, so it holds only while no earlier test has registered anyone on the
  // shared server; PipelinedRequestsInOneWriteAreAllAnsweredInOrder, which adds two, has to run
  // later.
  EXPECT_EQ(users(), 0u) << "a smuggled registration was carried out";
}

TEST_F(RequestFraming, APostWithoutLengthHasAnEmptyBodyAndIsAnsweredAtOnce) {
  // With neither Content-Length nor Transfer-Encoding, an HTTP/1.1 request has no body. A server
  // that waited for one would overrun the second allowed here.
  const auto started = std::chrono::steady_clock::now();
  const auto answer = raw_exchange(port(), "POST /api/auth/logout HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->status, 200) << answer->body;
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

TEST_F(RequestFraming, AHalfClosedRequestStillGetsItsAnswer) {
  RawConnection connection(port());
  ASSERT_TRUE(connection.send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));
  // The server now reads end of input right after a complete request. It must take that as "no
  // more requests", not as a client that has gone away.
  connection.shut_write();
  const auto answer = connection.read_answer();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, "ok\n");
}

TEST_F(RequestFraming, PipelinedRequestsInOneWriteAreAllAnsweredInOrder) {
  // Taken first because other tests may have left accounts behind; only the difference of two is
  // checked.
  const std::size_t before = users();
  std::string both;
  for (const char* who : {"pipe1", "pipe2"}) {
    const std::string body =
        std::string(R"({"email":")") + who + R"(@example.com","password":"pipelined pass 1"})";
    // The length must be exact, since the next request starts at the byte after the body: here 59
    // bytes for either address. The addresses differ so that both sign-ups can create a row.
    both +=
        "POST /api/auth/register HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
  }
  both += "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
  RawConnection connection(port());
  ASSERT_TRUE(connection.send(both));
  for (const int expected : {200, 200, 200}) {
    const auto answer = connection.read_answer();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, expected) << answer->body;
  }
  EXPECT_EQ(users(), before + 2);
}

TEST_F(RequestFraming, AbsoluteFormTargetsAreServed) {
  // The target is a whole URL, the form used towards proxies, and must reach the same route as
  // plain /healthz. Its authority differs from the Host value "x", and the request is served all
  // the same.
  const auto answer = raw_exchange(port(), "GET http://127.0.0.1:" + std::to_string(port()) +
                                               "/healthz HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, "ok\n");
}

TEST_F(RequestFraming, AWrongMethodIs405WithAllow) {
  const struct {
    const char* request;
    const char* allowed;
  } cases[] = {
      {"DELETE /api/auth/me HTTP/1.1\r\nHost: x\r\n\r\n", "GET"},
      {"GET /api/auth/login HTTP/1.1\r\nHost: x\r\n\r\n", "POST"},
      {"PUT /pages/app.html HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", "GET"},
  };
  for (const auto& wrong : cases) {
    SCOPED_TRACE(wrong.request);
    const auto answer = raw_exchange(port(), wrong.request);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 405);
    // A search rather than an equality, so the route may list further methods beside the expected
    // one.
    EXPECT_NE(answer->header("allow").find(wrong.allowed), std::string::npos)
        << answer->header("allow");
  }
}

TEST_F(RequestFraming, OversizedHeadsAreRefusedWith431) {
  const std::string huge_value(20 * 1024, 'a');
  std::string many = "GET /healthz HTTP/1.1\r\nHost: x\r\n";
  // Each line is tiny, so no single field is to blame: 3000 lines of 8 to 11 bytes make 31,890
  // bytes together. The blank line that ends the head is added in the loop below.
  for (int i = 0; i < 3000; ++i) many += "X-" + std::to_string(i) + ": 1\r\n";
  for (const std::string& request :
       {"GET /healthz HTTP/1.1\r\nHost: x\r\nX-Big: " + huge_value + "\r\n\r\n", many + "\r\n"}) {
    RawConnection connection(port());
    // The result is ignored because the server may refuse and close before all of the head is
    // written; the answer is what counts.
    connection.send(request);
    const auto answer = connection.read_answer();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 431);
    EXPECT_TRUE(connection.closed_by_server());
  }
  const auto long_target =
      raw_exchange(port(), "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(long_target.has_value());
  // The 9001-character target is shorter than the 20,480-byte header value above, yet it has its
  // own status: 414 is for the target, 431 for the header fields.
  EXPECT_EQ(long_target->status, 414);
}

// Parts of a chunked body that never end (or end far too late) are refused
// while they come, each with its status, not buffered until the body time-out.
TEST_F(RequestFraming, EndlessPartsOfAChunkedBodyAreRefusedWhileTheyCome) {
  const std::string head =
      "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
      "Transfer-Encoding: chunked\r\n\r\n";
  // None of the endless characters is a line end, so the line being read never finishes. Leading
  // zeros keep the chunk size at 0 however many come, so a limit on the value alone would never
  // stop them. The trailer gets 431 because it consists of header fields.
  const struct {
    const char* what;
    std::string start;  // sent once, then `endless` over and over
    char endless;
    int status;
  } cases[] = {
      {"leading zeros of a chunk size", "", '0', 400},
      {"a chunk extension", "2;name=", 'v', 400},
      {"a chunk extension after a first chunk", "2\r\n{}\r\n1;x=", 'v', 400},
      {"the trailer section", "2\r\n{}\r\n0\r\nX-Trailer: ", 't', 431},
  };
  for (const auto& endless : cases) {
    SCOPED_TRACE(endless.what);
    RawConnection connection(port());
    ASSERT_TRUE(connection.send(head + endless.start));
    // 128 pieces of 64 KiB make the 8 MiB. A send that fails ends the loop early, as the server
    // has then stopped taking data.
    const std::string piece(64 * 1024, endless.endless);
    // Sent until the server answers, far past any sensible size (8 MiB).
    for (int i = 0; i < 128 && connection.send(piece); ++i) {
    }
    // The answer has to survive although the client was still sending: closing a socket with
    // unread input can reset the connection and lose what was written to it.
    const auto answer = connection.read_answer(5s);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, endless.status);
    EXPECT_EQ(answer->header("connection"), "close");
  }
}

TEST_F(RequestFraming, ChunkExtensionsAndTrailersOfSensibleSizeAreRead) {
  const std::string body = R"({"identifier":"nobody@example.com","password":"not the password"})";
  char size[16];
  // Chunk sizes are hexadecimal: the 65-byte body gives "41", and the second case sends it as
  // "000041", which must mean the same.
  std::snprintf(size, sizeof size, "%zx", body.size());
  const struct {
    const char* what;
    std::string chunked;
    int status;
  } cases[] = {
      {"plain", std::string(size) + "\r\n" + body + "\r\n0\r\n\r\n", 401},
      {"leading zeros and extensions",
       "0000" + std::string(size) + ";a=b;c=\"d\"\r\n" + body + "\r\n0;end\r\nX-T: 1\r\n\r\n", 401},
      {"an extension over its bound",
       std::string(size) + ";a=" + std::string(2000, 'e') + "\r\n" + body + "\r\n0\r\n\r\n", 400},
  };
  for (const auto& request : cases) {
    SCOPED_TRACE(request.what);
    const auto answer = raw_exchange(
        port(),
        "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
        "Transfer-Encoding: chunked\r\n\r\n" +
            request.chunked);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, request.status) << answer->body;
  }
}

TEST_F(RequestFraming, BodiesOverTheRouteLimitAreRefusedBeforeTheyAreRead) {
  // Declared too large: the answer comes before a byte of the body is sent.
  const struct {
    const char* path;
    std::size_t declared;
  } declared[] = {{"/api/auth/login", 17 * 1024},
                  {"/api/open-day/submit", 65 * 1024},
                  {"/api/applicant/submit", 11 * 1024 * 1024}};
  for (const auto& route : declared) {
    SCOPED_TRACE(route.path);
    RawConnection connection(port());
    // The JSON type is sent even to /api/applicant/submit, which takes multipart forms, so the
    // size must be refused whatever the type.
    connection.send(std::string("POST ") + route.path +
                    " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " +
                    std::to_string(route.declared) + "\r\n\r\n");
    const auto answer = connection.read_answer(2s);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 413);
    EXPECT_EQ(answer->header("connection"), "close");
  }
  // Chunked: refused once the pieces pass the limit, while reading.
  RawConnection chunked(port());
  chunked.send(
      "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
      "Transfer-Encoding: chunked\r\n\r\n");
  const std::string piece(4096, ' ');
  // Five chunks of 4096 bytes, each headed "1000", make 20,480, more than the 17,408 refused for
  // this route above. No closing zero chunk follows, so the answer must come in the middle of the
  // body.
  for (int i = 0; i < 5; ++i) {
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    chunked.send(size + piece + "\r\n");
  }
  const auto answer = chunked.read_answer(2s);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->status, 413);
}

TEST_F(RequestFraming, ErrorAnswersEchoNothingOfThePath) {
  // (Page paths fall back to index.html here; PageFolder checks their 404.)
  for (const std::string& path :
       {std::string("/api/nothing/%00%ff%fe<script>"), std::string("/api/nothing/%00%c3%28")}) {
    SCOPED_TRACE(path);
    const auto answer = raw_exchange(port(), "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 404);
    EXPECT_EQ(answer->body.find("script"), std::string::npos) << answer->body;
    EXPECT_EQ(answer->body.find("nothing"), std::string::npos) << answer->body;
    // Searched as a char: the string "\0" would count as empty and be found at position 0 in every
    // body.
    EXPECT_EQ(answer->body.find('\0'), std::string::npos);
  }
}

}  // namespace
}  // namespace quorvex::server::testing
