#pragma once
// The one ONNX Runtime environment of the process and the runtime's function
// table.
//
// The environment is created by the first model load and kept until the
// process exits. Its logger discards every message, so the runtime writes
// nothing to any log, and its telemetry is switched off: an offline reader
// sends nothing anywhere.

#include <onnxruntime_c_api.h>

#include "common/result.h"

namespace pagora {

// The runtime's function table for the API version of the linked headers.
// Obtained once; the linked library is pinned to that version, so the table
// is always present.
const OrtApi& ort_api();

// Creates the process's environment unless it exists. Any thread, any number
// of times; concurrent first calls create exactly one environment. Fails with
// the runtime's own message when creation fails; the next call tries again.
// A failure to switch telemetry off is ignored.
Status init_ort_env();

// The environment, or nullptr before the first successful init_ort_env.
OrtEnv* ort_env();

}  // namespace pagora
