// The website's form endpoints: /api/applicant/submit and /api/university/submit
// (multipart, with an optional file) and /api/open-day/submit (JSON). Answers
// are {success, message}.
#pragma once

#include "core/settings.hpp"
#include "forms/form_submitter.hpp"
#include "http/router.hpp"
#include "http/work_pools.hpp"

namespace quorvex::server {

void add_form_routes(Router& router, FormSubmitter& submitter, const Settings& settings,
                     const WorkPools& pools);

// The largest body the form endpoints take (a 10 MiB file and the fields).
extern const std::size_t kMaxFormBody;

}  // namespace quorvex::server
