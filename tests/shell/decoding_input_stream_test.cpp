// The page scheme's stream for large Brotli values: the whole file however it
// is read, and an error (never an early end) when the value is broken.
#include "shell/linux/decoding_input_stream.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "compress.hpp"
#include "shell/linux/gobject_ptr.hpp"

namespace quorvex::shell::linux_backend {
namespace {

// Text that barely compresses, so that its Brotli value is large.
std::string script_text(std::size_t size) {
  std::string text;
  std::uint32_t state = 2027;
  while (text.size() < size) {
    state = state * 1103515245u + 12345u;
    text += static_cast<char>('a' + (state >> 16) % 26);
  }
  return text;
}

const std::string kScript = script_text(600 * 1024);
const std::string kCompressed = embed::brotli_compress(kScript, 5);

// As the lookup hands it over: the first piece decoded, the rest to come.
GObjectPtr<GInputStream> stream_over(const std::string& value) {
  auto rest = std::make_shared<store::BrotliStream>(value);
  std::string first;
  if (rest->next(first) != store::BrotliStream::Step::more) rest.reset();
  return adopt(decoding_input_stream_new(std::move(first), std::move(rest)));
}

struct Read {
  std::string bytes;
  bool ended = false;  // a read returned 0
  GErrorPtr error;
};

// Reads `stream` `size` bytes at a time until it ends or fails.
Read read_all(GInputStream* stream, std::size_t size) {
  Read read;
  std::string buffer(size, '\0');
  for (;;) {
    GError* error = nullptr;
    const gssize n = g_input_stream_read(stream, buffer.data(), size, nullptr, &error);
    if (n < 0) {
      read.error.reset(error);
      return read;
    }
    if (n == 0) {
      read.ended = true;
      return read;
    }
    read.bytes.append(buffer, 0, static_cast<std::size_t>(n));
  }
}

TEST(DecodingInputStream, GivesTheWholeFileHoweverItIsRead) {
  ASSERT_GE(kCompressed.size(), 256u * 1024) << "the fixture must be a large value";
  for (const std::size_t size : {std::size_t{1000}, std::size_t{64 * 1024}, std::size_t{1 << 20}}) {
    auto stream = stream_over(kCompressed);
    const Read read = read_all(stream.get(), size);
    EXPECT_EQ(read.error, nullptr) << size;
    EXPECT_TRUE(read.ended) << size;
    EXPECT_TRUE(read.bytes == kScript) << "reads of " << size << " bytes";
  }
}

TEST(DecodingInputStream, ABrokenValueEndsInAnErrorNeverAnEarlyEnd) {
  const struct {
    const char* name;
    std::string value;
  } cases[] = {
      {"truncated in the middle", kCompressed.substr(0, kCompressed.size() / 2)},
      {"last byte missing", kCompressed.substr(0, kCompressed.size() - 1)},
      {"bytes after the stream", kCompressed + "tail"},
  };
  for (const auto& c : cases) {
    auto stream = stream_over(c.value);
    const Read read = read_all(stream.get(), 16 * 1024);
    EXPECT_FALSE(read.ended) << c.name;
    ASSERT_NE(read.error, nullptr) << c.name;
    EXPECT_TRUE(g_error_matches(read.error.get(), G_IO_ERROR, G_IO_ERROR_INVALID_DATA)) << c.name;
    EXPECT_LT(read.bytes.size(), kScript.size()) << c.name;
    // Asked again, it still fails: the stream never turns into a short file.
    char byte = 0;
    GError* again = nullptr;
    EXPECT_EQ(g_input_stream_read(stream.get(), &byte, 1, nullptr, &again), -1) << c.name;
    GErrorPtr owned(again);
  }
}

// WebKit reads the answer asynchronously, which GIO runs on a worker thread.
TEST(DecodingInputStream, ReadsAsynchronouslyAsWebKitDoes) {
  auto stream = stream_over(kCompressed);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  struct Reading {
    GMainLoop* loop;
    std::string bytes;
    bool failed = false;
  } reading{loop, {}, false};
  struct Next {
    static void read(GInputStream* source, Reading* reading) {
      g_input_stream_read_bytes_async(source, 32 * 1024, G_PRIORITY_DEFAULT, nullptr, &Next::done,
                                      reading);
    }
    static void done(GObject* source, GAsyncResult* result, gpointer data) {
      auto* reading = static_cast<Reading*>(data);
      GError* error = nullptr;
      GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
      if (bytes == nullptr) {
        g_error_free(error);
        reading->failed = true;
        g_main_loop_quit(reading->loop);
        return;
      }
      gsize size = 0;
      const auto* data_bytes = static_cast<const char*>(g_bytes_get_data(bytes, &size));
      reading->bytes.append(data_bytes, size);
      g_bytes_unref(bytes);
      if (size == 0) {
        g_main_loop_quit(reading->loop);
        return;
      }
      read(G_INPUT_STREAM(source), reading);
    }
  };
  Next::read(stream.get(), &reading);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  EXPECT_FALSE(reading.failed);
  EXPECT_TRUE(reading.bytes == kScript);
}

}  // namespace
}  // namespace quorvex::shell::linux_backend
