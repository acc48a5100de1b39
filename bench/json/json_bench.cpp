// How the strict JSON reader's time grows with the text: arrays of n empty
// objects (the shape that made the old duplicate-key check quadratic) and of
// n small objects with keys, at n, 2n, 4n, 8n. Each time is printed as a
// ratio against nlohmann's plain parser on the same text in the same run: a
// ratio that stays flat as n grows means the reader is linear like the
// reference; one that doubles with n means it is quadratic.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "http/strict_json.hpp"

namespace {

using Clock = std::chrono::steady_clock;

std::string array_of(std::size_t count, const std::string& element) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) text += (i ? "," : "") + element;
  return text + "]";
}

template <typename Parse>
double best_seconds(Parse parse) {
  double best = 1e9;
  for (int run = 0; run < 5; ++run) {
    const auto start = Clock::now();
    parse();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main() {
  const quorvex::server::JsonShapeLimits unbounded{64, 100'000'000};
  std::printf("%-28s %10s %12s %12s %8s\n", "text", "elements", "strict s", "plain s", "ratio");
  for (const char* element : {"{}", R"({"a":1,"b":[true,"x"]})"}) {
    for (const std::size_t n : {25'000u, 50'000u, 100'000u, 200'000u}) {
      const std::string text = array_of(n, element);
      const double strict = best_seconds([&] {
        if (!quorvex::server::parse_strict_json(text, unbounded)) std::abort();
      });
      const double plain = best_seconds([&] {
        if (nlohmann::json::parse(text).is_discarded()) std::abort();
      });
      std::printf("%-28s %10zu %12.4f %12.4f %8.2f\n", element, n, strict, plain, strict / plain);
    }
  }
  return 0;
}
