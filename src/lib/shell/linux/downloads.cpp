#include "downloads.hpp"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "../download_name.hpp"
#include "gobject_ptr.hpp"
#include "notice_bar.hpp"
#include "shell_texts.hpp"

namespace quorvex::shell::linux_backend {
namespace {

// How many numbered names are tried before a download gives up.
constexpr int kMaxAttempts = 10000;

// What the shell remembers about one download, kept on the download object.
struct DownloadRecord {
  std::string path;  // the file reserved for it
  std::string name;  // its file name, for the notices
  bool failed = false;
};

constexpr const char* kRecordKey = "quorvex-download";

DownloadRecord* record_of(WebKitDownload* download) {
  return static_cast<DownloadRecord*>(g_object_get_data(G_OBJECT(download), kRecordKey));
}

// The user's download folder (XDG_DOWNLOAD_DIR), or ~/Downloads where none is set.
std::string download_folder() {
  const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (configured != nullptr && std::strcmp(configured, g_get_home_dir()) != 0) {
    return configured;
  }
  GCharPtr fallback(g_build_filename(g_get_home_dir(), "Downloads", nullptr));
  return fallback.get();
}

// Creates the first free numbered file for `name` in `folder` (atomically, so
// two downloads of the same name never get the same file). Returns its path,
// or nothing with `error` set.
std::optional<std::string> reserve_file(const std::string& folder, const std::string& name,
                                        std::string& error) {
  if (g_mkdir_with_parents(folder.c_str(), 0755) != 0) {
    error = g_strerror(errno);
    return std::nullopt;
  }
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    const std::string candidate = numbered_file_name(name, attempt);
    GCharPtr path(g_build_filename(folder.c_str(), candidate.c_str(), nullptr));
    const int fd = g_open(path.get(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      close(fd);
      return std::string(path.get());
    }
    if (errno != EEXIST) {
      error = g_strerror(errno);
      return std::nullopt;
    }
  }
  error = "every numbered name is taken";
  return std::nullopt;
}

GtkWidget* view_widget(WebKitDownload* download) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  return view != nullptr ? GTK_WIDGET(view) : nullptr;
}

void tell(WebKitDownload* download, const std::string& text, GtkMessageType type) {
  if (GtkWidget* view = view_widget(download)) {
    show_notice(view, text, type);
  }
  g_message("%s", text.c_str());
}

gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested,
                               gpointer /*data*/) {
  const std::string name = plain_file_name(suggested != nullptr ? suggested : "");
  const std::string folder = download_folder();
  std::string error;
  const std::optional<std::string> path = reserve_file(folder, name, error);
  if (!path) {
    tell(download,
         tr("“{file}” could not be saved in {folder}: {reason}",
            {{"file", name}, {"folder", folder}, {"reason", error}}),
         GTK_MESSAGE_ERROR);
    webkit_download_cancel(download);
    return TRUE;
  }
  auto* record = new DownloadRecord{.path = *path, .name = name};
  g_object_set_data_full(G_OBJECT(download), kRecordKey, record,
                         [](gpointer owned) { delete static_cast<DownloadRecord*>(owned); });
  GCharPtr uri(g_filename_to_uri(path->c_str(), nullptr, nullptr));
  // The file is ours: it was created empty just above.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri.get());
  return TRUE;
}

void on_failed(WebKitDownload* download, GError* error, gpointer /*data*/) {
  DownloadRecord* record = record_of(download);
  if (record == nullptr) {
    return;  // refused before a file was chosen; already told
  }
  record->failed = true;
  g_remove(record->path.c_str());  // no empty or partial file stays behind
  tell(download,
       tr("“{file}” could not be saved: {reason}",
          {{"file", record->name}, {"reason", error != nullptr ? error->message : ""}}),
       GTK_MESSAGE_ERROR);
}

void on_finished(WebKitDownload* download, gpointer /*data*/) {
  const DownloadRecord* record = record_of(download);
  if (record == nullptr || record->failed) {
    return;
  }
  GCharPtr folder(g_path_get_dirname(record->path.c_str()));
  GCharPtr file(g_path_get_basename(record->path.c_str()));
  tell(download,
       tr("Downloaded “{file}” to {folder}", {{"file", file.get()}, {"folder", folder.get()}}),
       GTK_MESSAGE_INFO);
}

void on_download_started(WebKitWebContext* /*context*/, WebKitDownload* download,
                         gpointer /*data*/) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

}  // namespace

void handle_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace quorvex::shell::linux_backend
