// Whether the caller may change the registry file, decided from the permission
// bits that apply to it, without the superuser's override.
#pragma once
#include "registry_walk.h"

namespace comrt::registry {

// A writer reads the file before it replaces it, and replaces it in its folder
// (or, when that is still to be made, the nearest folder that exists). Throws
// Failure with ERROR_ACCESS_DENIED and the reason when the caller may not.
void RequireWritable(const Place& place);

}  // namespace comrt::registry
