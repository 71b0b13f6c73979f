#pragma once

#include <cstdint>
#include <string>

namespace tamblor {

// Decimal text of a count, at most 10 characters.
std::string IntegerText(std::int64_t value);
// The estimate 4 * hits / trials as its 23-character scientific text, " 3.13999999999942E+0000";
// trials != 0.
std::string ScientificText(std::int64_t hits, std::int64_t trials);
// What the estimate label shows: the estimate with its decimals cut to 10 characters. For 0 and
// from 1 to below 10 these are the first 10 characters of the scientific text; below 1 the label
// keeps the leading zeros (" 0.0400000"), from 10 the integer digits (" 12.000000").
std::string EstimateText(std::int64_t hits, std::int64_t trials);

}  // namespace tamblor
