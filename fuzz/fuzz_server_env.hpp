// A throw-away data directory with a real SQLite store for the targets that
// drive server services, and a mailer that checks every message can be put on
// the wire (a message the service accepted but cannot format would be lost).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/data_layout.hpp"
#include "core/settings.hpp"
#include "db/storage.hpp"
#include "fuzz_check.hpp"
#include "mail/mail_message.hpp"
#include "mail/mailer.hpp"

namespace quorvex::fuzz {

class FormattingMailer final : public server::Mailer {
 public:
  void send(const server::MailMessage& message) override {
    try {
      server::format_message(message);
    } catch (const std::exception& error) {
      fail(error.what());
    }
  }
};

// A folder under the temporary directory, removed with everything in it.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvex-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) fail("cannot create a temporary data directory");
    path_ = pattern;
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class ServerEnvironment {
 public:
  ServerEnvironment()
      : layout_(created(folder_.path())),
        settings(settings_for(folder_.path())),
        storage(server::open_storage(settings, layout_)) {}

  const server::DataLayout& layout() const { return layout_; }

 private:
  TemporaryFolder folder_;  // first: removed after the store is closed
  server::DataLayout layout_;

  static server::DataLayout created(const std::filesystem::path& root) {
    server::DataLayout layout(root);
    layout.create();
    return layout;
  }
  static server::Settings settings_for(const std::filesystem::path& root) {
    server::Settings settings;
    settings.data_dir = root;
    return settings;
  }

 public:
  server::Settings settings;
  server::Storage storage;
  FormattingMailer mailer;
};

}  // namespace quorvex::fuzz
