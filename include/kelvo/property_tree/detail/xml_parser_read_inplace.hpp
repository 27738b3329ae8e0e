// kelvo: reading an XML stream into a property tree.
//
// read_xml_internal takes the whole stream into one buffer, runs the in-place
// parser over it and files what the parser finds into a new tree, which then
// replaces the caller's tree in one swap. The parser's scanning code reports
// straight to tree_builder below, so the tree grows while the text is read and
// no record tree of the whole document is built on the way: for a large
// document that record tree would cost several times the input in memory.
//
// This file's external interface is read_xml_internal, read_xml_node (the
// same conversion for a document the caller has parsed), the three keys
// xmlattr, xmltext and xmlcomment, and the option constants; xml_parser.hpp
// declares them for callers.
#ifndef KELVO_PROPERTY_TREE_DETAIL_XML_PARSER_READ_INPLACE_HPP
#define KELVO_PROPERTY_TREE_DETAIL_XML_PARSER_READ_INPLACE_HPP

#include <algorithm>  // std::count
#include <cstddef>  // std::size_t
#include <cstring>  // std::memchr, std::memcpy
#include <ios>  // std::ios_base, std::streamsize
#include <istream>
#include <memory>  // std::unique_ptr
#include <streambuf>
#include <new>
#include <string>
#include <tuple>  // std::forward_as_tuple
#include <utility>  // std::move, std::piecewise_construct
#include <vector>

#include "kelvo/exception/exception.hpp"
#include "kelvo/property_tree/detail/inplace_xml.hpp"
#include "kelvo/property_tree/exceptions.hpp"

namespace kelvo {
namespace property_tree {
namespace xml_parser {

/// Text runs and CDATA become "<xmltext>" children instead of the value.
constexpr int option_text_children = 1;
/// Comments are dropped instead of becoming "<xmlcomment>" children.
constexpr int option_skip_comments = 2;
/// Text is trimmed and its inner whitespace collapsed to single spaces.
constexpr int option_tidy_whitespace = 4;

/// The key of the child that holds an element's attributes, "<xmlattr>".
template <class Str>
const Str& xmlattr() {
  static const Str key("<xmlattr>");
  return key;
}
/// The key of a text child under option_text_children, "<xmltext>".
template <class Str>
const Str& xmltext() {
  static const Str key("<xmltext>");
  return key;
}
/// The key of a comment child, "<xmlcomment>".
template <class Str>
const Str& xmlcomment() {
  static const Str key("<xmlcomment>");
  return key;
}

namespace detail {

/// The bytes of a text value that a "<xmltext>" child keeps: those before
/// the first NUL a reference put there.
inline std::size_t text_child_size(const char* value, std::size_t size) noexcept {
  const void* nul = std::memchr(value, '\0', size);
  return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - value) : size;
}

/// Converts `node` alone into `pt`, as read_xml_node describes; returns the
/// element's new tree, whose children are still to come, or null for any
/// other kind.
template <class Ptree>
Ptree* convert_one_node(const property_tree::detail::inplace_xml::xml_node<char>& node, Ptree& pt,
                        int options) {
  namespace ix = property_tree::detail::inplace_xml;
  using key_type = typename Ptree::key_type;
  using data_type = typename Ptree::data_type;
  using entry = typename Ptree::value_type;
  switch (node.kind()) {
    case ix::kind_element: {
      key_type name(node.name(), node.name_size());
      Ptree& element = pt.push_back(entry(std::move(name), Ptree()))->second;
      if (node.first_attribute()) {
        Ptree& holder = element.push_back(entry(xmlattr<key_type>(), Ptree()))->second;
        for (auto* a = node.first_attribute(); a; a = a->next_attribute()) {
          holder.push_back(entry(key_type(a->name(), a->name_size()),
                                 Ptree(data_type(a->value(), a->value_size()))));
        }
      }
      return &element;
    }
    case ix::kind_data:
    case ix::kind_cdata:
      if (options & option_text_children) {
        std::size_t size = text_child_size(node.value(), node.value_size());
        pt.push_back(entry(xmltext<key_type>(), Ptree(data_type(node.value(), size))));
      } else {
        pt.data().append(node.value(), node.value_size());
      }
      return nullptr;
    case ix::kind_comment:
      if (!(options & option_skip_comments)) {
        data_type text(node.value(), node.value_size());
        pt.push_back(entry(xmlcomment<key_type>(), Ptree(std::move(text))));
      }
      return nullptr;
    default:
      return nullptr;
  }
}

/// The parser's builder for the XML reader: every element becomes a child
/// keyed by its name, its attributes the children of its "<xmlattr>" child,
/// its text its value (or "<xmltext>" children). Names and values are copied
/// from the buffer with their sizes, so the parser need not terminate them,
/// and it keeps count of rewritten line feeds so that an error's line is that
/// of the input as read.
///
/// An element's children wait in a list of their own until the element ends,
/// and then move into it at once, so that each node's children are allocated
/// in one piece of exactly their number instead of growing child by child
/// (which also lays the tree out in an order that is quicker to free). Each
/// piece comes from the ordinary heap on its own: the pieces a destroyed tree
/// gives back stay with the allocator for the next read, whereas large
/// regions shared by many nodes would go back to the system once free and
/// have to be faulted in afresh by every read. One
/// such list is kept per level of nesting and reused, so waiting costs no
/// allocation once the lists have grown. A list is a chain of chunks of at
/// most chunk_size children: a wide element's children are then never copied
/// while they wait, and each chunk beyond the first is freed as soon as it
/// has moved, so that they are never held twice for long.
template <class Ptree>
class tree_builder {
 public:
  using node_handle = Ptree*;
  using key_type = typename Ptree::key_type;
  using data_type = typename Ptree::data_type;
  using entry = typename Ptree::value_type;
  static constexpr bool writes_terminators = false;
  static constexpr bool tracks_lines = true;

