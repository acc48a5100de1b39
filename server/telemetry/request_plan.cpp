/*
 * Sorts the points by table and address, then walks them once, growing the last request while the
 * next point starts exactly where it ends.
 */
#include "telemetry/request_plan.hpp"

#include <algorithm>

namespace quorvex::server::telemetry {

std::vector<ReadRequest> plan_reads(const std::vector<RegisterPoint>& points) {
  // Pointers are sorted, not points, so the caller's vector keeps its order and must outlive the
  // plan.
  std::vector<const RegisterPoint*> ordered;
  ordered.reserve(points.size());
  for (const RegisterPoint& point : points) ordered.push_back(&point);
  std::sort(ordered.begin(), ordered.end(), [](const RegisterPoint* a, const RegisterPoint* b) {
    if (a->table != b->table) return a->table < b->table;
    return a->address < b->address;
  });
  std::vector<ReadRequest> reads;
  for (const RegisterPoint* point : ordered) {
    const int size = register_count(point->format.type);
    ReadRequest* last = reads.empty() ? nullptr : &reads.back();
    // Two-register points at 0 and 2 share a read of 4; one at 5 leaves a gap and starts another.
    const bool joins = last && last->table == point->table &&
                       last->address + last->count == point->address &&
                       last->count + size <= kMaxRegistersPerRead;
    if (!joins) {
      reads.push_back({point->table, point->address, 0, {}});
      last = &reads.back();
    }
    last->count += size;
    last->points.push_back(point);
  }
  return reads;
}

}  // namespace quorvex::server::telemetry
