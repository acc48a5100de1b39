/*
 * Turns scenario text into a Scenario and back into a list of names. scenario_marker cuts the text
 * between the brackets out of a longer message, in the form that parse_scenario reads. Parsing and
 * the name list share one table, so an entry added there is accepted and listed at once. Malformed
 * text gives nullopt, not an exception.
 */
#include "scenario.hpp"

#include <array>
#include <charconv>
#include <utility>

namespace fake_upstream {
namespace {

const std::array<std::pair<std::string_view, ScenarioKind>, 16> kNames{{
    {"normal", ScenarioKind::normal},
    {"split-events", ScenarioKind::split_events},
    {"split-utf8", ScenarioKind::split_utf8},
    {"crlf", ScenarioKind::crlf},
    {"keepalive", ScenarioKind::keepalive},
    {"error-event", ScenarioKind::error_event},
    {"drop", ScenarioKind::drop},
    {"slow-start", ScenarioKind::slow_start},
    {"slow", ScenarioKind::slow},
    {"stall", ScenarioKind::stall},
    {"http", ScenarioKind::http_error},
    {"finish-no-done", ScenarioKind::finish_no_done},
    {"truncated", ScenarioKind::truncated},
    {"bench", ScenarioKind::bench},
    {"not-json", ScenarioKind::not_json},
    {"long", ScenarioKind::long_answer},
}};

}  // namespace

std::optional<Scenario> parse_scenario(std::string_view text) {
  std::vector<std::string_view> fields;
  while (true) {
    const std::size_t colon = text.find(':');
    fields.push_back(text.substr(0, colon));
    if (colon == std::string_view::npos) break;
    text.remove_prefix(colon + 1);
  }
  // "http-500" is accepted as well as "http:500".
  if (fields[0].starts_with("http-")) {
    // "http-503" becomes the fields "http" and "503", as if written "http:503"; further numbers
    // keep their order behind the status.
    fields.insert(fields.begin() + 1, fields[0].substr(5));
    fields[0] = "http";
  }
  Scenario scenario;
  bool known = false;
  for (const auto& [name, kind] : kNames) {
    if (name == fields[0]) {
      scenario.kind = kind;
      known = true;
    }
  }
  if (!known) return std::nullopt;
  for (std::size_t i = 1; i < fields.size(); ++i) {
    long value = 0;
    const auto [end, error] =
        std::from_chars(fields[i].data(), fields[i].data() + fields[i].size(), value);
    // The whole field must be a number: "slow:" and "slow:20ms" are refused, and so is a value too
    // large for long.
    if (error != std::errc() || end != fields[i].data() + fields[i].size()) return std::nullopt;
    scenario.args.push_back(value);
  }
  if (scenario.kind == ScenarioKind::http_error && scenario.args.empty())
    scenario.args.push_back(500);
  return scenario;
}

std::optional<std::string> scenario_marker(std::string_view text) {
  constexpr std::string_view kOpen = "[[scenario:";
  const std::size_t start = text.find(kOpen);
  if (start == std::string_view::npos) return std::nullopt;
  // The search starts at the marker, so an earlier "]]" in the message does no harm. "a
  // [[scenario:slow:100]] b" gives "slow:100".
  const std::size_t end = text.find("]]", start);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(text.substr(start + kOpen.size(), end - start - kOpen.size()));
}

std::string scenario_names() {
  std::string names;
  for (const auto& [name, kind] : kNames) {
    names += names.empty() ? "" : ", ";
    names += name == "http" ? "http-<status>" : std::string(name);
  }
  return names;
}

}  // namespace fake_upstream
