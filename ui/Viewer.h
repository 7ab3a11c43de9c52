#pragma once

#include <string>

namespace vorlanex {

// Opens a file in the viewer: $VORLANEX_VIEWER when set, else xdg-open, started on its own with
// the path as one argument. Throws std::runtime_error when the viewer cannot be started.
void OpenInViewer(const std::string& path);

}  // namespace vorlanex
