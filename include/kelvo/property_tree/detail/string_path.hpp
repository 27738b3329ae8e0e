// kelvo: paths into a property tree, and the identity value translator.
//
// A string_path is a text of keys joined by a separator character ('/' unless
// told otherwise) together with a cursor: reduce() takes the next key off the
// front. The lookups of basic_ptree walk a copy, so the caller's path never
// moves; walk_path, which takes the path by reference, moves its cursor. Users name
// string_path, path, id_translator and prepare_bad_path_what (the message of
// ptree_bad_path, found by argument-dependent lookup).
#ifndef KELVO_PROPERTY_TREE_DETAIL_STRING_PATH_HPP
#define KELVO_PROPERTY_TREE_DETAIL_STRING_PATH_HPP

#include <cstddef>  // std::size_t
#include <string>

#include "kelvo/optional.hpp"

namespace kelvo {
namespace property_tree {

/// Converts between a node's value and a requested type. The identity for
/// strings: it always succeeds and has no state.
template <class String>
struct id_translator {
  using internal_type = String;
  using external_type = String;

  optional<String> get_value(const String& value) const { return value; }
  optional<String> put_value(const String& value) const { return value; }
};

/// A path being walked: the whole text, the separator and a cursor at the
/// start of the next key not yet taken.
template <class String, class Translator>
class string_path {
 public:
  using key_type = typename Translator::external_type;

  /// A path over `text`, cursor at the start.
  string_path(const String& text, char separator = '/')  // NOLINT: implicit on purpose
      : path_text_(text), separator_(separator) {}
  string_path(const char* text, char separator = '/')  // NOLINT: implicit on purpose
      : path_text_(text), separator_(separator) {}

  /// Takes the next key, possibly empty, off the path: the text from the
  /// cursor up to the next separator or the end. The cursor moves past the
  /// separator, so a trailing separator leaves an empty path behind.
  key_type reduce() {
    std::size_t stop = path_text_.find(separator_, cursor_);
    if (stop == String::npos) stop = path_text_.size();
    String key = path_text_.substr(cursor_, stop - cursor_);
    cursor_ = stop == path_text_.size() ? stop : stop + 1;
    return *Translator().get_value(key);
  }

  /// True when no key is left after the cursor.
  bool empty() const noexcept { return cursor_ == path_text_.size(); }

  /// The whole path text, wherever the cursor stands.
  const String& dump() const noexcept { return path_text_; }

  char separator() const noexcept { return separator_; }

 private:
  String path_text_;
  char separator_;
  std::size_t cursor_ = 0;
};

/// The path type of every tree in this library.
using path = string_path<std::string, id_translator<std::string>>;

/// The message of ptree_bad_path: `what`, then the whole path text in
/// parentheses, e.g. "No such node (<xmlattr>/id)".
template <class String, class Translator>
std::string prepare_bad_path_what(const std::string& what,
                                  const string_path<String, Translator>& key_path) {
  return what + " (" + key_path.dump() + ")";
}

}  // namespace property_tree
}  // namespace kelvo

#endif  // KELVO_PROPERTY_TREE_DETAIL_STRING_PATH_HPP
