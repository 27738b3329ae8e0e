// kelvo: the GraphML reader's compact record of a parsed document.
//
// read_graphml parses the stream with the in-place XML parser under
// document_builder, which keeps of the document only what the walk
// (graphml_walk.hpp) can ever read: the first top-level `graphml` element;
// its `key` children with their `default` children, and its `graph`
// children; inside a graph its `data`, `node`, `edge` and nested `graph`
// children; inside a node or an edge its `data` children. Of each kept
// element it keeps the attributes the walk reads (the first of each name)
// and, for `data` and `default`, the value. Everything else is still parsed,
// so every fault in the XML fails the read as before, but leaves no record.
// When one top-level graph is selected, the others stay as empty records:
// the walk counts them but never looks inside.
//
// Names and values are spans of the parser's buffer, which must outlive the
// document; a value made of several text runs is joined into a string of the
// document's own. A record is some 88 bytes, and at most one is made per
// element of the input.
//
// This file's external interface is graphml_document, document_builder and
// document_view (the View that graphml_reader walks).
#ifndef KELVO_LIBS_GRAPH_GRAPHML_DOCUMENT_HPP
#define KELVO_LIBS_GRAPH_GRAPHML_DOCUMENT_HPP

#include <cstddef>  // std::size_t
#include <cstdint>  // std::uint32_t
#include <deque>
#include <new>  // std::bad_alloc
#include <string>
#include <string_view>
#include <vector>

#include "graphml_walk.hpp"
#include "kelvo/optional.hpp"
#include "kelvo/property_tree/detail/inplace_xml.hpp"

namespace kelvo {
namespace graphml_detail {

/// The kept elements. Each keeps, for every child name it keeps, its first
/// child of that name, and each child the next sibling of the same name, so
/// that the walk's passes over one name touch no other records. Record 0 is
/// the document itself.
class graphml_document {
 public:
  struct span {
    const char* data = nullptr;  // null: absent
    std::size_t size = 0;
  };
  // Which slot holds which attribute, or the value, and which child name
  // each first_child holds, depends on the element name (layout).
  static constexpr std::size_t slot_count = 4;
  struct record {
    span slots[slot_count];
    std::uint32_t first_child[slot_count] = {};  // 0: none
    std::uint32_t next_sibling = 0;              // of the same name; 0: none
    element_name name = element_name::graphml;
  };

  graphml_document() { add(); }

  const record& operator[](std::uint32_t index) const {
    return chunks_[index >> chunk_bits][index & chunk_mask];
  }
  record& operator[](std::uint32_t index) {
    return chunks_[index >> chunk_bits][index & chunk_mask];
  }

  /// A new default record; its index.
  std::uint32_t add() {
    if (size_ == max_records) throw std::bad_alloc();
    if ((size_ & chunk_mask) == 0) {
      chunks_.emplace_back();
      chunks_.back().reserve(chunk_size);
    }
    chunks_.back().emplace_back();
    return size_++;
  }

  /// A string of the document's own, for a value joined from several runs;
  /// it stays where it is as more are made.
  std::string& new_joined_value() { return joined_.emplace_back(); }

 private:
  // Fixed-size chunks rather than one vector, so that growing never holds
  // two copies of the records or moves them.
  static constexpr unsigned chunk_bits = 13;
  static constexpr std::uint32_t chunk_size = std::uint32_t(1) << chunk_bits;
  static constexpr std::uint32_t chunk_mask = chunk_size - 1;
  static constexpr std::uint32_t max_records = 0xFFFFFFFFu;

  std::vector<std::vector<record>> chunks_;
  std::uint32_t size_ = 0;
  std::deque<std::string> joined_;
};

/// What the walk reads of an element: the names of the children it keeps
/// (first_child[i] holds children[i]), the attribute each slot holds, and
/// which slot holds the value.
struct layout {
  unsigned child_count;
  element_name children[graphml_document::slot_count];
  unsigned attribute_count;
  attribute_name attributes[graphml_document::slot_count];
  int value_slot;  // -1: the value is never read

