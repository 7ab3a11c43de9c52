/*
 * Maps each ExistingRows value to the lower-case name that templates store, and back again.
 */
#include "model/SharedRecords.h"

#include <array>
#include <utility>

namespace vorlanex {

namespace {

constexpr std::array<std::pair<ExistingRows, std::string_view>, 3> kExistingRowsNames{{
    {ExistingRows::Fail, "fail"},
    {ExistingRows::Keep, "keep"},
    {ExistingRows::Update, "update"},
}};

}  // namespace

std::string_view ExistingRowsName(ExistingRows existing) noexcept {
    for (const auto& [value, name] : kExistingRowsNames) {
        if (value == existing)
            return name;
    }
    // A value outside the table is written as fail.
    return "fail";
}

std::optional<ExistingRows> ExistingRowsNamed(std::string_view name) noexcept {
    for (const auto& [value, known] : kExistingRowsNames) {
        // The match is exact and case-sensitive: "Keep" gives nothing.
        if (known == name)
            return value;
    }
    return std::nullopt;
}

}  // namespace vorlanex
