/*
 * Runs the caller's builder on a thread of its own and turns each outcome into a `ContextBuild`.
 * The job on the caller's stack carries the builder in and the result out, and the join keeps it
 * alive until the thread has ended.
 */
#include "context_thread.hpp"

#include <pthread.h>

#include <exception>
#include <system_error>

namespace quorvex::shell {
namespace {

struct ThreadJob {
  const std::function<std::unique_ptr<AppContext>()>* build = nullptr;
  ContextBuild result;
};

void panicked(ContextBuild& result, std::string reason) {
  result.outcome = ContextBuild::Outcome::panicked;
  result.error = std::move(reason);
}

// The thread's body: nothing may unwind out of it. It names itself before
// anything else, so nothing it runs can see it unnamed.
void* run_job(void* argument) {
  // Linux limits thread names to 16 bytes with the terminator; this one takes 15.
  pthread_setname_np(pthread_self(), "context-create");  // a debugging aid; failing is harmless
  auto* job = static_cast<ThreadJob*>(argument);
  try {
    job->result.context = (*job->build)();
    if (job->result.context) {
      job->result.outcome = ContextBuild::Outcome::built;
    } else {
      // A null context counts as a failure, so `built` implies a non-null pointer.
      panicked(job->result, "no context was produced");
    }
  } catch (const std::exception& failure) {
    panicked(job->result, failure.what());
  } catch (...) {
    panicked(job->result, "unknown failure");
  }
  return nullptr;
}

// `code` is the value a pthread call returned; these functions report errors that way and not
// through `errno`.
ContextBuild thread_unavailable(int code) {
  ContextBuild result;
  result.outcome = ContextBuild::Outcome::thread_unavailable;
  result.error = std::system_category().message(code);
  return result;
}

}  // namespace

ContextBuild build_context_on_large_stack(
    const std::function<std::unique_ptr<AppContext>()>& build) {
  pthread_attr_t attributes{};
  if (const int code = pthread_attr_init(&attributes); code != 0) {
    return thread_unavailable(code);
  }
  ThreadJob job{.build = &build, .result = {}};
  pthread_t thread{};
  int code = pthread_attr_setstacksize(&attributes, kContextThreadStackBytes);
  if (code == 0) {
    code = pthread_create(&thread, &attributes, run_job, &job);
  }
  // Attributes are no longer needed once creation was tried, so both the failure and the success
  // path release them here.
  pthread_attr_destroy(&attributes);
  if (code != 0) {
    return thread_unavailable(code);
  }

  // The result may be read only after the join, when the thread has finished writing it.
  pthread_join(thread, nullptr);
  return std::move(job.result);
}

}  // namespace quorvex::shell
