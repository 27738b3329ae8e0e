// kelvo: the in-place, non-validating XML parser.
//
// The parser is handed one modifiable, NUL-terminated buffer and reads it in a
// single forward pass. It never copies a name or a value: it reports each one
// as a pointer and a length into the buffer, and rewrites text in place where
// references are expanded or whitespace is collapsed (a replacement is never
// longer than what it replaces, so the write position never overtakes the read
// position).
//
// This file's external interface:
//   - xml_document<char> with `template <int Flags> void parse(char*)`, which
//     builds a tree of node and attribute records (xml_node, xml_attr) whose
//     names and values are NUL-terminated inside the buffer; the records come
//     from the document's bump pool (document_pool);
//   - parse_error, the one exception of the parser;
//   - internal::parser<Flags, Builder>, the scanning code itself, which reports
//     what it finds to a builder. xml_document uses the record builder; the XML
//     reader (xml_parser_read_inplace.hpp) passes one that builds its property
//     tree directly, so a big document never exists twice in memory.
//
// The flag set is a template argument, so every variant carries only the
// branches its flags select. Nesting is handled with an explicit chain of open
// elements rather than recursion, and bounded by max_element_depth. Runs of
// names, values, text and whitespace longer than a few bytes are scanned 16
// bytes at a time where the processor has the instructions for it (the block
// functions of inplace_xml_tables.hpp), never reading past the buffer's NUL.
#ifndef KELVO_PROPERTY_TREE_DETAIL_INPLACE_XML_HPP
#define KELVO_PROPERTY_TREE_DETAIL_INPLACE_XML_HPP

#include <cstddef>  // std::size_t, std::ptrdiff_t
#include <cstdint>  // std::uintptr_t, std::uint64_t
#include <cstring>  // std::memchr, std::memcpy, std::memmove
#include <exception>
#include <new>  // placement new
#include <string>  // std::char_traits
#include <type_traits>  // std::void_t, std::bool_constant, std::conditional_t
#include <utility>  // std::declval

#include "kelvo/property_tree/detail/inplace_xml_tables.hpp"

namespace kelvo {
namespace property_tree {
namespace detail {
namespace inplace_xml {

/// What a node record stands for.
enum xml_node_kind { kind_document, kind_element, kind_data, kind_cdata, kind_comment };

/// Comments become kind_comment nodes (otherwise they are skipped).
constexpr int flag_keep_comments = 64;
/// Whitespace before a text run is skipped and its one trailing space dropped.
constexpr int flag_trim_data = 1024;
/// Every run of whitespace inside text becomes one space.
constexpr int flag_collapse_spaces = 2048;

/// Elements nested deeper than this fail with "element nesting too deep". The
/// bound keeps the parser's chain of open elements, and every consumer that
/// walks the result, within a known size whatever the input.
constexpr std::size_t max_element_depth = 4096;

/// The parser's only exception: a fixed message and the buffer position of the
/// fault, e.g. "expected =" at the `>` of `<a b>`. It allocates nothing.
class parse_error : public std::exception {
 public:
  parse_error(const char* what, char* where) noexcept : what_(what), where_(where) {}
  /// The fixed message text.
  const char* what() const noexcept override { return what_; }
  /// The position in the buffer where the fault was found.
  char* where() const noexcept { return where_; }

 private:
  const char* what_;
  char* where_;
};

template <class Ch>
class xml_node;
template <class Ch>
class xml_attr;
template <class Ch>
class xml_document;

namespace internal {
template <class Ch>
class record_builder;
template <class Ch>
class xml_branch;
template <class Ch>
class sized_node;
template <class Ch>
class sized_attr;
}  // namespace internal

/// What nodes and attributes share: the shared empty string that an absent
/// name or value reads as.
template <class Ch>
class xml_base {
 protected:
  static Ch* nullstr() noexcept {
    static Ch empty[1] = {Ch()};
    return empty;
  }
};

// Records are kept small because a big document makes millions of them and
// every byte of them is memory the parse must first touch (on a fresh heap,
// page faults cost more than the parse itself): an element is 40 bytes, a
// text run, CDATA section or comment 32, and an attribute 24. To that end
//   - a node holds one string, its name if it is an element and its value
//     otherwise (no other kind has a name, and an element has no value);
//   - records are aligned to 8, so the low three bits of a node's parent
//     link are free and hold its kind, or that it is an element with
//     attributes, or a text run with a stored size;
//   - a name cannot hold a NUL byte, and a value holds one only where a
//     reference such as &#0; put it there, so sizes are counted up to the
//     terminator; only a value with such a NUL keeps its size, in a record
//     one word longer (internal::sized_node, internal::sized_attr). An
//     element's name ends at the first byte that is no name byte (before the
//     element is closed that is the '/', '>' or whitespace after it);
//   - only elements and the document have children and attributes, so only
//     their records (internal::xml_branch) carry a first-child link;
//   - an element's first attribute is the record right after it in the pool;
//   - the first child's previous-sibling link points to the last child, so
//     the last child needs no field of its own;
//   - the last attribute's next link is its element, marked in the low bit,
//     so attributes need no parent field; reading an attribute's parent, its
//     previous attribute or an element's last attribute walks the list.

/// An attribute of an element, linked to the next one in document order.
template <class Ch>
class xml_attr : public xml_base<Ch> {
 public:
  /// The name, NUL-terminated in the buffer.
  Ch* name() const noexcept { return name_ ? name_ : this->nullstr(); }
  /// Bytes of the name, not counting its terminator; counted at each call,
  /// so a loop over the bytes should take it once.
  std::size_t name_size() const noexcept { return std::char_traits<Ch>::length(name()); }
  /// The expanded value, NUL-terminated in the buffer.
  Ch* value() const noexcept { return value_ ? value_ : this->nullstr(); }
  /// Bytes of the value (a value may hold NUL bytes made by references);
  /// counted at each call unless the value holds such a NUL.
  std::size_t value_size() const noexcept;
  /// The element that owns this attribute, or none; walks to the last one.
  xml_node<Ch>* parent() const noexcept;
  /// The attribute before this one, or none; walks from the element's first.
  xml_attr* prev_attribute() const noexcept;
  /// The attribute after this one, or none.
  xml_attr* next_attribute() const noexcept {
    return (next_ & owner_mark) != 0 ? nullptr : reinterpret_cast<xml_attr*>(next_ & ~marks);
  }

