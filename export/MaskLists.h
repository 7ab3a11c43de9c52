#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlanex {

enum class MaskListKind : std::uint8_t { GivenNames, FamilyNames, Cities, Streets };

// The words a name, city or street mask draws from, shipped with the program.
const std::vector<std::string>& MaskList(MaskListKind kind);

}  // namespace vorlanex