  tree_builder(Ptree& root, bool text_children)
      : root_(root), text_children_(text_children), waiting_(1, waiting_list(1)) {
    open_.reserve(64);
    open_.push_back(&root);
    attributes_.reserve(16);
  }

  node_handle root() noexcept { return &root_; }

  // The element's tree stays in place while it is open: its list only grows
  // when a later sibling is added, which happens after the element has ended.
  node_handle open_element(node_handle parent, char* name, std::size_t size) {
    (void)parent;  // the innermost open element
    node_handle element = &add_child(name, size);
    open_.push_back(element);
    // Growing the outer list moves the inner ones, not their entries.
    if (waiting_.size() < open_.size()) waiting_.emplace_back(1);
    return element;
  }

  node_handle close_element(node_handle element) {
    move_children(waiting_[open_.size() - 1], *element);
    open_.pop_back();
    return open_.back();
  }

  void add_attribute(node_handle, char* name, std::size_t name_size, char* value,
                     std::size_t value_size) {
    attributes_.push_back({name, name_size, value, value_size});
  }

  void end_of_attributes(node_handle) {
    if (attributes_.empty()) return;
    Ptree& holder = add_child(xmlattr<key_type>());
    holder.build_children(attributes_.size(), [this](void* slot, std::size_t i) {
      const attribute& a = attributes_[i];
      ::new (slot) entry(std::piecewise_construct, std::forward_as_tuple(a.name, a.name_size),
                         std::forward_as_tuple(data_type(a.value, a.value_size)));
    });
    attributes_.clear();
  }

  // A text child's value ends at the first NUL a reference put there; the
  // element's own value keeps every byte.
  void add_text(node_handle element, property_tree::detail::inplace_xml::xml_node_kind,
                char* value, std::size_t size) {
    if (text_children_) {
      add_child(xmltext<key_type>()).data().assign(value, text_child_size(value, size));
    } else {
      element->data().append(value, size);
    }
  }

  void add_comment(node_handle, char* value, std::size_t size) {
    add_child(xmlcomment<key_type>()).data().assign(value, size);
  }

  /// Files the top-level nodes into the root, once the parse has succeeded.
  void finish() { move_children(waiting_[0], root_); }

  // 2048 waiting children of a std::string tree take 112 KiB, under the
  // size from which the heap maps memory straight from the system (128 KiB
  // by default): the chunks a wide element fills are then recycled within a
  // read and from one read to the next instead of being mapped and faulted
  // in afresh, and the heap's thresholds for giving memory back stay where
  // they were.
  static constexpr std::size_t chunk_size = 2048;

 private:
  // A waiting child keeps its key as the name's place in the buffer (which
  // the parse leaves intact) or in one of the three constant keys; the key is
  // made once, in the child's final entry.
  struct child {
    child(const char* start, std::size_t size) : name(start), name_size(size) {}
    explicit child(const key_type& key) : name(key.data()), name_size(key.size()) {}
    const char* name;
    std::size_t name_size;
    Ptree tree;
  };
  // The first chunk grows like a vector and stays for reuse; later ones are
  // made full size and freed after the move.
  using waiting_list = std::vector<std::vector<child>>;
  struct attribute {
    const char* name;
    std::size_t name_size;
    const char* value;
    std::size_t value_size;
  };

  // A child of the element open innermost (or of the root). The children
  // already waiting have all ended, so they may move now.
  template <class... KeyArgs>
  Ptree& add_child(const KeyArgs&... key_args) {
    waiting_list& list = waiting_[open_.size() - 1];
    if (list.back().size() == chunk_size) {
      list.emplace_back();
      list.back().reserve(chunk_size);
    }
    list.back().emplace_back(key_args...);
    return list.back().back().tree;
  }

