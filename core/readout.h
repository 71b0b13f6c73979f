#pragma once

#include <cstdint>
#include <string>

namespace tamblor {

// Decimal text of a count, at most 10 characters.
std::string IntegerText(std::int64_t value);
// The estimate 4 * hits / trials as its 23-character scientific text, " 3.13999999999942E+0000".
std::string ScientificText(std::int64_t hits, std::int64_t trials);
// What the estimate label shows: the first 10 characters of the scientific text.
std::string EstimateText(std::int64_t hits, std::int64_t trials);

}  // namespace tamblor
