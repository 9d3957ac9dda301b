// What the result codes of MV_Import and MV_Export mean, in the words the
// host driver prints (the README lists the same table).
#pragma once

#include <cstdint>
#include <string>

namespace mwtool {

// One line for `code`: the code and its meaning, e.g. "4 (missing,
// unreadable or truncated input)"; an unknown code says so.
std::string DescribeResult(uint16_t code);

}  // namespace mwtool
