// The mark of a failure that says nothing about the request: the database
// could not be reached (stopped, restarting, the network dropped). Whoever
// answers turns it into 503 with Retry-After instead of a 500. A mix-in, so a
// database's own error type keeps its place in that database's code.
#pragma once

namespace quorvex::server {

class StoreUnavailable {
 public:
  virtual ~StoreUnavailable() = default;
};

}  // namespace quorvex::server
