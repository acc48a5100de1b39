// The fixture page set on disk (tests/cpp/store/fixture) and helpers over it.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace quorvex::store::testing {

inline const std::filesystem::path kFixtureDir = QUORVEX_STORE_FIXTURE_DIR;

// The bytes of a fixture file, given relative to the fixture folder.
inline std::string fixture_bytes(const std::filesystem::path& relative) {
  std::ifstream in(kFixtureDir / relative, std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture file " + relative.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace quorvex::store::testing
