/*
 * Takes a parsed form from the rate check to the staff mail. Cheap refusals come first; then the
 * upload is saved, the record is stored, and the mail is sent last. The order matters because the
 * record names the saved file and the mail carries the record's id. Once the record exists, a
 * failure to send is logged and the visitor still gets the success message.
 */
#include "forms/form_submitter.hpp"

#include <algorithm>
#include <iostream>
#include <nlohmann/json.hpp>

#include "core/clock.hpp"
#include "core/text.hpp"
#include "forms/form_mail.hpp"
#include "http/json_response.hpp"

namespace quorvex::server {
namespace {

using namespace std::chrono_literals;

FormAnswer refused(int status, std::string message) { return {status, false, std::move(message)}; }

// The sender's file name, for the staff mail only: no control characters, not too long.
std::string shown_file_name(const std::string& name) {
  std::string shown;
  for (char c : name) {
    // Where char is signed, the bytes of Chinese characters are negative and would be dropped by
    // the comparison below without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) shown += c;
  }
  // A name that isn't valid UTF-8 or exceeds 200 bytes is replaced as a whole, since cutting it
  // could split a character.
  if (!utf8_length(shown) || shown.size() > 200) return "(文件名无法显示)";
  return shown.empty() ? "(未命名)" : shown;
}

}  // namespace

const std::size_t kMaxUploadBytes = 10 * 1024 * 1024;

FormSubmitter::FormSubmitter(SubmissionStore& store, Mailer& mailer, UploadFolder& uploads,
                             const Settings& settings, LimitStore& limits)
    : store_(store),
      mailer_(mailer),
      uploads_(uploads),
      settings_(settings),
      submissions_per_address_(limits.attempt_counter(
          "form submissions per address",
          {.free_failures = 20, .first_wait = 60s, .longest_wait = 1h, .window = 1h})) {}

FormAnswer FormSubmitter::submit(const FormDefinition& form, const FormValues& values,
                                 const std::optional<UploadedFile>& file,
                                 const std::string& address) {
  // Checked before any other work, so an address that must wait costs no validation and no disk
  // space.
  if (submissions_per_address_->wait_before_next(address).count() > 0) {
    return refused(429, "提交过于频繁，请稍后再试");
  }
  if (auto problem = form_problem(form, values)) return refused(400, *problem);

  std::optional<FileKind> kind;
  if (file) {
    if (file->content.size() > kMaxUploadBytes) return refused(413, "文件大小不能超过10MB");
    // The kind comes from the bytes, not from the file name or the type the sender claims.
    kind = detect_file_kind(file->content);
    // A kind that isn't recognised is refused like one the form doesn't list. Past this check a
    // request with a file always has a kind, which the code below relies on.
    const bool allowed = kind && std::find(form.file_kinds.begin(), form.file_kinds.end(), *kind) !=
                                     form.file_kinds.end();
    if (!allowed) return refused(400, std::string(form.wrong_file_message));
  }

  const std::int64_t now = unix_now();
  std::optional<StoredUpload> upload;
  // The file is written only after all checks have passed, so a refused form leaves nothing in the
  // folder.
  if (file)
    upload = StoredUpload{shown_file_name(file->original_name),
                          uploads_.save(form.id, file->content, *kind)};

  NewSubmission submission;
  submission.form = form.id;
  submission.fields_json = to_json_text(nlohmann::json(values));
  if (upload) {
    submission.file_name = upload->stored_name;
    submission.original_file_name = upload->original_name;
    submission.file_type = std::string(mime_type(*kind));
  }
  std::int64_t id = 0;
  try {
    id = store_.add(submission, now);
  } catch (...) {
    if (upload) uploads_.remove(upload->stored_name);  // no file without its record
    throw;
  }
  // Despite the call's name, this counts accepted submissions: each stored one adds to the
  // address's total, and those refused above don't.
  submissions_per_address_->record_failure(address);

  MailMessage message = form_mail(form, values, upload, id, now);
  message.from = sender_address(settings_.mail);
  // With no separate recipient configured, the mail goes to the sending address itself.
  message.to = settings_.mail.forms_to.empty() ? message.from : settings_.mail.forms_to;
  // Lets staff reply straight to the person who filled in the form.
  message.reply_to = values.contains("email") ? values.at("email") : "";
  try {
    mailer_.send(message);
    store_.mark_mailed(id, unix_now());
  } catch (const std::exception& error) {
    // The submission is stored (mailed_at stays empty, so staff can find it);
    // the sender's part is done.
    std::cerr << "quorvex-server: form submission " << id
              << " stored but not mailed: " << error.what() << "\n";
  }
  return {200, true, std::string(form.success_message)};
}

}  // namespace quorvex::server