  // `into` has no children yet: each node's children arrive here once. The
  // entries are made in list order, so a chunk beyond the first is freed as
  // soon as its last child has moved.
  static void move_children(waiting_list& list, Ptree& into) {
    std::size_t count = (list.size() - 1) * chunk_size + list.back().size();
    if (count == 0) return;
    into.build_children(count, [&list](void* slot, std::size_t i) {
      std::vector<child>& chunk = list[i / chunk_size];
      child& c = chunk[i % chunk_size];
      ::new (slot) entry(std::piecewise_construct, std::forward_as_tuple(c.name, c.name_size),
                         std::forward_as_tuple(std::move(c.tree)));
      if (i >= chunk_size && &c == &chunk.back()) std::vector<child>().swap(chunk);
    });
    list.resize(1);
    list[0].clear();
  }

  Ptree& root_;
  bool text_children_;
  std::vector<node_handle> open_;            // [d]: the element at depth d; [0] the root
  std::vector<waiting_list> waiting_;  // [d]: children waiting for open_[d]
  std::vector<attribute> attributes_;       // of the start tag being read
};

/// A growable byte buffer that is not zero-filled ahead of the stream's bytes.
struct byte_buffer {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
  std::size_t capacity = 0;

  void grow(std::size_t at_least) {
    std::size_t capacity_wanted = capacity + capacity / 2;
    if (capacity_wanted < at_least) capacity_wanted = at_least;
    std::unique_ptr<char[]> fresh(new char[capacity_wanted]);
    if (size) std::memcpy(fresh.get(), bytes.get(), size);
    bytes = std::move(fresh);
    capacity = capacity_wanted;
  }
};

/// Every byte the stream's buffer yields up to its end, then one NUL. Reads
/// in large blocks; the buffer's own estimate of what is left (in_avail) sizes
/// the first block, so a file or string stream is read in one piece.
inline byte_buffer read_whole_stream(std::istream& stream) {
  byte_buffer buffer;
  std::streambuf* source = stream.rdbuf();
  constexpr std::size_t min_block = 64 * 1024;
  std::streamsize expected = source ? source->in_avail() : 0;
  buffer.grow((expected > 0 ? static_cast<std::size_t>(expected) : 0) + min_block);
  while (source) {
    if (buffer.size + 1 == buffer.capacity) {
      if (std::streambuf::traits_type::eq_int_type(source->sgetc(),
                                                   std::streambuf::traits_type::eof()))
        break;
      buffer.grow(buffer.capacity + min_block);
    }
    std::streamsize got = source->sgetn(buffer.bytes.get() + buffer.size,
                                        static_cast<std::streamsize>(buffer.capacity - 1 - buffer.size));
    if (got <= 0) break;
    buffer.size += static_cast<std::size_t>(got);
  }
  buffer.bytes[buffer.size] = '\0';
  return buffer;
}

/// The whole of `stream` as read_xml_internal takes it (skipws cleared), or
/// xml_parser_error "read error" (line 0) when the stream's state is not good
/// (reading from its buffer leaves that state as it was). Readers that parse under a builder of their own start here.
inline byte_buffer read_stream_for_parse(std::istream& stream, const std::string& filename) {
  stream.unsetf(std::ios_base::skipws);
  byte_buffer buffer = read_whole_stream(stream);
  if (!stream.good()) {
    kelvo::exception_detail::throw_exception_(
        xml_parser_error("read error", filename, 0),
        "void kelvo::property_tree::xml_parser::read_xml_internal(std::istream &, Ptree &, int, "
        "const std::string &)",
        "./kelvo/property_tree/detail/xml_parser_read_inplace", 101);
  }
  return buffer;
}

template <int Flags, class Builder>
void parse_with_builder(char* text, Builder& builder, const std::string& filename);

template <int Flags, class Ptree>
void parse_into(char* text, Ptree& tree, int options, const std::string& filename);

}  // namespace detail

/// Reads the whole of `stream` as XML into `pt`, which is replaced on success
/// and untouched on failure. `options` combines option_text_children,
/// option_skip_comments and option_tidy_whitespace; other bits are ignored.
/// Clears the stream's skipws flag.
///
/// The bytes are taken from the stream's buffer, which leaves the stream's
/// state as it was; a NUL byte ends the document. The parser is permissive:
/// it does not match end tags to start tags, look for repeated attribute
/// names or ask for a single root element, and leaves an entity it does not
/// know as written.
///
/// Throws xml_parser_error: "read error" (line 0) when the stream's state is
/// not good as it arrives (failed, or at its end already); for XML the parser
/// refuses, its message with the line of the fault in the input, e.g.
/// `<unspecified file>(2): expected =`. Elements nested more than
/// inplace_xml::max_element_depth deep fail with "element nesting too deep".
/// Anything else, such as std::bad_alloc or an exception from the stream's
/// buffer, passes through.
template <class Ptree>
void read_xml_internal(std::istream& stream, Ptree& pt, int options,
                       const std::string& filename) {
  detail::byte_buffer buffer = detail::read_stream_for_parse(stream, filename);
  Ptree tree;
  char* text = buffer.bytes.get();
  namespace ix = property_tree::detail::inplace_xml;
  const bool keep_comments = (options & option_skip_comments) == 0;
  if (options & option_tidy_whitespace) {
    constexpr int tidy = ix::flag_trim_data | ix::flag_collapse_spaces;
    if (keep_comments)
      detail::parse_into<tidy | ix::flag_keep_comments>(text, tree, options, filename);
    else
      detail::parse_into<tidy>(text, tree, options, filename);
  } else {
    if (keep_comments)
      detail::parse_into<ix::flag_keep_comments>(text, tree, options, filename);
    else
      detail::parse_into<0>(text, tree, options, filename);
  }
  pt.swap(tree);
}

/// Converts one node of a document that the in-place parser has built, and
/// for an element its whole subtree, into `pt`, by the conventions
/// read_xml_internal follows: an element becomes `pt`'s last child, keyed by
/// its name, with its attributes under an "<xmlattr>" child; a text run or
/// CDATA section is appended to `pt`'s value, or under option_text_children
/// becomes an "<xmltext>" child holding its bytes up to the first NUL; a
/// comment becomes an "<xmlcomment>" child unless option_skip_comments is
/// set; other kinds add nothing. `node` must not be null.
///
/// The subtree is walked depth first with a stack of its open elements, not
/// by recursion. Each element's tree is finished before a sibling is added
/// next to it, so the trees the stack points into never move. If an
/// allocation fails, what was converted so far stays in `pt`.
template <class Ptree>
void read_xml_node(property_tree::detail::inplace_xml::xml_node<char>* node, Ptree& pt,
                   int options) {
  using xml_node = property_tree::detail::inplace_xml::xml_node<char>;
  struct open_element {
    xml_node* next_sibling;  // the next node to convert once the element is done
    Ptree* parent;
  };
  std::vector<open_element> open;
  Ptree* into = &pt;
  while (true) {
    if (Ptree* element = detail::convert_one_node(*node, *into, options)) {
      if (xml_node* child = node->first_child()) {
        // The node passed in is converted without its siblings.
        open.push_back({open.empty() ? nullptr : node->next_sibling(), into});
        into = element;
        node = child;
        continue;
      }
    }
    node = open.empty() ? nullptr : node->next_sibling();
    while (!node && !open.empty()) {
      node = open.back().next_sibling;
      into = open.back().parent;
      open.pop_back();
    }
    if (!node) return;
  }
}

namespace detail {

/// Parses `text` into `tree`.
template <int Flags, class Ptree>
void parse_into(char* text, Ptree& tree, int options, const std::string& filename) {
  tree_builder<Ptree> builder(tree, (options & option_text_children) != 0);
  parse_with_builder<Flags>(text, builder, filename);
  builder.finish();
}

/// Runs the parser over `text` reporting to `builder`; turns a parse error
/// into xml_parser_error with the line of the fault in the input, as
/// read_xml_internal reports it.
template <int Flags, class Builder>
void parse_with_builder(char* text, Builder& builder, const std::string& filename) {
  static_assert(Builder::tracks_lines, "the line of a fault needs the parser's line count");
  namespace ix = property_tree::detail::inplace_xml;
  ix::internal::parser<Flags, Builder> parser(builder);
  unsigned long line;
  const char* message;
  try {
    parser.parse(text);
    return;
  } catch (const ix::parse_error& e) {
    // The parser rewrote the buffer only where it expanded or collapsed text,
    // and kept count of the line feeds that rewriting removed or added.
    auto seen = std::count(static_cast<const char*>(text), static_cast<const char*>(e.where()), '\n');
    line = static_cast<unsigned long>(1 + seen + parser.line_feeds_lost());
    message = e.what();
  }
  kelvo::exception_detail::throw_exception_(
      xml_parser_error(message, filename, line),
      "void kelvo::property_tree::xml_parser::read_xml_internal(std::istream &, Ptree &, int, "
      "const std::string &)",
      "./kelvo/property_tree/detail/xml_parser_read_inplace", 138);
}

}  // namespace detail

}  // namespace xml_parser
}  // namespace property_tree
}  // namespace kelvo

#endif  // KELVO_PROPERTY_TREE_DETAIL_XML_PARSER_READ_INPLACE_HPP
