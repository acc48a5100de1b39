// The shell's loopback media server: files only under its token, byte ranges
// as the page media source asks for them, nothing but GET and HEAD.
#include "shell/linux/media/media_server.hpp"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "store/embedded_assets.hpp"
#include "store/key_table.hpp"

namespace quorvex::shell::media {
namespace {

constexpr std::string_view kOrigin = "quorvex://localhost";
// Distinct bytes, so a wrong part shows.
const std::string kVideo = [] {
  // 3000 does not divide evenly by 26, and neither does 1000: byte 1000 is 'm' (1000 % 26 = 12),
  // so a slice taken from the start or shifted by one byte cannot match.
  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes += static_cast<char>('a' + i % 26);
  return bytes;
}();

// The clip stored as it is in an embedded table: its answers are slices of
// the blob itself. The caption is a file the source loads (as a folder would).
constexpr std::string_view kCaption = "WEBVTT\n\n00:00.000 --> 00:01.000\nhello\n";

class MediaFiles final : public store::AssetSource {
 public:
  MediaFiles()
      : entries_{{"/assets/videos/clip.mp4", 0, kVideo.size(), true}},
        slots_(store::build_key_slots({entries_[0].key})),
        table_({entries_, slots_, kVideo}) {}

  std::optional<std::string> load(std::string_view key) const override {
    if (key == "/assets/videos/caption.vtt") return std::string(kCaption);
    return table_.load(key);
  }
  std::optional<std::string_view> in_place(std::string_view key) const override {
    return table_.in_place(key);
  }

 private:
  std::vector<store::EmbeddedEntry> entries_;
  std::vector<std::uint32_t> slots_;
  store::EmbeddedAssets table_;
};

const MediaFiles kFiles;

// As the shell answers: the page scheme's lookup, the query taking no part.
store::LookupResult answer(std::string_view url) {
  return store::lookup_path_in_place(kFiles, store::page_path_of(url, kOrigin));
}

struct Reply {
  guint status = 0;
  std::string body;
  std::string content_range;
};

class MediaServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // A null server fails the assertion below, which ends SetUp and keeps the test body from
    // running with nothing to ask.
    server_ = MediaServer::start(answer, kOrigin, error);
    ASSERT_TRUE(server_) << error;
  }

  // Sends one request from another thread while this one runs the server.
  Reply ask(const std::string& method, const std::string& address, const char* range = nullptr) {
    // The client thread fills this by reference; it is read only after join.
    Reply reply;
    std::atomic<bool> done = false;
    std::thread client([&] {
      // The session gets a context of its own, so its I/O does not land on the default context
      // that the test thread is iterating for the server.
      GMainContext* context = g_main_context_new();
      g_main_context_push_thread_default(context);
      SoupSession* session = soup_session_new();
      SoupMessage* message = soup_message_new(method.c_str(), address.c_str());
      if (range != nullptr) {
        soup_message_headers_replace(soup_message_get_request_headers(message), "Range", range);
      }
      GBytes* body = soup_session_send_and_read(session, message, nullptr, nullptr);
      reply.status = soup_message_get_status(message);
      if (body != nullptr) {
        reply.body.assign(static_cast<const char*>(g_bytes_get_data(body, nullptr)),
                          g_bytes_get_size(body));
        g_bytes_unref(body);
      }
      const char* content_range =
          soup_message_headers_get_one(soup_message_get_response_headers(message), "Content-Range");
      reply.content_range = content_range != nullptr ? content_range : "";
      g_object_unref(message);
      g_object_unref(session);
      g_main_context_pop_thread_default(context);
      g_main_context_unref(context);
      done = true;
      // The loop below may be blocked in an iteration with no events left. Setting done first and
      // waking it second lets it see the flag; the other order could leave it asleep.
      g_main_context_wakeup(nullptr);
    });
    while (!done) g_main_context_iteration(nullptr, TRUE);
    client.join();
    return reply;
  }

  std::string file(const std::string& key) { return server_->base_address() + key; }

  std::unique_ptr<MediaServer> server_;
};

TEST_F(MediaServerTest, AnswersFilesAndByteRangesUnderItsToken) {
  const std::string clip = file("/assets/videos/clip.mp4?v=2");
  const Reply whole = ask("GET", clip);
  EXPECT_EQ(whole.status, 200u);
  EXPECT_EQ(whole.body, kVideo);

  struct Case {
    const char* range;
    std::size_t first, length;
    const char* content_range;
  };
  for (const Case& c : {Case{"bytes=0-0", 0, 1, "bytes 0-0/3000"},
                        Case{"bytes=1000-1999", 1000, 1000, "bytes 1000-1999/3000"},
                        Case{"bytes=2999-", 2999, 1, "bytes 2999-2999/3000"},
                        Case{"bytes=-1", 2999, 1, "bytes 2999-2999/3000"}}) {
    const Reply part = ask("GET", clip, c.range);
    EXPECT_EQ(part.status, 206u) << c.range;
    EXPECT_EQ(part.body, kVideo.substr(c.first, c.length)) << c.range;
    EXPECT_EQ(part.content_range, c.content_range) << c.range;
  }

  const Reply past_the_end = ask("GET", clip, "bytes=3000-");
  EXPECT_EQ(past_the_end.status, 416u);
  EXPECT_EQ(past_the_end.content_range, "bytes */3000");
}

TEST_F(MediaServerTest, AnswersLoadedFilesAsWell) {
  const Reply caption = ask("GET", file("/assets/videos/caption.vtt"), "bytes=8-");
  EXPECT_EQ(caption.status, 206u);
  EXPECT_EQ(caption.body, kCaption.substr(8));
}

TEST_F(MediaServerTest, RefusesEverythingElse) {
  const std::string base = server_->base_address();
  const std::string token = base.substr(base.rfind('/') + 1);
  ASSERT_EQ(token.size(), 32u);
  std::string wrong_token = token;
  // Swapping in a character known to differ keeps the length at 32, so only the value can cause
  // the refusal.
  wrong_token[0] = wrong_token[0] == 'a' ? 'b' : 'a';
  const std::string root = base.substr(0, base.rfind('/'));

  EXPECT_EQ(ask("GET", root + "/assets/videos/clip.mp4?v=2").status, 404u);
  EXPECT_EQ(ask("GET", root + "/" + wrong_token + "/assets/videos/clip.mp4?v=2").status, 404u);
  EXPECT_EQ(ask("GET", root + "/" + token).status, 404u);
  EXPECT_EQ(ask("POST", file("/assets/videos/clip.mp4?v=2")).status, 405u);
  // The 500 is answer's own status: the token was accepted and the lookup's failure is passed on
  // unchanged.
  EXPECT_EQ(ask("GET", file("/assets/videos/missing.mp4")).status, 500u);
}

}  // namespace
}  // namespace quorvex::shell::media
