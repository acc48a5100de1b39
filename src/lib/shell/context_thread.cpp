#include "context_thread.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>

namespace quorvex::shell {
namespace {

struct ThreadJob {
  const std::function<std::unique_ptr<AppContext>()>* build;
  ContextBuild result;
};

void* run_job(void* argument) {
  auto* job = static_cast<ThreadJob*>(argument);
  try {
    job->result.context = (*job->build)();
    job->result.outcome = job->result.context ? ContextBuild::Outcome::built
                                              : ContextBuild::Outcome::panicked;
    if (!job->result.context) job->result.error = "no context was produced";
  } catch (const std::exception& failure) {
    job->result.outcome = ContextBuild::Outcome::panicked;
    job->result.error = failure.what();
  } catch (...) {
    job->result.outcome = ContextBuild::Outcome::panicked;
    job->result.error = "unknown failure";
  }
  return nullptr;
}

ContextBuild thread_unavailable(int code) {
  ContextBuild result;
  result.outcome = ContextBuild::Outcome::thread_unavailable;
  result.error = std::strerror(code);
  return result;
}

}  // namespace

ContextBuild build_context_on_large_stack(
    const std::function<std::unique_ptr<AppContext>()>& build) {
  pthread_attr_t attributes;
  if (int code = pthread_attr_init(&attributes); code != 0) return thread_unavailable(code);
  int code = pthread_attr_setstacksize(&attributes, kContextThreadStackBytes);
  ThreadJob job{.build = &build, .result = {}};
  pthread_t thread;
  if (code == 0) code = pthread_create(&thread, &attributes, run_job, &job);
  pthread_attr_destroy(&attributes);
  if (code != 0) return thread_unavailable(code);

  pthread_setname_np(thread, "context-create");  // only a debugging aid; failure is harmless
  pthread_join(thread, nullptr);
  return std::move(job.result);
}

}  // namespace quorvex::shell
