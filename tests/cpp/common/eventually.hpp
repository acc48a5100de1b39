// The older name of support/eventually.hpp, kept for the tests that include it.
#pragma once
#include "support/eventually.hpp"