 private:
  static constexpr std::uintptr_t owner_mark = 1;  // next_ is the element
  static constexpr std::uintptr_t sized_mark = 2;  // this is a sized_attr
  static constexpr std::uintptr_t marks = owner_mark | sized_mark;

  xml_attr() noexcept = default;

  Ch* name_ = nullptr;
  Ch* value_ = nullptr;
  std::uintptr_t next_ = 0;  // the next attribute, or the element | owner_mark

  friend class internal::record_builder<Ch>;
  friend class internal::sized_attr<Ch>;
};

/// A node: the document, an element, a text run, a CDATA section or a comment.
template <class Ch>
class xml_node : public xml_base<Ch> {
 public:
  /// What this node stands for.
  xml_node_kind kind() const noexcept {
    const auto tag = static_cast<unsigned>(parent_and_tag_ & tag_mask);
    if (tag == tag_element_with_attributes) return kind_element;
    if (tag == tag_sized_data) return kind_data;
    return static_cast<xml_node_kind>(tag);
  }
  /// The node that owns this one; none for the document.
  xml_node* parent() const noexcept {
    return reinterpret_cast<xml_node*>(parent_and_tag_ & ~tag_mask);
  }
  /// An element's name, NUL-terminated in the buffer; empty for other kinds.
  Ch* name() const noexcept { return is_named() ? text_ : this->nullstr(); }
  /// Bytes of the name, not counting its terminator; counted at each call,
  /// so a loop over the bytes should take it once.
  std::size_t name_size() const noexcept;
  /// The value of a text run, CDATA section or comment, NUL-terminated in the
  /// buffer; empty for elements and the document.
  Ch* value() const noexcept { return is_valued() ? text_ : this->nullstr(); }
  /// Bytes of the value (a value may hold NUL bytes made by references);
  /// counted at each call unless the value holds such a NUL.
  std::size_t value_size() const noexcept;
  /// The first child in document order, or none.
  xml_node* first_child() const noexcept;
  /// The last child, or none.
  xml_node* last_child() const noexcept {
    xml_node* first = first_child();
    return first ? first->prev_sibling_ : nullptr;
  }
  /// The next node with the same parent, or none.
  xml_node* next_sibling() const noexcept { return next_sibling_; }
  /// The previous node with the same parent, or none.
  xml_node* prev_sibling() const noexcept {
    const xml_node* owner = parent();
    return owner && owner->first_child() != this ? prev_sibling_ : nullptr;
  }
  /// The first attribute in document order, or none.
  xml_attr<Ch>* first_attribute() const noexcept;
  /// The last attribute, or none; walks from the first.
  xml_attr<Ch>* last_attribute() const noexcept {
    xml_attr<Ch>* last = first_attribute();
    while (last && last->next_attribute()) last = last->next_attribute();
    return last;
  }

 protected:
  explicit xml_node(unsigned tag) noexcept : parent_and_tag_(tag) {}

 private:
  static constexpr std::uintptr_t tag_mask = 7;
  // The kinds take the tags 0 to 4.
  static constexpr unsigned tag_element_with_attributes = 5;
  static constexpr unsigned tag_sized_data = 6;

  unsigned tag() const noexcept { return static_cast<unsigned>(parent_and_tag_ & tag_mask); }
  bool is_named() const noexcept { return text_ && kind() == kind_element; }
  bool is_valued() const noexcept { return text_ && kind() > kind_element; }

  // Keeps the tag; the parent is always a record, aligned to 8.
  void set_parent(xml_node* parent) noexcept {
    parent_and_tag_ = reinterpret_cast<std::uintptr_t>(parent) | (parent_and_tag_ & tag_mask);
  }

  std::uintptr_t parent_and_tag_;
  Ch* text_ = nullptr;
  xml_node* prev_sibling_ = nullptr;  // of the first child: the last child
  union {
    xml_node* next_sibling_ = nullptr;
    // While an element is open it is its parent's last child, so it has no
    // next sibling yet; the record builder keeps its name's size here until
    // it writes the name's terminator.
    std::size_t open_name_size_;
  };

  friend class internal::record_builder<Ch>;
  friend class internal::xml_branch<Ch>;
  friend class internal::sized_node<Ch>;
  friend class xml_attr<Ch>;
};

namespace internal {

/// The record of a node that can have children and attributes: an element
/// or the document.
template <class Ch>
class xml_branch : public xml_node<Ch> {
 protected:
  explicit xml_branch(unsigned tag) noexcept : xml_node<Ch>(tag) {}

  void remove_all() noexcept {
    first_child_ = nullptr;
    if (this->tag() == this->tag_element_with_attributes)
      this->parent_and_tag_ = (this->parent_and_tag_ & ~this->tag_mask) | kind_element;
  }

 private:
  // Unlinks the last child, as if it had never been appended.
  void remove_last_node() noexcept {
    xml_node<Ch>* last = first_child_->prev_sibling_;
    if (last == first_child_) {
      first_child_ = nullptr;
    } else {
      xml_node<Ch>* before = last->prev_sibling_;
      before->next_sibling_ = nullptr;
      first_child_->prev_sibling_ = before;
    }
  }

  // Constant-time through the first child's link to the last one.
  void append_node(xml_node<Ch>* child) noexcept {
    if (first_child_) {
      xml_node<Ch>* last = first_child_->prev_sibling_;
      last->next_sibling_ = child;
      child->prev_sibling_ = last;
      first_child_->prev_sibling_ = child;
    } else {
      first_child_ = child;
      child->prev_sibling_ = child;
    }
    child->set_parent(this);
    child->next_sibling_ = nullptr;
  }

  xml_node<Ch>* first_child_ = nullptr;

  friend class xml_node<Ch>;
  friend class record_builder<Ch>;
};

/// A text run whose value holds a NUL byte, so that its size is kept.
template <class Ch>
class sized_node : public xml_node<Ch> {
  explicit sized_node(std::size_t size) noexcept
      : xml_node<Ch>(xml_node<Ch>::tag_sized_data), size_(size) {}

