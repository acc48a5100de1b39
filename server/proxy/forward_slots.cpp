/*
 * Counts open forwards in one atomic: try_take raises it and the slot's release lowers it.
 */
#include "proxy/forward_slots.hpp"

#include <algorithm>
#include <utility>

namespace quorvex::server {

void ForwardSlot::release() {
  // Clearing the pointer makes a second release, or the destructor after a release, do nothing.
  if (open_ == nullptr) return;
  open_->fetch_sub(1);
  open_ = nullptr;
  if (give_back_) std::exchange(give_back_, nullptr)();
}

std::unique_ptr<ForwardSlot> ForwardSlots::try_take() {
  std::size_t open = open_.load();
  // A failed exchange reloads `open`, so the capacity is tested again before each retry and racing
  // callers cannot exceed it.
  do {
    if (open >= capacity_) return nullptr;
  } while (!open_.compare_exchange_weak(open, open + 1));
  return std::make_unique<ForwardSlot>(open_);
}

std::size_t forward_capacity(int worker_threads) {
  // With 64 workers the reserve is 16 and the cap 48; with 16 it is 8 and 8. At 8 or fewer the cap
  // is 0 and every try_take returns null.
  const int reserve = std::max(8, worker_threads / 4);
  return worker_threads > reserve ? static_cast<std::size_t>(worker_threads - reserve) : 0;
}

}  // namespace quorvex::server
