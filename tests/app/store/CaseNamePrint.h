#pragma once

#include <concepts>
#include <ostream>

namespace caldrix {
namespace {

// Case tables print as their names in test listings. In the unnamed
// namespace so that argument-dependent lookup finds it for the rows there.
template <class Case>
requires std::same_as<decltype(Case::name), const char *>
void PrintTo(const Case &row, std::ostream *out) {
    *out << row.name;
}

} // namespace
} // namespace caldrix