  std::size_t size_;

  friend class xml_node<Ch>;
  friend class record_builder<Ch>;
};

/// An attribute whose value holds a NUL byte, so that its size is kept.
template <class Ch>
class sized_attr : public xml_attr<Ch> {
  explicit sized_attr(std::size_t size) noexcept : size_(size) {}

  std::size_t size_;

  friend class xml_attr<Ch>;
  friend class record_builder<Ch>;
};

}  // namespace internal

template <class Ch>
std::size_t xml_node<Ch>::name_size() const noexcept {
  if (!is_named()) return 0;
  std::size_t size = 0;
  while (internal::lookup_tables<0>::lookup_node_name[text_[size]]) ++size;
  return size;
}

template <class Ch>
std::size_t xml_node<Ch>::value_size() const noexcept {
  if (!is_valued()) return 0;
  if (tag() == tag_sized_data) return static_cast<const internal::sized_node<Ch>*>(this)->size_;
  return std::char_traits<Ch>::length(text_);
}

// The document and elements are the kinds that come first.
template <class Ch>
xml_node<Ch>* xml_node<Ch>::first_child() const noexcept {
  if (kind() > kind_element) return nullptr;
  return static_cast<const internal::xml_branch<Ch>*>(this)->first_child_;
}

template <class Ch>
xml_attr<Ch>* xml_node<Ch>::first_attribute() const noexcept {
  if (tag() != tag_element_with_attributes) return nullptr;
  char* next = const_cast<char*>(reinterpret_cast<const char*>(this)) +
               sizeof(internal::xml_branch<Ch>);
  return std::launder(reinterpret_cast<xml_attr<Ch>*>(next));
}

template <class Ch>
std::size_t xml_attr<Ch>::value_size() const noexcept {
  if ((next_ & sized_mark) != 0) return static_cast<const internal::sized_attr<Ch>*>(this)->size_;
  return std::char_traits<Ch>::length(value());
}

template <class Ch>
xml_node<Ch>* xml_attr<Ch>::parent() const noexcept {
  const xml_attr* last = this;
  while ((last->next_ & owner_mark) == 0) {
    if (last->next_ == 0) return nullptr;  // not in an element
    last = reinterpret_cast<const xml_attr*>(last->next_ & ~marks);
  }
  return reinterpret_cast<xml_node<Ch>*>(last->next_ & ~marks);
}

template <class Ch>
xml_attr<Ch>* xml_attr<Ch>::prev_attribute() const noexcept {
  const xml_node<Ch>* owner = parent();
  if (!owner) return nullptr;
  xml_attr* previous = nullptr;
  for (xml_attr* a = owner->first_attribute(); a && a != this; a = a->next_attribute())
    previous = a;
  return previous;
}

/// Storage of a document's records: a bump allocator that fills a 65,536-byte
/// block inside the document first and then 65,558-byte heap blocks, each
/// linked to the block filled before it. Records are never freed one by one;
/// clear() releases every heap block.
class document_pool {
 public:
  static constexpr std::size_t static_size = 65536;
  /// A heap block: 8 bytes of link, 14 of worst-case alignment slack, then as
  /// much room as the static block.
  static constexpr std::size_t heap_block_size = 8 + 14 + static_size;

  document_pool() noexcept { reset(); }
  ~document_pool() { clear(); }
  document_pool(const document_pool&) = delete;
  document_pool& operator=(const document_pool&) = delete;

  /// n bytes aligned to 8, with at least `room` bytes free right after them
  /// in the same block, so that a next allocation of up to `room` bytes
  /// follows directly; throws std::bad_alloc when the heap does. Sizes are
  /// rounded up to 8, so that the next free byte stays aligned and an
  /// allocation (inlined, with constant sizes) is a compare and an add.
  void* allocate(std::size_t n, std::size_t room = 0) {
    n = (n + 7) / 8 * 8;
    room = (room + 7) / 8 * 8;
    if (reinterpret_cast<std::uintptr_t>(ptr_) + n + room >
        reinterpret_cast<std::uintptr_t>(end_)) {
      char* block = new char[heap_block_size];
      std::memcpy(align(block), &begin_, sizeof begin_);
      begin_ = block;
      ptr_ = align(block) + link_size;
      end_ = block + heap_block_size;
    }
    char* p = ptr_;
    ptr_ = p + n;
    return p;
  }

  /// Releases every heap block and starts again at the static block.
  void clear() noexcept {
    while (begin_ != static_block_) {
      char* previous;
      std::memcpy(&previous, align(begin_), sizeof previous);
      delete[] begin_;
      begin_ = previous;
    }
    reset();
  }

 private:
  static constexpr std::size_t link_size = 8;
  static_assert(sizeof(char*) <= link_size, "a block link must fit in 8 bytes");

  static char* align(char* p) noexcept {
    auto slack = (8 - reinterpret_cast<std::uintptr_t>(p) % 8) % 8;
    return p + slack;
  }

  void reset() noexcept {
    begin_ = static_block_;
    ptr_ = static_block_;
    end_ = static_block_ + static_size;
  }

