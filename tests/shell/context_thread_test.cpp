// The one-shot context thread: its stack, its name, and what happens when the
// construction running on it fails.
#include "shell/context_thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <array>
#include <functional>
#include <stdexcept>
#include <string>

#include "shell/page_origin.hpp"
#include "store/embedded_pages.hpp"

namespace quorvex::shell {
namespace {

// The fixture page set, embedded into this test.
std::unique_ptr<AppContext> fixture_context() {
  // Each call builds a fresh context on the calling thread, which in the first test is the thread
  // under test.
  return std::make_unique<AppContext>(make_app_context(store::embedded_pages(), kPageOrigin));
}

TEST(ContextThread, BuildsTheContextOnAThreadWithAnEightMebibyteStack) {
  std::size_t stack_bytes = 0;
  std::string thread_name;
  pthread_t builder_thread{};
  // The callback writes to the test's locals by reference, and they are read once the call has
  // returned. This relies on the call waiting until the callback is done.
  ContextBuild built = build_context_on_large_stack([&] {
    builder_thread = pthread_self();
    pthread_attr_t attributes;
    // Reads the attributes of the running thread, so the stack size is the one really in force
    // rather than the one asked for. The attribute object has to be destroyed afterwards because
    // filling it can allocate memory.
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack_bytes);
    pthread_attr_destroy(&attributes);
    // Linux limits thread names to 16 bytes with the terminator; "context-create" needs 15.
    std::array<char, 16> name{};
    pthread_getname_np(pthread_self(), name.data(), name.size());
    thread_name = name.data();
    return fixture_context();
  });

  // Has to be an ASSERT: the checks below dereference built.context, which is null after a
  // failure.
  ASSERT_EQ(built.outcome, ContextBuild::Outcome::built) << built.error;
  EXPECT_FALSE(pthread_equal(builder_thread, pthread_self()));
  // At least, not exactly, since the system may provide a larger stack than requested.
  EXPECT_GE(stack_bytes, std::size_t{8} * 1024 * 1024);
  EXPECT_EQ(thread_name, "context-create");
  EXPECT_EQ(built.context->window.label, "main");
  EXPECT_EQ(built.context->window.start_url, "quorvex://localhost/pages/app.html");
  EXPECT_TRUE(built.context->permissions.allows("main", Capability::microphone));
  EXPECT_TRUE(built.context->assets.load("/pages/app.html").has_value());
}

TEST(ContextThread, AFailureInsideTheConstructionIsReportedAsAPanic) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<AppContext>()> build;
    const char* error;
  };
  // The three ways to fail: a standard exception passes on its what() text, anything else thrown
  // gets a fixed text, and a builder that returns null without throwing counts as a failure too.
  const Case cases[] = {
      {"exception",
       []() -> std::unique_ptr<AppContext> { throw std::runtime_error("asset table is corrupt"); },
       "asset table is corrupt"},
      {"non-standard exception", []() -> std::unique_ptr<AppContext> { throw 42; },
       "unknown failure"},
      {"no context", [] { return std::unique_ptr<AppContext>(); }, "no context was produced"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The exception must be caught on the builder thread: one that left the thread's function
    // would end the whole test program.
    ContextBuild built = build_context_on_large_stack(c.build);
    EXPECT_EQ(built.outcome, ContextBuild::Outcome::panicked);
    EXPECT_EQ(built.error, c.error);
    EXPECT_EQ(built.context, nullptr);
  }
}

}  // namespace
}  // namespace quorvex::shell
