// What em++ 3.1.6's libc++ 14 lacks and tq's library still uses, given for
// the page's build alone until the library builds there as it is.
#pragma once

#include <memory>
#include <span>

#include "format/member_name.h"

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 15000
namespace std {
template <class T>
requires is_unbounded_array_v<T> unique_ptr<T> make_unique_for_overwrite(size_t n) {
  return unique_ptr<T>(new remove_extent_t<T>[n]);
}
}  // namespace std

namespace tq::format {
inline NameRefusal firstRefused(const NameRefusals& refusals, NameJudge judge) {
  return firstRefused(std::span<const NameRefusal>(refusals.begin(), refusals.end()), judge);
}
}  // namespace tq::format
#endif