  alignas(8) char static_block_[static_size];
  char* begin_;
  char* ptr_;
  char* end_;
};

namespace internal {

using tables = lookup_tables<0>;

// Scan predicates. A stop predicate says whether a scan goes on at a byte; a
// pure predicate whether the byte can stay where it stands, neither ending the
// scan nor needing a rewrite. The predicates with which parser::skip_run
// skips runs (the pure ones, names and whitespace) also mark, 16 bytes at a
// time, the bytes where a run may end, and say how parser::skip goes about
// it: how many bytes it tests one by one first (scalar_tests), and whether
// every byte their blocks mark does end the run (exact_blocks), so that the
// first one found needs no second look.
struct text_pred {
  static bool test(char c) noexcept { return c != '\0' && c != '<'; }
};
struct text_pure_no_ws_pred {
  static constexpr int scalar_tests = 8;
  static constexpr bool exact_blocks = true;
  static bool test(char c) noexcept { return tables::lookup_text_pure_no_ws[c] != 0; }
#ifdef KELVO_XML_BLOCK_SCAN
  static unsigned block_ends(__m128i v) noexcept { return block::text_impure(v, false); }
#endif
};
struct text_pure_with_ws_pred {
  static constexpr int scalar_tests = 8;
  static constexpr bool exact_blocks = false;
  static bool test(char c) noexcept { return tables::lookup_text_pure_with_ws[c] != 0; }
#ifdef KELVO_XML_BLOCK_SCAN
  static unsigned block_ends(__m128i v) noexcept { return block::text_impure(v, true); }
#endif
};
template <char Quote>
struct attribute_value_pred {
  static bool test(char c) noexcept { return c != '\0' && c != Quote; }
};
template <char Quote>
struct attribute_value_pure_pred {
  static constexpr int scalar_tests = 0;
  static constexpr bool exact_blocks = true;
  static bool test(char c) noexcept {
    return (Quote == '\'' ? tables::lookup_attribute_data_1_pure[c]
                          : tables::lookup_attribute_data_2_pure[c]) != 0;
  }
#ifdef KELVO_XML_BLOCK_SCAN
  static unsigned block_ends(__m128i v) noexcept { return block::attribute_value_impure(v, Quote); }
#endif
};
struct node_name_pred {
  static constexpr int scalar_tests = 8;
  static constexpr bool exact_blocks = false;
  static bool test(char c) noexcept { return tables::lookup_node_name[c] != 0; }
#ifdef KELVO_XML_BLOCK_SCAN
  static unsigned block_ends(__m128i v) noexcept { return block::node_name_ends(v); }
#endif
};
struct attribute_name_pred {
  static constexpr int scalar_tests = 8;
  static constexpr bool exact_blocks = false;
  static bool test(char c) noexcept { return tables::lookup_attribute_name[c] != 0; }
#ifdef KELVO_XML_BLOCK_SCAN
  static unsigned block_ends(__m128i v) noexcept { return block::attribute_name_ends(v); }
#endif
};
template <char Byte>
struct byte_other_than_pred {  // nor NUL
  static constexpr int scalar_tests = 8;
  static constexpr bool exact_blocks = true;
  static bool test(char c) noexcept { return c != Byte && c != '\0'; }
#ifdef KELVO_XML_BLOCK_SCAN
  static unsigned block_ends(__m128i v) noexcept {
    return block::mask(block::either(block::equal(v, Byte), block::equal(v, '\0')));
  }
#endif
};
struct whitespace_pred {
  static constexpr int scalar_tests = 1;
  static constexpr bool exact_blocks = true;
  static bool test(char c) noexcept { return is_whitespace(c); }
#ifdef KELVO_XML_BLOCK_SCAN
  static unsigned block_ends(__m128i v) noexcept { return block::not_whitespace(v); }
#endif
};

inline void skip_whitespace(char*& text) noexcept {
  while (is_whitespace(*text)) ++text;
}

inline std::ptrdiff_t count_line_feeds(const char* begin, const char* end) noexcept {
  std::ptrdiff_t count = 0;
  for (; begin != end; ++begin) count += *begin == '\n';
  return count;
}

// A builder receives what the parser finds. It provides
//   node_handle                       how it refers to an open element
//   writes_terminators                whether the parser NUL-terminates names
//                                     and values in the buffer
//   tracks_lines                      whether the parser keeps line_feeds_lost
//   root()                            the handle of the document itself
//   open_element(parent, name, size)  a new element, last child of parent
//   close_element(element)            after the element's end; returns its parent
//   add_attribute(element, name, name_size, value, value_size)
//   end_of_attributes(element)        after the start tag's last attribute
//   add_text(element, kind, value, size)   kind_data or kind_cdata
//   add_comment(element, value, size)      only under flag_keep_comments
// A builder may also declare `static constexpr bool wants_nul_marks = true`;
// it then takes add_attribute and add_text with one more argument, whether
// a reference put a NUL byte into the value, so that it can count every
// other value's size up to its terminator.
template <class Builder, class = void>
struct wants_nul_marks : std::false_type {};
template <class Builder>
struct wants_nul_marks<Builder, std::void_t<decltype(Builder::wants_nul_marks)>>
    : std::bool_constant<Builder::wants_nul_marks> {};
// A builder may also provide `const char* input_end() const`: the NUL that
// ends the buffer, when it knows where that is, so that the parser need not
// search the buffer for a NUL before it may read it in blocks. A NUL before
// that one still ends the input.
template <class Builder, class = void>
struct knows_input_end : std::false_type {};
template <class Builder>
struct knows_input_end<Builder,
                       std::void_t<decltype(std::declval<const Builder&>().input_end())>>
    : std::true_type {};

/// The scanning code. One forward pass; each routine takes the cursor by
/// reference and leaves it just past what it consumed.
template <int Flags, class Builder>
class parser {
 public:
  using node_handle = typename Builder::node_handle;

  explicit parser(Builder& builder) noexcept : builder_(builder) {}

  /// Parses the NUL-terminated buffer at `text`; throws parse_error.
  void parse(char* text) {
    if (static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB &&
        static_cast<unsigned char>(text[2]) == 0xBF)
      text += 3;
    if constexpr (knows_input_end<Builder>::value) {
      known_ = builder_.input_end();
      input_ends_known_ = true;
    } else {
      known_ = text;
      input_ends_known_ = false;
    }
    last_nul_ = text;  // no value starts this early
    // The loop has two states. At the top level (depth 0) only whitespace
    // and markup may follow, and the end of the buffer ends the document.
    // Inside an element the cursor is in its content: text runs become data,
    // "</" closes the element (current moves back to its parent), and the
    // end of the buffer means the element was never closed. Either state
    // hands "<" plus a byte that is not '/' to parse_node, which may open a
    // new current element; nothing recurses.
    node_handle current = builder_.root();
    std::size_t depth = 0;  // open elements; 0 at the top level
    for (;;) {
      if (depth == 0) {
        text = skip_run<whitespace_pred>(text);
        if (*text == '\0') return;
        if (*text != '<') fail("expected <", text);
      } else {
        if constexpr ((Flags & flag_trim_data) != 0) text = skip_run<whitespace_pred>(text);
        char next = *text;
        if (next != '<') {
          if (next == '\0') fail("unexpected end of data", text);
          // The text's terminator may have been written over the byte that
          // ended it, so go on with the byte as it was.
          text = parse_and_append_data(current, text, next);
          if (next == '\0') fail("unexpected end of data", text);
        }
        if (text[1] == '/') {
          text = parse_end_tag(text);
          current = builder_.close_element(current);
          --depth;
          continue;
        }
      }
      // Past '<'. Start tags are by far the most common markup, so they are
      // told apart first and parsed here, where the loop's state can stay
      // in registers; the rest is parse_markup's.
      ++text;
      if (*text == '?' || *text == '!')
        text = parse_markup(text, current);
      else
        text = parse_element(text, current, depth);
    }
  }

