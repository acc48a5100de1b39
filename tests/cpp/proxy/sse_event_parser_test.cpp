// The event parser must give the same events however the bytes are cut up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "proxy/sse_event_parser.hpp"

namespace quorvex::server {
namespace {

// `data` and `types` run in parallel: entry i of both describes event i. A type is empty when the
// stream names none.
struct Case {
  const char* name;
  std::string stream;
  std::vector<std::string> data;  // expected events' data
  std::vector<std::string> types;
};

// Needs cut_a <= cut_b <= stream.size(). Equal cuts give an empty piece, which must do no harm.
// "data:\n\n" cut at 2 and 5 is fed as "da", "ta:" and "\n\n".
std::vector<SseEvent> parse_in_pieces(const std::string& stream, std::size_t cut_a,
                                      std::size_t cut_b) {
  std::vector<SseEvent> events;
  SseEventParser parser([&](const SseEvent& event) {
    events.push_back(event);
    return true;
  });
  parser.feed(std::string_view(stream).substr(0, cut_a));
  parser.feed(std::string_view(stream).substr(cut_a, cut_b - cut_a));
  parser.feed(std::string_view(stream).substr(cut_b));
  return events;
}

// A block holding only a comment gives no event, several data lines are joined with LF, and an
// event without its closing blank line is dropped.
const std::vector<Case>& cases() {
  static const std::vector<Case> table{
      {"lf", "data: {\"a\":1}\n\ndata: [DONE]\n\n", {"{\"a\":1}", "[DONE]"}, {"", ""}},
      {"crlf", "data: one\r\n\r\ndata: two\r\n\r\n", {"one", "two"}, {"", ""}},
      {"cr only", "data: one\r\rdata: two\r\r", {"one", "two"}, {"", ""}},
      {"comments and fields",
       ": keep-alive\n\nevent: message\nid: 7\nretry: 10\ndata: x\n\n",
       {"x"},
       {"message"}},
      {"multi-line data", "data: {\"a\":\ndata: 1}\n\n", {"{\"a\":\n1}"}, {""}},
      {"no blank after colon", "data:tight\n\n", {"tight"}, {""}},
      {"empty data line", "data:\n\n", {""}, {""}},
      {"error event type",
       "event: error\ndata: {\"message\":\"x\"}\n\n",
       {"{\"message\":\"x\"}"},
       {"error"}},
      {"unfinished last event dropped", "data: one\n\ndata: two\n", {"one"}, {""}},
      {"chinese text", "data: 电压偏差\n\n", {"电压偏差"}, {""}},
  };
  return table;
}

TEST(SseEventParser, SameEventsAtEveryCutOfTheInput) {
  for (const Case& c : cases()) {
    for (std::size_t a = 0; a <= c.stream.size(); ++a) {
      // Starting at `a` keeps the cuts in order, so the length of the middle piece cannot wrap
      // around. A 7-byte stream is tried in 36 ways.
      for (std::size_t b = a; b <= c.stream.size(); ++b) {
        const std::vector<SseEvent> events = parse_in_pieces(c.stream, a, b);
        // Must be an ASSERT, as the loop below indexes the expected lists by the parsed events.
        ASSERT_EQ(events.size(), c.data.size()) << c.name << " cut at " << a << "," << b;
        for (std::size_t i = 0; i < events.size(); ++i) {
          EXPECT_EQ(events[i].data, c.data[i]) << c.name << " cut at " << a << "," << b;
          EXPECT_EQ(events[i].type, c.types[i]) << c.name;
        }
      }
    }
  }
}

TEST(SseEventParser, StopsWhenTheHandlerSaysSo) {
  int seen = 0;
  // Returns true for the first event and false for the second, so the third is never delivered.
  SseEventParser parser([&](const SseEvent&) { return ++seen < 2; });
  EXPECT_FALSE(parser.feed("data: 1\n\ndata: 2\n\ndata: 3\n\n"));
  EXPECT_EQ(seen, 2);
  // The stop is lasting: later input is refused without calling the handler.
  EXPECT_FALSE(parser.feed("data: 4\n\n"));
  EXPECT_EQ(seen, 2);
}

TEST(SseEventParser, RefusesALineLongerThanItsLimit) {
  int seen = 0;
  // The handler always returns true, so a refusal can only come from the 16-byte limit. "data:
  // short" has 11 bytes; the next line has 70 and is refused although its line end never arrives.
  SseEventParser parser([&](const SseEvent&) { return ++seen > 0; }, 16);
  EXPECT_TRUE(parser.feed("data: short\n\n"));
  EXPECT_FALSE(parser.feed("data: " + std::string(64, 'x')));
  EXPECT_TRUE(parser.overflowed());
  EXPECT_EQ(seen, 1);
}

}  // namespace
}  // namespace quorvex::server
