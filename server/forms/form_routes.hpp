// The website's form endpoints: /api/applicant/submit and /api/university/submit
// (multipart, with an optional file) and /api/open-day/submit (JSON). Answers
// are {success, message}.
#pragma once

#include <httplib.h>

#include "core/settings.hpp"
#include "forms/form_submitter.hpp"

namespace quorvex::server {

void register_form_routes(httplib::Server& http, FormSubmitter& submitter,
                          const Settings& settings);

// The largest body the form endpoints take (a 10 MiB file and the fields).
extern const std::size_t kMaxFormBody;

}  // namespace quorvex::server