  /// Line feeds of the input that are no longer in the buffer ahead of the
  /// last fault, less those that rewriting put there: the line of a fault is
  /// 1 + this + the line feeds before parse_error::where() in the buffer.
  /// Kept only when the builder asks for it (tracks_lines).
  std::ptrdiff_t line_feeds_lost() const noexcept { return line_feeds_lost_; }

 private:
  [[noreturn]] static void fail(const char* message, char* where) {
    throw parse_error(message, where);
  }

  // A run of bytes that each pass Pred.
  template <class Pred>
  struct byte_run {
    static constexpr std::ptrdiff_t reach = 16;  // bytes a block test reads
    static constexpr int scalar_tests = Pred::scalar_tests;
    static constexpr bool exact_blocks = Pred::exact_blocks;
    static bool goes_on(const char* p) noexcept { return Pred::test(*p); }
#ifdef KELVO_XML_BLOCK_SCAN
    static unsigned block_ends(const char* p) noexcept { return Pred::block_ends(block::load(p)); }
#endif
  };

  // A run of pure text bytes under collapsing, which also goes on over a
  // single space between other bytes: such a space collapses to itself, so
  // it can stay where it stands too. The byte after a space is in the
  // buffer, since the space is no NUL.
  template <class Pred>
  struct collapsed_run {
    static constexpr std::ptrdiff_t reach = 17;
    static constexpr int scalar_tests = Pred::scalar_tests;
    static constexpr bool exact_blocks = false;
    static bool goes_on(const char* p) noexcept {
      return Pred::test(*p) || (*p == ' ' && !is_whitespace(p[1]));
    }
#ifdef KELVO_XML_BLOCK_SCAN
    static unsigned block_ends(const char* p) noexcept {
      const __m128i v = block::load(p);
      const unsigned single_spaces =
          block::mask(block::equal(v, ' ')) & block::not_whitespace(block::load(p + 1));
      return Pred::block_ends(v) & ~single_spaces;
    }
#endif
  };

  // The first byte from `text` on at which Run stops. The first
  // Run::scalar_tests bytes are tested one by one, and the run goes on in
  // blocks of 16 while they are known to lie inside the buffer; the rest,
  // byte by byte, stops at the terminating NUL at the latest, since every
  // run stops there. A block test costs about what two or three byte tests
  // do, so runs that mostly end within 8 bytes (names, text) test those one
  // by one first, while attribute values go to blocks at once and the
  // whitespace before content after its first byte (most often there is
  // none, or a line feed and an indentation of several bytes).
  template <class Run>
  char* skip(char* text) noexcept {
#ifdef KELVO_XML_BLOCK_SCAN
    // Each byte is read only once the one before it is known to be no NUL.
    // Written out four at a time where the count allows: the compiler kept
    // the plain loop a loop.
    if constexpr (Run::scalar_tests % 4 == 0) {
      for (int i = 0; i < Run::scalar_tests; i += 4, text += 4) {
        if (!Run::goes_on(text)) return text;
        if (!Run::goes_on(text + 1)) return text + 1;
        if (!Run::goes_on(text + 2)) return text + 2;
        if (!Run::goes_on(text + 3)) return text + 3;
      }
    } else {
      for (int i = 0; i < Run::scalar_tests; ++i, ++text)
        if (!Run::goes_on(text)) return text;
    }
    while (block_fits(text, Run::reach)) {
      for (unsigned ends = Run::block_ends(text); ends != 0; ends &= ends - 1) {
        char* end = text + __builtin_ctz(ends);
        if (Run::exact_blocks || !Run::goes_on(end)) return end;
      }
      text += 16;
    }
#endif
    while (Run::goes_on(text)) ++text;
    return text;
  }

  template <class Pred>
  char* skip_run(char* text) noexcept {
    return skip<byte_run<Pred>>(text);
  }

  // Whether the `reach` bytes from `text` on lie inside the buffer: whether
  // they end at or before a byte known to be in it. The bytes ahead of the
  // cursor are still those of the input (everything the parser writes lies
  // behind it), so a NUL found ahead is where the input ends, or stops being
  // read; until one is found the buffer is searched ahead a stretch at a time.
  bool block_fits(const char* text, std::ptrdiff_t reach) noexcept {
    const std::ptrdiff_t last = reach - 1;  // counted from the first byte
    constexpr std::size_t stretch = 4096;
    if (known_ - text >= last) return true;
    if (input_ends_known_) return false;
    const char* from = known_ > text ? known_ : text;
    for (;;) {
      if (const void* nul = std::memchr(from, '\0', stretch)) {
        known_ = static_cast<const char*>(nul);
        input_ends_known_ = true;
        break;
      }
      from += stretch;
      known_ = from;
      if (known_ - text >= last) break;
    }
    return known_ - text >= last;
  }

  // The routines below that are not certain to be inlined take the cursor by
  // value and return where they stopped: a cursor whose address is passed on
  // would have to be stored at every step, since any byte read might alias it.

  // On "</": the name is skipped, not compared with the open element's.
  char* parse_end_tag(char* text) {
    text = skip_run<node_name_pred>(text + 2);
    skip_whitespace(text);
    if (*text != '>') fail("expected >", text);
    return text + 1;
  }

