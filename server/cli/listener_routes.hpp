// The route table of every listening server, built in one place from what the
// listener serves: the one service listener of production mode, the three of
// development mode and the operators' metrics listener alike.
#pragma once

#include "http/router.hpp"
#include "http/work_pools.hpp"

namespace quorvex::store {
class AssetSource;
}

namespace quorvex::server {

class AccountService;
class AiGate;
class FormSubmitter;
class Operations;
class UpstreamDriver;
struct Settings;
struct Storage;
namespace telemetry {
class TelemetryService;
}

// What one listener serves.
struct ListenerRoles {
  bool pages = false;     // the website: the page set and its e-mail settings script
  bool forms = false;     // the website's form endpoints
  bool accounts = false;  // /api/auth/*
  bool ai = false;        // /api/proxy, /api/asr and live telemetry, for members
  bool metrics = false;   // /metrics alone (the operators' listener)

  bool serves_the_product() const { return pages || forms || accounts || ai; }
};

// What the routes answer with; all of it outlives the server.
struct RouteParts {
  const Settings& settings;
  Storage& storage;
  const WorkPools& pools;
  AccountService& accounts;
  FormSubmitter& forms;
  AiGate& ai_gate;
  UpstreamDriver& upstream;
  telemetry::TelemetryService* telemetry;  // null: no meter is configured
  const store::AssetSource& pages;
  Operations& operations;
};

// A listener of the product gets /healthz and /readyz first, then its roles'
// routes in a fixed order; the website's catch-all for GET comes last.
Router listener_routes(const ListenerRoles& roles, const RouteParts& parts);

}  // namespace quorvex::server
