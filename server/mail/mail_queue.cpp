/*
 * Keeps outgoing mail as files and works through them on one thread. send() writes a file and adds
 * an entry for it; run() picks the entry due first and hands it to deliver(), which removes the
 * file, moves the message to the outbox or puts the entry back with a later due time. The mutex
 * guards the entries and is not held during delivery, so send() does not wait for SMTP. The files
 * are the lasting record: the entries are rebuilt from them at start.
 */
#include "mail/mail_queue.hpp"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "crypto/tokens.hpp"

namespace quorvex::server {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Queue files are named "<queued at, ms>-<random>.<failed attempts>.json": the
// name sorts by age and carries the count across restarts.
fs::path queue_file(const fs::path& dir, const std::string& stem, int failed_attempts) {
  return dir / (stem + "." + std::to_string(failed_attempts) + ".json");
}

// Two stems come off, first ".json" and then the count: "17-ab.3.json" gives "17-ab".
std::string stem_of(const fs::path& file) { return file.stem().stem().string(); }

int failed_attempts_of(const fs::path& file) {
  const std::string count = file.stem().extension().string();  // ".3"
  // A name without a count, or with one that is no number or too large for an int, counts as zero
  // failures, so the message is still tried.
  try {
    return count.size() > 1 ? std::stoi(count.substr(1)) : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

json to_json(const MailMessage& message) {
  return {{"from", message.from},
          {"to", message.to},
          {"reply_to", message.reply_to},
          {"subject", message.subject},
          {"text", message.text}};
}

// Throws when the file is not JSON or lacks a field; a file that cannot be opened reads as empty
// text, which fails to parse as well.
MailMessage read_message(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const json stored = json::parse(text.str());
  return {stored.at("from").get<std::string>(), stored.at("to").get<std::string>(),
          stored.at("reply_to").get<std::string>(), stored.at("subject").get<std::string>(),
          stored.at("text").get<std::string>()};
}

}  // namespace

MailQueue::MailQueue(const MailSettings& settings, fs::path queue_dir, fs::path outbox_dir)
    : settings_(settings),
      queue_dir_(std::move(queue_dir)),
      outbox_(std::move(outbox_dir)),
      smtp_(settings, &stopping_) {
  // The folder must exist before it is listed, and the old entries are loaded before the thread
  // starts, which is why load_queued() takes no lock.
  fs::create_directories(queue_dir_);
  load_queued();
  sender_ = std::thread([this] { run(); });
}

MailQueue::~MailQueue() {
  {
    // Set under the mutex, so that the sender cannot check the flag, miss the notification and
    // then wait for good.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  sender_.join();
}

void MailQueue::load_queued() {
  std::vector<fs::path> files;
  for (const auto& item : fs::directory_iterator(queue_dir_)) {
    if (item.path().extension() == ".json") files.push_back(item.path());
    // A ".part" left by a crash mid-write was never acknowledged: drop it.
    if (item.path().extension() == ".part") fs::remove(item.path());
  }
  // Names begin with the queueing time in milliseconds, so stamps of equal length sort as text
  // from oldest to newest. All entries get the same due time, and this order then decides which
  // goes first.
  std::sort(files.begin(), files.end());
  const auto now = Clock::now();
  for (const fs::path& file : files) entries_.push_back({file, failed_attempts_of(file), now});
}

void MailQueue::send(const MailMessage& message) {
  format_message(message);  // refuses header injection now, not in the sender
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const std::string stem = std::to_string(millis) + "-" + new_token().substr(0, 12);
  const fs::path partial = queue_dir_ / (stem + ".part");
  const fs::path file = queue_file(queue_dir_, stem, 0);
  {
    // The inner scope closes the stream before the rename, and the flush brings a write error to
    // light while the caller can still be told.
    std::ofstream out(partial, std::ios::binary);
    out << to_json(message).dump();
    out.flush();
    if (!out) throw std::runtime_error("cannot write to the mail queue " + queue_dir_.string());
  }
  fs::rename(partial, file);
  {
    // The entry is added only once the file has its final name, since the sender may open it at
    // once.
    std::lock_guard lock(mutex_);
    entries_.push_back({file, 0, Clock::now()});
  }
  changed_.notify_all();
}

std::chrono::seconds MailQueue::wait_after(int failed_attempts) const {
  // Doubles from the second failure on, up to an hour: a base of 60 s gives 60, 120, 240 and so
  // on, and the seventh failure's 3840 s is cut to 3600. Ending the loop at an hour also keeps a
  // high count from overflowing.
  std::chrono::seconds wait(settings_.retry_after_seconds);
  for (int i = 1; i < failed_attempts && wait < std::chrono::hours(1); ++i) wait *= 2;
  return std::min<std::chrono::seconds>(wait, std::chrono::hours(1));
}

void MailQueue::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // Among equal due times min_element returns the first, the one queued earlier. After each wait
    // the search starts over, because a new entry may be due sooner and a wake-up may have no
    // cause.
    const auto due = std::min_element(entries_.begin(), entries_.end(),
                                      [](const Entry& a, const Entry& b) { return a.due < b.due; });
    if (due == entries_.end()) {
      changed_.wait(lock);
      continue;
    }
    if (due->due > Clock::now()) {
      changed_.wait_until(lock, due->due);
      continue;
    }
    // Taken out by value before unlocking, because send() may add to the deque meanwhile and
    // invalidate the iterator.
    Entry entry = *due;
    entries_.erase(due);
    lock.unlock();
    deliver(std::move(entry));
    lock.lock();
  }
}

void MailQueue::deliver(Entry entry) {
  MailMessage message;
  try {
    message = read_message(entry.file);
  } catch (const std::exception& error) {
    std::cerr << "quorvex-server: unreadable message in the mail queue, "
              << entry.file.filename().string() << ": " << error.what() << '\n';
    return;  // left in place for the operator, never retried
  }
  try {
    smtp_.send(message);
    fs::remove(entry.file);
    return;
  } catch (const std::exception& error) {
    // The interrupted try is not counted: the file keeps its name and with it the old number of
    // failures.
    if (stopping_) return;  // interrupted: it goes out after the next start
    entry.failed_attempts += 1;
    // The recipient is not logged: it may be a user's address.
    std::cerr << "quorvex-server: mail not sent, attempt " << entry.failed_attempts << " of "
              << settings_.attempts << " (" << error.what() << ")\n";
  }
  // With 3 attempts allowed, the first two failures rename the file to ".1" and ".2" and the third
  // goes to the outbox. If a step here throws, the entry is still queued again below.
  try {
    if (entry.failed_attempts >= settings_.attempts) {
      outbox_.send(message);
      fs::remove(entry.file);
      std::cerr << "quorvex-server: mail kept in the outbox after " << entry.failed_attempts
                << " attempts\n";
      return;
    }
    const fs::path renamed = queue_file(queue_dir_, stem_of(entry.file), entry.failed_attempts);
    fs::rename(entry.file, renamed);
    entry.file = renamed;
  } catch (const std::exception& error) {
    std::cerr << "quorvex-server: mail queue: " << error.what() << '\n';
  }
  entry.due = Clock::now() + wait_after(entry.failed_attempts);
  // run() let go of the mutex for the delivery, so it is taken again here. No notification is
  // needed: the only waiting thread is this one, and it searches the entries anew on return.
  std::lock_guard lock(mutex_);
  entries_.push_back(std::move(entry));
}

}  // namespace quorvex::server
