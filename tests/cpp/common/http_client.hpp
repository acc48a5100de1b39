// The older name of support/http_client.hpp, kept for the tests that include it.
#pragma once
#include "support/http_client.hpp"
