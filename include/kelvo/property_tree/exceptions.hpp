// kelvo: the exceptions of the property tree and of the XML reader.
//
// ptree.hpp and xml_parser.hpp include this; it is spelled out here once so
// that both share one definition.
#ifndef KELVO_PROPERTY_TREE_EXCEPTIONS_HPP
#define KELVO_PROPERTY_TREE_EXCEPTIONS_HPP

#include <stdexcept>
#include <string>
#include <utility>  // std::move

#include "kelvo/any.hpp"
#include "kelvo/config.hpp"

namespace kelvo {
namespace property_tree {

/// Root of the property tree's exceptions; never thrown itself.
class KELVO_VISIBLE ptree_error : public std::runtime_error {
 public:
  explicit ptree_error(const std::string& what) : std::runtime_error(what) {}
  ~ptree_error() noexcept override = default;
};

/// A path that leads to no node, e.g. `No such node (<xmlattr>/id)`.
class KELVO_VISIBLE ptree_bad_path : public ptree_error {
 public:
  /// The message comes from prepare_bad_path_what(what, path), found next to
  /// the path type; the path itself is kept for callers that want it.
  template <class Path>
  ptree_bad_path(const std::string& what, const Path& path)
      : ptree_error(prepare_bad_path_what(what, path)), path_(path) {}
  ~ptree_bad_path() noexcept override = default;

  /// The path that failed; throws std::bad_any_cast if Path is not its type.
  template <class Path>
  Path path() const {
    return any_cast<Path>(path_);
  }

 private:
  any path_;
};

/// A failure reading a file-like input, e.g. `g.xml(2): expected =`.
class KELVO_VISIBLE file_parser_error : public ptree_error {
 public:
  file_parser_error(const std::string& message, const std::string& filename,
                    unsigned long line)
      : ptree_error(format_what(message, filename, line)),
        bare_message_(message),
        file_name_(filename),
        line_number_(line) {}
  ~file_parser_error() noexcept override = default;

  /// The message without file name and line.
  const std::string& message() const noexcept { return bare_message_; }
  /// The file name as given; empty when none was.
  const std::string& filename() const noexcept { return file_name_; }
  /// The line of the failure, counted from 1; 0 when there is none.
  unsigned long line() const noexcept { return line_number_; }

  /// The file name or "<unspecified file>", then "(line)" when line is not 0,
  /// then ": " and the message.
  static std::string format_what(const std::string& message, const std::string& filename,
                                 unsigned long line) {
    std::string text = filename.empty() ? std::string("<unspecified file>") : filename;
    if (line != 0) {
      text += '(';
      text += std::to_string(line);
      text += ')';
    }
    text += ": ";
    text += message;
    return text;
  }

 private:
  std::string bare_message_;
  std::string file_name_;
  unsigned long line_number_;
};

namespace xml_parser {

/// What the XML reader throws, for a stream that cannot be read or a document
/// the parser refuses, e.g. `<unspecified file>(2): expected =`.
class KELVO_VISIBLE xml_parser_error : public file_parser_error {
 public:
  xml_parser_error(const std::string& message, const std::string& filename,
                   unsigned long line)
      : file_parser_error(message, filename, line) {}
  ~xml_parser_error() noexcept override = default;
};

}  // namespace xml_parser

}  // namespace property_tree
}  // namespace kelvo

#endif  // KELVO_PROPERTY_TREE_EXCEPTIONS_HPP