  /// The document's: only its graphml elements are read.
  static const layout& of_document() noexcept {
    static constexpr layout document = {1, {element_name::graphml}, 0, {}, -1};
    return document;
  }

  static const layout& of(element_name name) noexcept {
    using a = attribute_name;
    using e = element_name;
    static constexpr layout layouts[] = {
        /* graphml */ {2, {e::key, e::graph}, 0, {}, -1},
        /* key */ {1, {e::default_value}, 4, {a::id, a::domain, a::name, a::type}, -1},
        /* default */ {0, {}, 0, {}, 0},
        /* graph */ {4, {e::data, e::node, e::edge, e::graph}, 1, {a::edgedefault}, -1},
        /* node */ {1, {e::data}, 1, {a::id}, -1},
        /* edge */ {1, {e::data}, 3, {a::source, a::target, a::directed}, -1},
        /* data */ {0, {}, 1, {a::key}, 1},
    };
    return layouts[static_cast<unsigned>(name)];
  }

  int child_slot(element_name name) const noexcept {
    for (unsigned i = 0; i < child_count; ++i)
      if (children[i] == name) return static_cast<int>(i);
    return -1;
  }
  int attribute_slot(attribute_name name) const noexcept {
    for (unsigned i = 0; i < attribute_count; ++i)
      if (attributes[i] == name) return static_cast<int>(i);
    return -1;
  }
};

inline const layout& layout_of(const graphml_document& document, std::uint32_t element) {
  return element == 0 ? layout::of_document() : layout::of(document[element].name);
}

/// The in-place parser's builder that fills a graphml_document.
class document_builder {
 public:
  using node_handle = std::uint32_t;
  static constexpr bool writes_terminators = false;
  static constexpr bool tracks_lines = true;

  /// `graph_index` as read_graphml takes it: the top-level graphs it does
  /// not select are kept empty.
  document_builder(graphml_document& document, std::size_t graph_index)
      : document_(document), graph_index_(graph_index) {
    open_.reserve(64);
    open_.push_back({0, {}, nullptr});
  }

  node_handle root() noexcept { return 0; }

  node_handle open_element(node_handle parent, char* name, std::size_t size) {
    const node_handle element = keep(parent, name, size);
    open_.push_back({element, {}, nullptr});
    return element;
  }

  node_handle close_element(node_handle) {
    open_.pop_back();
    return open_.back().element;
  }

  void add_attribute(node_handle element, char* name, std::size_t name_size, char* value,
                     std::size_t value_size) {
    if (element == dropped) return;
    graphml_document::record& r = document_[element];
    const layout& kept = layout::of(r.name);
    for (unsigned i = 0; i < kept.attribute_count; ++i) {
      if (std::string_view(name, name_size) != text_of(kept.attributes[i])) continue;
      // The first of a name wins, as the tree's lookups find it.
      if (!r.slots[i].data) r.slots[i] = {value, value_size};
      return;
    }
  }

  void end_of_attributes(node_handle) noexcept {}

  void add_text(node_handle element, property_tree::detail::inplace_xml::xml_node_kind,
                char* value, std::size_t size) {
    if (element == dropped) return;
    graphml_document::record& r = document_[element];
    const int slot = layout::of(r.name).value_slot;
    if (slot < 0) return;
    graphml_document::span& text = r.slots[slot];
    if (!text.data) {
      text = {value, size};
      return;
    }
    // A second run (after a child element or a CDATA section): from now on
    // the value lives in a string of the document's.
    std::string*& joined = open_.back().joined;
    if (!joined) {
      joined = &document_.new_joined_value();
      joined->assign(text.data, text.size);
    }
    joined->append(value, size);
    text = {joined->data(), joined->size()};
  }

  void add_comment(node_handle, char*, std::size_t) noexcept {}

 private:
  static constexpr node_handle dropped = 0xFFFFFFFFu;
  static constexpr std::size_t all_graphs = static_cast<std::size_t>(-1);

