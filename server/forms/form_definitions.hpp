// The three website forms that reach the server: their fields in the page's
// order, the labels the pages use, the checks, the accepted files and texts.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forms/upload_types.hpp"

namespace quorvex::server {

enum class FieldKind {
  text,
  phone,              // "1", a digit 3…9, nine more digits
  email,              // something@something.something
  participant_count,  // whole number 1…200
  hours,              // whole number 1…8
  count,              // whole number ≥ 0
  date,               // YYYY-MM-DD
};

struct FieldRule {
  std::string_view name;
  std::string_view label;  // as the page names it in "请填写…"
  bool required = false;
  FieldKind kind = FieldKind::text;
  std::size_t max_chars = 100;
  bool multiline = false;
};

struct FormDefinition {
  std::string_view id;            // "applicant", "university", "openDay"
  std::string_view display_name;  // "应聘者申请"
  std::vector<FieldRule> fields;
  std::string_view file_field;  // empty: the form has no file
  std::vector<FileKind> file_kinds;
  std::string_view wrong_file_message;
  std::string_view success_message;
};

const FormDefinition& applicant_form();
const FormDefinition& university_form();
const FormDefinition& open_day_form();

// Field name → trimmed value; a field left empty is absent.
using FormValues = std::map<std::string, std::string, std::less<>>;

// The first problem, in the order the page checks (required fields, phone,
// e-mail, the form's own rules), then the server's limits; nothing when fine.
std::optional<std::string> form_problem(const FormDefinition& form, const FormValues& values);

const FieldRule* find_field(const FormDefinition& form, std::string_view name);

}  // namespace quorvex::server
