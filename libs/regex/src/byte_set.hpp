// kelvo: sets of bytes, the building block of the compiled form.
//
// This file's external interface is just `byte_set`: the membership table
// the parser fills for every literal, class and bracket expression, and the
// set operations the compiler uses to decide which choices the next byte
// settles.
#ifndef KELVO_REGEX_BYTE_SET_HPP
#define KELVO_REGEX_BYTE_SET_HPP

namespace kelvo {
namespace regex_detail {

/// A set of bytes, as a 256-entry membership table (one byte per entry, so
/// that a lookup is a single load).
struct byte_set {
  bool has[256] = {};

  bool contains(unsigned char c) const { return has[c]; }
  bool empty() const;
  bool is_single() const;  // exactly one member
  bool is_all() const;
  int count() const;
  int first_member() const;  // -1 when empty
  bool intersects(const byte_set& other) const;
  void add_all(const byte_set& other);
  void invert();
  bool operator==(const byte_set& other) const;
};

}  // namespace regex_detail
}  // namespace kelvo

#endif  // KELVO_REGEX_BYTE_SET_HPP