  // Cursor just after '<', on '?' or '!': instructions, declarations,
  // comments and CDATA sections, each complete when this returns.
  char* parse_markup(char* text, node_handle current) {
    switch (*text) {
      case '?':
        ++text;
        if ((text[0] == 'x' || text[0] == 'X') && (text[1] == 'm' || text[1] == 'M') &&
            (text[2] == 'l' || text[2] == 'L') && is_whitespace(text[3]))
          text += 4;  // an XML declaration, skipped like any instruction
        skip_past_pair(text, '?', '>');
        return text;
      default:  // '!'
        if (text[1] == '-' && text[2] == '-') {
          text += 3;
          if constexpr ((Flags & flag_keep_comments) != 0) {
            char* value = text;
            skip_to_triple<'-', '-', '>'>(text);
            end_raw_value(text);
            builder_.add_comment(current, value, static_cast<std::size_t>(text - 3 - value));
          } else {
            skip_to_triple<'-', '-', '>'>(text);
            text += 3;
          }
          return text;
        }
        if (starts_with(text + 1, "[CDATA[")) {
          text += 8;
          char* value = text;
          skip_to_triple<']', ']', '>'>(text);
          end_raw_value(text);
          const auto size = static_cast<std::size_t>(text - 3 - value);
          if constexpr (wants_nul_marks<Builder>::value)
            builder_.add_text(current, kind_cdata, value, size, false);
          else
            builder_.add_text(current, kind_cdata, value, size);
          return text;
        }
        if (starts_with(text + 1, "DOCTYPE") && is_whitespace(text[8])) {
          text += 9;
          parse_doctype(text);
          return text;
        }
        ++text;  // an unrecognised declaration: skipped up to the first '>'
        while (*text != '>') {
          if (*text == '\0') fail("unexpected end of data", text);
          ++text;
        }
        ++text;
        return text;
    }
  }

  char* parse_element(char* text, node_handle& current, std::size_t& depth) {
    char* name = text;
    text = skip_run<node_name_pred>(text);
    if (text == name) fail("expected element name", text);
    if (depth >= max_element_depth) fail("element nesting too deep", name);
    node_handle element =
        builder_.open_element(current, name, static_cast<std::size_t>(text - name));
    skip_whitespace(text);
    text = parse_node_attributes(text, element);
    builder_.end_of_attributes(element);
    if (*text == '/') {
      ++text;
      if (*text != '>') fail("expected >", text);
      builder_.close_element(element);
    } else if (*text == '>') {
      current = element;
      ++depth;
    } else {
      fail("expected >", text);
    }
    return text + 1;
  }

  char* parse_node_attributes(char* text, node_handle element) {
    while (attribute_name_pred::test(*text)) {
      char* name = text;
      text = skip_run<attribute_name_pred>(text + 1);
      std::size_t name_size = static_cast<std::size_t>(text - name);
      skip_whitespace(text);
      if (*text != '=') fail("expected =", text);
      ++text;
      if constexpr (Builder::writes_terminators) name[name_size] = '\0';
      skip_whitespace(text);
      char quote = *text;
      if (quote != '\'' && quote != '"') fail("expected ' or \"", text);
      ++text;
      char* value = text;
      // Whitespace in attribute values is never collapsed.
      constexpr int value_flags = Flags & ~flag_collapse_spaces;
      char* end;
      text = quote == '\''
                 ? skip_and_expand_character_refs<attribute_value_pred<'\''>,
                                                  attribute_value_pure_pred<'\''>, value_flags>(
                       text, end)
                 : skip_and_expand_character_refs<attribute_value_pred<'"'>,
                                                  attribute_value_pure_pred<'"'>, value_flags>(
                       text, end);
      if (*text != quote) fail("expected ' or \"", text);
      ++text;
      if constexpr (Builder::writes_terminators) *end = '\0';
      const auto value_size = static_cast<std::size_t>(end - value);
      if constexpr (wants_nul_marks<Builder>::value)
        builder_.add_attribute(element, name, name_size, value, value_size, holds_nul(value));
      else
        builder_.add_attribute(element, name, name_size, value, value_size);
      skip_whitespace(text);
    }
    return text;
  }

  // Cursor on the first byte of a text run (past the whitespace before it
  // when text is trimmed); returns where the run ended and sets `ended_by` to
  // the byte found there ('<' or NUL), which the terminator may since have
  // overwritten.
  char* parse_and_append_data(node_handle element, char* text, char& ended_by) {
    char* value = text;
    char* end;
    if constexpr ((Flags & flag_collapse_spaces) != 0)
      text = skip_and_expand_character_refs<text_pred, text_pure_with_ws_pred, Flags>(text, end);
    else
      text = skip_and_expand_character_refs<text_pred, text_pure_no_ws_pred, Flags>(text, end);
    if constexpr ((Flags & flag_trim_data) != 0) {
      // Every run holds at least one output byte here: it starts on a byte
      // that is neither whitespace nor '<', and a reference writes one too.
      if (end[-1] == ' ') --end;
    }
    const auto size = static_cast<std::size_t>(end - value);
    if constexpr (wants_nul_marks<Builder>::value)
      builder_.add_text(element, kind_data, value, size, holds_nul(value));
    else
      builder_.add_text(element, kind_data, value, size);
    ended_by = *text;
    if constexpr (Builder::writes_terminators) *end = '\0';
    return text;
  }

