// kelvo: byte sets, the building block of the compiled form.
//
// This file implements `byte_set` (program.hpp): the membership table the
// parser fills for every literal, class and bracket expression, and the set
// operations the compiler uses to decide which choices the next byte settles.
#include "program.hpp"

#include <algorithm>
#include <cstring>  // std::memcmp

namespace kelvo {
namespace regex_detail {

bool byte_set::empty() const { return count() == 0; }

bool byte_set::is_single() const { return count() == 1; }

bool byte_set::is_all() const { return count() == 256; }

int byte_set::count() const {
  return static_cast<int>(std::count(std::begin(has), std::end(has), true));
}

int byte_set::first_member() const {
  const bool* hit = std::find(std::begin(has), std::end(has), true);
  return hit == std::end(has) ? -1 : static_cast<int>(hit - has);
}

bool byte_set::intersects(const byte_set& other) const {
  for (int c = 0; c < 256; ++c) {
    if (has[c] && other.has[c]) return true;
  }
  return false;
}

void byte_set::add_all(const byte_set& other) {
  for (int c = 0; c < 256; ++c) has[c] = has[c] || other.has[c];
}

void byte_set::invert() {
  for (bool& b : has) b = !b;
}

bool byte_set::operator==(const byte_set& other) const {
  return std::memcmp(has, other.has, sizeof has) == 0;
}

}  // namespace regex_detail
}  // namespace kelvo
