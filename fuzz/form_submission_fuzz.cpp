// A website form submission after its body was split into parts: the first
// line names the form ("applicant", "university", "openDay"), each further
// line up to a blank one is a field "name=value" ("\n" inside a value written
// as "\\n"), and a field "@file=<original name>" adds a file whose bytes are
// everything after the blank line. The submitter checks the fields, types the
// file by its content, stores the submission and formats its mail.
#include <filesystem>
#include <string>

#include "forms/form_submitter.hpp"
#include "fuzz_check.hpp"
#include "fuzz_server_env.hpp"

using quorvex::fuzz::expect;
using quorvex::server::FormDefinition;
using quorvex::server::FormValues;
using quorvex::server::UploadedFile;

namespace {

struct Forms {
  quorvex::fuzz::ServerEnvironment environment;
  quorvex::server::UploadFolder uploads{environment.layout().uploads};
  quorvex::server::FormSubmitter submitter{*environment.storage.submissions, environment.mailer,
                                           uploads, environment.settings,
                                           *environment.storage.limits};
};

Forms& forms() {
  static Forms instance;
  return instance;
}

const FormDefinition* form_named(std::string_view name) {
  for (const FormDefinition* form :
       {&quorvex::server::applicant_form(), &quorvex::server::university_form(),
        &quorvex::server::open_day_form()}) {
    if (form->id == name) return form;
  }
  return nullptr;
}

std::string unescape_newlines(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out.push_back('\n');
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::size_t files_in(const std::filesystem::path& folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto [form_name, rest] = quorvex::fuzz::first_line(quorvex::fuzz::as_text(data, size));
  const FormDefinition* form = form_named(form_name);
  if (!form) return 0;

  FormValues values;
  std::optional<UploadedFile> file;
  while (!rest.empty()) {
    auto [line, after] = quorvex::fuzz::first_line(rest);
    rest = after;
    if (line.empty()) break;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, equals);
    const std::string value = unescape_newlines(line.substr(equals + 1));
    if (name == "@file") {
      file = UploadedFile{value, {}};
    } else {
      values[std::string(name)] = value;
    }
  }
  if (file) file->content = std::string(rest);

  Forms& state = forms();
  static unsigned long long calls = 0;
  const std::string address = "fuzz-" + std::to_string(++calls);
  const auto uploads = state.environment.layout().uploads;
  const std::size_t files_before = files_in(uploads);

  const auto answer = state.submitter.submit(*form, values, file, address);
  expect(answer.success == (answer.status == 200), "success flag and status disagree");
  expect(!answer.message.empty(), "an answer without a message");
  const std::size_t files_after = files_in(uploads);
  if (answer.success && file) {
    expect(files_after == files_before + 1, "an accepted file was not kept");
    // Keep the temporary folder small over a long run.
    for (const auto& entry : std::filesystem::directory_iterator(uploads))
      std::filesystem::remove(entry.path());
  } else {
    expect(files_after == files_before, "a refused submission left a file");
  }
  return 0;
}
