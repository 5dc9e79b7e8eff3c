#pragma once
// Test folders include the log capture by this path; it lives in the shared test support.
#include "Tests/Support/LogCapture.h"

using TestSupport::LogCapture;