  struct level {
    node_handle element;
    std::uint32_t last_child[graphml_document::slot_count];  // per child slot; 0: none yet
    std::string* joined;  // the element's joined value, once it has one
  };

  // The element name the walk reads, if it is one. By length first, since
  // nearly every name is one of the four-letter ones.
  static optional<element_name> name_of(const char* name, std::size_t size) noexcept {
    using e = element_name;
    const std::string_view text(name, size);
    switch (size) {
      case 4:
        if (text == "data") return e::data;
        if (text == "node") return e::node;
        if (text == "edge") return e::edge;
        break;
      case 3:
        if (text == "key") return e::key;
        break;
      case 5:
        if (text == "graph") return e::graph;
        break;
      case 7:
        if (text == "graphml") return e::graphml;
        if (text == "default") return e::default_value;
        break;
      default:
        break;
    }
    return {};
  }

  // A record for the element if the walk can read it; `dropped` otherwise,
  // and also for an unselected top-level graph, whose record stays empty.
  // Only the first graphml element of the document is kept.
  node_handle keep(node_handle parent, const char* name, std::size_t size) {
    if (parent == dropped) return dropped;
    const optional<element_name> kind = name_of(name, size);
    if (!kind) return dropped;
    const int slot = layout_of(document_, parent).child_slot(*kind);
    if (slot < 0) return dropped;
    level& up = open_.back();
    bool selected = true;
    if (parent == 0) {
      if (up.last_child[slot]) return dropped;
    } else if (*kind == element_name::graph && document_[parent].name == element_name::graphml) {
      selected = graph_index_ == all_graphs || graph_index_ == top_level_graphs_++;
    }
    const node_handle element = document_.add();
    document_[element].name = *kind;
    if (up.last_child[slot])
      document_[up.last_child[slot]].next_sibling = element;
    else
      document_[parent].first_child[slot] = element;
    up.last_child[slot] = element;
    return selected ? element : dropped;
  }

  graphml_document& document_;
  std::size_t graph_index_;
  std::size_t top_level_graphs_ = 0;
  std::vector<level> open_;  // [d]: the element open at depth d; [0] the document
};

/// graphml_document as the walk's View.
class document_view {
 public:
  using element = std::uint32_t;

  explicit document_view(const graphml_document& document) : document_(document) {}

  class cursor {
   public:
    cursor(const graphml_document& document, element at) : document_(&document), at_(at) {}
    element operator*() const { return at_; }
    cursor& operator++() {
      at_ = (*document_)[at_].next_sibling;
      return *this;
    }
    bool operator==(const cursor& other) const { return at_ == other.at_; }
    bool operator!=(const cursor& other) const { return at_ != other.at_; }

   private:
    const graphml_document* document_;
    element at_;
  };
  struct range {
    cursor first, last;
    cursor begin() const { return first; }
    cursor end() const { return last; }
  };

  element root() const { return 0; }

  range children(element e, element_name name) const {
    const int slot = layout_of(document_, e).child_slot(name);
    const element first = slot < 0 ? 0 : document_[e].first_child[slot];
    return {cursor(document_, first), cursor(document_, 0)};
  }

  optional<element> first_child(element e, element_name name) const {
    const element first = *children(e, name).begin();
    if (first == 0) return {};
    return first;
  }

  optional<std::string_view> attribute(element e, attribute_name a) const {
    const graphml_document::record& r = document_[e];
    const int slot = layout::of(r.name).attribute_slot(a);
    if (slot < 0 || !r.slots[slot].data) return {};
    return std::string_view(r.slots[slot].data, r.slots[slot].size);
  }

  std::string_view value(element e) const {
    const graphml_document::record& r = document_[e];
    const int slot = layout::of(r.name).value_slot;
    if (slot < 0 || !r.slots[slot].data) return {};
    return std::string_view(r.slots[slot].data, r.slots[slot].size);
  }

 private:
  const graphml_document& document_;
};

}  // namespace graphml_detail
}  // namespace kelvo

#endif  // KELVO_LIBS_GRAPH_GRAPHML_DOCUMENT_HPP