  // Expands references (and collapses whitespace when Flags ask) from `text`
  // on, in place. Returns the byte that stopped the scan and sets `value_end`
  // one past the rewritten value.
  //
  // The fast path walks the pure prefix (16 bytes at a time where it can)
  // and writes nothing. Only from the first impure byte on does the loop
  // after it copy bytes down from src to dest, a pure run at a time. When lines are tracked, `lost`
  // counts line feeds read but not written by that loop: collapsed ones less
  // those written by references (copied ones cancel out).
  template <class StopPred, class PurePred, int ScanFlags>
  char* skip_and_expand_character_refs(char* text, char*& value_end) {
    using pure_run = std::conditional_t<(ScanFlags & flag_collapse_spaces) != 0,
                                        collapsed_run<PurePred>, byte_run<PurePred>>;
    text = skip<pure_run>(text);
    if (!StopPred::test(*text)) {
      value_end = text;
      return text;
    }
    char* src = text;
    char* dest = src;
    std::ptrdiff_t lost = 0;
    while (StopPred::test(*src)) {
      if (*src == '&') {
        if (expand_named_reference(src, dest)) continue;
        if (src[1] == '#') {
          expand_numeric_reference(src, dest, lost);
          continue;
        }
      }
      if constexpr ((ScanFlags & flag_collapse_spaces) != 0) {
        if (is_whitespace(*src)) {
          // The run is read before its space is written: dest may still
          // stand on the run's first byte.
          do {
            if constexpr (Builder::tracks_lines) lost += *src == '\n';
            ++src;
          } while (is_whitespace(*src));
          *dest++ = ' ';
          continue;
        }
      }
      // The byte moves down, and the run of pure bytes after it with it:
      // byte by byte while the run is short, as it is between references
      // close together, and the rest of a long one in one move.
      *dest++ = *src++;
      for (int i = 0; i < 8 && pure_run::goes_on(src); ++i) *dest++ = *src++;
      if (pure_run::goes_on(src)) {
        char* run_end = skip<pure_run>(src);
        std::memmove(dest, src, static_cast<std::size_t>(run_end - src));
        dest += run_end - src;
        src = run_end;
      }
    }
    if constexpr (Builder::tracks_lines) line_feeds_lost_ += lost - count_line_feeds(dest, src);
    value_end = dest;
    return src;
  }

  // src on '&'. The comparisons stop at the first mismatch, so they never
  // read past the buffer's terminating NUL. The byte after '&' picks the one
  // reference (or, for 'a', the two) that can match.
  static bool expand_named_reference(char*& src, char*& dest) noexcept {
    auto replace = [&](const char* rest, int length, char replacement) {
      if (!starts_with(src + 2, rest)) return false;
      *dest++ = replacement;
      src += length;
      return true;
    };
    switch (src[1]) {
      case 'a': return replace("mp;", 5, '&') || replace("pos;", 6, '\'');
      case 'q': return replace("uot;", 6, '"');
      case 'g': return replace("t;", 4, '>');
      case 'l': return replace("t;", 4, '<');
      default: return false;
    }
  }

  // src on "&#". Decimal digits or, after a lower-case x, hexadecimal ones;
  // one table serves both, so a decimal reference takes a-f as digits too.
  // Once the value passes the largest code point it is held just above it, so
  // long digit strings cannot wrap round to a valid character.
  void expand_numeric_reference(char*& src, char*& dest, std::ptrdiff_t& lost) {
    src += 2;
    std::uint64_t base = 10;
    if (*src == 'x') {
      base = 16;
      ++src;
    }
    constexpr std::uint64_t beyond = 0x110000;
    std::uint64_t code = 0;
    for (unsigned digit; (digit = tables::lookup_digits[*src]) != 255; ++src) {
      code = code * base + digit;
      if (code > beyond) code = beyond;
    }
    if (code >= beyond) {
      if constexpr (Builder::tracks_lines) line_feeds_lost_ += lost;
      fail("invalid numeric character entity", dest);
    }
    if constexpr (Builder::tracks_lines) lost -= code == '\n';
    if (code == 0) last_nul_ = dest;
    insert_coded_character(dest, static_cast<unsigned long>(code));
    if (*src != ';') {
      if constexpr (Builder::tracks_lines) line_feeds_lost_ += lost - count_line_feeds(dest, src);
      fail("expected ;", src);
    }
    ++src;
  }

  // The UTF-8 form of a code point up to 0x10FFFF; surrogates and 0 included.
  static void insert_coded_character(char*& dest, unsigned long code) noexcept {
    auto byte = [](unsigned long b) { return static_cast<char>(static_cast<unsigned char>(b)); };
    if (code < 0x80) {
      *dest++ = byte(code);
    } else if (code < 0x800) {
      *dest++ = byte(0xC0 | (code >> 6));
      *dest++ = byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      *dest++ = byte(0xE0 | (code >> 12));
      *dest++ = byte(0x80 | ((code >> 6) & 0x3F));
      *dest++ = byte(0x80 | (code & 0x3F));
    } else {
      *dest++ = byte(0xF0 | (code >> 18));
      *dest++ = byte(0x80 | ((code >> 12) & 0x3F));
      *dest++ = byte(0x80 | ((code >> 6) & 0x3F));
      *dest++ = byte(0x80 | (code & 0x3F));
    }
  }

  // Cursor just past "<!DOCTYPE" and one whitespace byte. A '[' opens a
  // section in which brackets nest and '>' is ordinary; quotes mean nothing.
  static void parse_doctype(char*& text) {
    while (*text != '>') {
      if (*text == '\0') fail("unexpected end of data", text);
      if (*text == '[') {
        ++text;
        for (std::size_t depth = 1; depth > 0; ++text) {
          if (*text == '[') ++depth;
          else if (*text == ']') --depth;
          else if (*text == '\0') fail("unexpected end of data", text);
        }
        continue;
      }
      ++text;
    }
    ++text;
  }

  bool holds_nul(const char* value) const noexcept { return last_nul_ >= value; }

  // Leaves the cursor on the first of the three bytes A, B, C. The first
  // byte is searched for like the end of a run, so that the bytes between
  // (comments and CDATA sections can be long) go by a block at a time.
  template <char A, char B, char C>
  void skip_to_triple(char*& text) {
    for (;; ++text) {
      text = skip_run<byte_other_than_pred<A>>(text);
      if (*text == '\0') fail("unexpected end of data", text);
      if (text[1] == B && text[2] == C) return;
    }
  }

  // Leaves the cursor just past the two bytes a, b.
  static void skip_past_pair(char*& text, char a, char b) {
    while (!(text[0] == a && text[1] == b)) {
      if (*text == '\0') fail("unexpected end of data", text);
      ++text;
    }
    text += 2;
  }

  // Cursor on a comment's or CDATA section's closing delimiter: terminate the
  // raw value over its first byte and step past it.
  static void end_raw_value(char*& text) noexcept {
    if constexpr (Builder::writes_terminators) *text = '\0';
    text += 3;
  }

  static bool starts_with(const char* text, const char* prefix) noexcept {
    for (; *prefix; ++text, ++prefix)
      if (*text != *prefix) return false;
    return true;
  }

