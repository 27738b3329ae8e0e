// kelvo: sets of bytes, the building block of the compiled form.
//
// This file implements `byte_set` (byte_set.hpp). The set operations read the
// membership table a machine word at a time.
#include "byte_set.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>   // std::memcmp, std::memcpy
#include <iterator>  // std::begin, std::end

namespace kelvo {
namespace regex_detail {

namespace {

// The membership table read as 32 machine words. Every entry is 0 or 1, so a
// bitwise OR is a union and a bitwise AND an intersection.
constexpr std::size_t words = 256 / sizeof(std::uint64_t);

void load(const bool (&has)[256], std::uint64_t (&w)[words]) { std::memcpy(w, has, sizeof w); }

}  // namespace

bool byte_set::empty() const { return count() == 0; }

bool byte_set::is_single() const { return count() == 1; }

bool byte_set::is_all() const { return count() == 256; }

int byte_set::count() const {
  std::uint64_t w[words];
  load(has, w);
  int n = 0;
  // Each byte is 0 or 1: the multiplication sums a word's eight bytes into
  // its top byte.
  for (std::uint64_t x : w) n += static_cast<int>((x * 0x0101010101010101u) >> 56);
  return n;
}

int byte_set::first_member() const {
  const bool* hit = std::find(std::begin(has), std::end(has), true);
  return hit == std::end(has) ? -1 : static_cast<int>(hit - has);
}

bool byte_set::intersects(const byte_set& other) const {
  std::uint64_t a[words];
  std::uint64_t b[words];
  load(has, a);
  load(other.has, b);
  for (std::size_t i = 0; i < words; ++i) {
    if ((a[i] & b[i]) != 0) return true;
  }
  return false;
}

void byte_set::add_all(const byte_set& other) {
  std::uint64_t a[words];
  std::uint64_t b[words];
  load(has, a);
  load(other.has, b);
  for (std::size_t i = 0; i < words; ++i) a[i] |= b[i];
  std::memcpy(has, a, sizeof a);
}

void byte_set::invert() {
  for (bool& b : has) b = !b;
}

bool byte_set::operator==(const byte_set& other) const {
  return std::memcmp(has, other.has, sizeof has) == 0;
}

}  // namespace regex_detail
}  // namespace kelvo
