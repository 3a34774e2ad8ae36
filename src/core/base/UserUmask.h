#pragma once

#include <sys/types.h>

namespace slabwright {

// This program's umask, read once. Files made for the user (pieces) take their permissions from
// it, and the office's umask is derived from it.
mode_t userUmask();

} // namespace slabwright