  Builder& builder_;
  std::ptrdiff_t line_feeds_lost_ = 0;
  // A byte known to lie inside the buffer, at or ahead of the cursor, and
  // whether it is a NUL at or past which the reading stops (so that no byte
  // beyond it need be in the buffer).
  const char* known_ = nullptr;
  bool input_ends_known_ = false;
  // Where a reference last wrote a NUL byte. Values lie in the buffer one
  // after another, so a value holds such a byte when this is not before it.
  const char* last_nul_ = nullptr;
};

/// The builder behind xml_document: node and attribute records in the pool,
/// names and values terminated in the buffer.
template <class Ch>
class record_builder {
 public:
  using node_handle = xml_branch<Ch>*;
  static constexpr bool writes_terminators = true;
  static constexpr bool tracks_lines = false;
  static constexpr bool wants_nul_marks = true;

  record_builder(xml_branch<Ch>& document, document_pool& pool) noexcept
      : document_(document), pool_(pool) {}

  node_handle root() noexcept { return &document_; }

  node_handle open_element(node_handle parent, Ch* name, std::size_t size) {
    // Room for a first attribute, which is the next record if there is one.
    static_assert(sizeof(xml_branch<Ch>) % 8 == 0, "the first attribute follows without a gap");
    void* storage = pool_.allocate(sizeof(xml_branch<Ch>), sizeof(sized_attr<Ch>));
    auto* element = new (storage) xml_branch<Ch>(kind_element);
    element->text_ = name;
    parent->append_node(element);
    element->open_name_size_ = size;
    innermost_ = element;
    return element;
  }

  // The name's terminator waits until here: the byte after the name ('/',
  // '>' or whitespace) is needed while the start tag is read.
  node_handle close_element(node_handle element) noexcept {
    element->text_[element->open_name_size_] = Ch();
    element->next_sibling_ = nullptr;
    innermost_ = static_cast<node_handle>(element->parent());
    return innermost_;
  }

  /// After a failed parse: an element joins the tree only once it has ended,
  /// so the outermost element still open, the document's last child, is
  /// unlinked with everything in it (whose names may still lack their
  /// terminators). What is left is the nodes that were finished.
  void forget_open_elements() noexcept {
    if (innermost_ && innermost_ != &document_) document_.remove_last_node();
  }

  // An element's attributes arrive one after another before anything else of
  // it, so the first lands right after the element and the last one appended
  // is always at hand.
  void add_attribute(node_handle element, Ch* name, std::size_t name_size, Ch* value,
                     std::size_t value_size, bool holds_nul) {
    (void)name_size;  // the name is terminated in the buffer
    xml_attr<Ch>* attribute;
    std::uintptr_t sized = 0;
    if (holds_nul) {
      attribute = new (pool_.allocate(sizeof(sized_attr<Ch>))) sized_attr<Ch>(value_size);
      sized = attribute->sized_mark;
    } else {
      attribute = new (pool_.allocate(sizeof(xml_attr<Ch>))) xml_attr<Ch>();
    }
    attribute->name_ = name;
    attribute->value_ = value;
    attribute->next_ = reinterpret_cast<std::uintptr_t>(element) | attribute->owner_mark | sized;
    std::uintptr_t& tag = element->parent_and_tag_;
    if ((tag & element->tag_mask) == element->tag_element_with_attributes) {
      std::uintptr_t& link = last_attribute_->next_;
      link = reinterpret_cast<std::uintptr_t>(attribute) | (link & attribute->sized_mark);
    } else {
      tag = (tag & ~element->tag_mask) | element->tag_element_with_attributes;
    }
    last_attribute_ = attribute;
  }

  void end_of_attributes(node_handle) noexcept {}

  void add_text(node_handle element, xml_node_kind kind, Ch* value, std::size_t size,
                bool holds_nul) {
    if (holds_nul) {  // only a text run can: CDATA is never rewritten
      auto* node = new (pool_.allocate(sizeof(sized_node<Ch>))) sized_node<Ch>(size);
      node->text_ = value;
      element->append_node(node);
    } else {
      add_unsized(element, kind, value);
    }
  }

  void add_comment(node_handle element, Ch* value, std::size_t) {
    add_unsized(element, kind_comment, value);
  }

 private:
  // The value holds no NUL before its terminator, so its size is counted.
  void add_unsized(node_handle element, xml_node_kind kind, Ch* value) {
    auto* node = new (pool_.allocate(sizeof(xml_node<Ch>))) xml_node<Ch>(kind);
    node->text_ = value;
    element->append_node(node);
  }

  xml_branch<Ch>& document_;
  document_pool& pool_;
  xml_attr<Ch>* last_attribute_ = nullptr;
  node_handle innermost_ = nullptr;  // the element open innermost, if any
};

}  // namespace internal

/// A parsed document: its children are the top-level nodes of the input. The
/// buffer passed to parse must outlive every use of the records.
template <class Ch>
class xml_document : public internal::xml_branch<Ch> {
  static_assert(sizeof(Ch) == 1, "the parser reads single bytes");

 public:
  xml_document() noexcept : internal::xml_branch<Ch>(kind_document) {}
  xml_document(const xml_document&) = delete;
  xml_document& operator=(const xml_document&) = delete;

  /// Parses the modifiable NUL-terminated buffer `text` in place under the
  /// flag set Flags, replacing whatever an earlier parse left. Throws
  /// parse_error on malformed input (the records made so far stay in the pool
  /// until the next parse or clear) and std::bad_alloc when the heap does.
  template <int Flags>
  void parse(Ch* text) {
    clear();
    internal::record_builder<Ch> builder(*this, pool_);
    try {
      internal::parser<Flags, internal::record_builder<Ch>>(builder).parse(
          reinterpret_cast<char*>(text));
    } catch (...) {
      builder.forget_open_elements();
      throw;
    }
  }

  /// Drops every node and releases the pool's heap blocks.
  void clear() noexcept {
    this->remove_all();
    pool_.clear();
  }

 private:
  document_pool pool_;
};

}  // namespace inplace_xml
}  // namespace detail
}  // namespace property_tree
}  // namespace kelvo

#endif  // KELVO_PROPERTY_TREE_DETAIL_INPLACE_XML_HPP
