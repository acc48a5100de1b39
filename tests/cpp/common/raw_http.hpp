// The older name of support/raw_http.hpp, kept for the tests that include it.
#pragma once
#include "support/raw_http.hpp"
