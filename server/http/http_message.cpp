/*
 * Header fields sit in one plain list and are found by linear scan, so several fields of one name
 * can stand side by side and their order is kept. Each lookup or removal goes through same_name.
 */
#include "http/http_message.hpp"

#include <algorithm>
#include <cctype>

namespace quorvex::server {
namespace {

bool same_name(std::string_view a, std::string_view b) {
  // The lengths must match first, because std::equal reads b as far as a reaches. The casts keep
  // bytes above 127 from reaching tolower as negative values, which is undefined.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

void Headers::add(std::string name, std::string value) {
  fields_.emplace_back(std::move(name), std::move(value));
}

void Headers::set(std::string name, std::string value) {
  // Removing comes first: afterwards it would delete the new field too, and name has been moved
  // from by then. A replaced field moves to the end of the list.
  remove(name);
  add(std::move(name), std::move(value));
}

void Headers::remove(std::string_view name) {
  std::erase_if(fields_, [name](const auto& field) { return same_name(field.first, name); });
}

bool Headers::has(std::string_view name) const { return count(name) > 0; }

std::string Headers::get(std::string_view name) const {
  for (const auto& [field, value] : fields_) {
    if (same_name(field, name)) return value;
  }
  return {};
}

std::size_t Headers::count(std::string_view name) const {
  return static_cast<std::size_t>(
      std::count_if(fields_.begin(), fields_.end(),
                    [name](const auto& field) { return same_name(field.first, name); }));
}

std::string Request::media_type() const {
  std::string type = header("Content-Type");
  // Without a ";" find gives npos and substr keeps the whole value. " Text/HTML ; charset=utf-8"
  // becomes " Text/HTML ", then loses its outer blanks and ends as "text/html".
  type = type.substr(0, type.find(';'));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
  const auto start = type.find_first_not_of(" \t");
  type = start == std::string::npos ? std::string() : type.substr(start);
  std::transform(type.begin(), type.end(), type.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return type;
}

void Response::set_content(std::string content, std::string content_type) {
  body = std::move(content);
  headers.set("Content-Type", std::move(content_type));
}

}  // namespace quorvex::server
