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
// The records of each element name have a store of their own, in document
// order, each record just the size its name needs (a data element's 28
// bytes, a node's 20, an edge's 44): the walk's passes each read one or two
// names, and so stream through memory that holds nothing else. Attribute
// values and element values are spans with 32-bit sizes: short ones copied
// into the record, longer ones pointing into the parser's buffer, which
// must outlive the document, and one of 2 GiB or more through a view of
// the document's own; a value made of several text runs is joined into a
// string of the document's own. At most one record, of at most 56 bytes (a
// key's), is made per element of the input, so the records never outgrow a
// fixed multiple of the input however it is shaped.
//
// This file's external interface is graphml_document, document_builder and
// document_view (the View that graphml_reader walks).
#ifndef KELVO_LIBS_GRAPH_GRAPHML_DOCUMENT_HPP
#define KELVO_LIBS_GRAPH_GRAPHML_DOCUMENT_HPP

#include <array>
#include <cstddef>  // std::size_t
#include <cstdint>  // std::uint32_t, std::uint8_t
#include <deque>
#include <new>  // std::bad_alloc
#include <string>
#include <string_view>
#include <vector>

#include "graphml_text.hpp"
#include "graphml_walk.hpp"
#include "kelvo/optional.hpp"
#include "kelvo/property_tree/detail/inplace_xml.hpp"

// Record access is a few loads behind a switch on the element name; left to
// itself the compiler keeps it, and the view's functions around it, as calls
// on the walk's every step.
#if defined(__GNUC__)
#define KELVO_GRAPHML_INLINE __attribute__((always_inline))
#else
#define KELVO_GRAPHML_INLINE
#endif

namespace kelvo {
namespace graphml_detail {

/// One kept element: its spans (attributes, value) and, per child name it
/// keeps, the index of its first child of that name; next_sibling is the
/// next sibling of the same name. Indices count within a name's store, from
/// 1; 0 means none.
template <std::size_t Spans, std::size_t Children>
struct record {
  std::array<record_span, Spans> slots;
  // The first child of each name, then the next sibling: one array, so
  // that a record without children has no padding for an empty one.
  std::array<std::uint32_t, Children + 1> links{};

  std::uint32_t* first_child() noexcept { return links.data(); }
  std::uint32_t* next_sibling() noexcept { return &links[Children]; }
};

/// An element of a graphml_document: its name (or the document itself) and
/// its index in that name's store.
struct element_handle {
  static constexpr std::uint8_t document_kind = 7;
  std::uint8_t kind;  // an element_name, or document_kind
  std::uint32_t index;

  bool operator==(const element_handle& other) const {
    return kind == other.kind && index == other.index;
  }
  bool operator!=(const element_handle& other) const { return !(*this == other); }
};

/// What the walk reads of an element: the names of the children it keeps
/// (first_child[i] holds children[i]), the attribute each span holds, and
/// which span holds the value.
struct layout {
  static constexpr std::size_t most = 4;
  unsigned child_count;
  element_name children[most];
  unsigned attribute_count;
  attribute_name attributes[most];
  int value_slot;  // -1: the value is never read

  static constexpr const layout& of(std::uint8_t kind) noexcept;

  constexpr int child_slot(element_name name) const noexcept {
    for (unsigned i = 0; i < child_count; ++i)
      if (children[i] == name) return static_cast<int>(i);
    return -1;
  }
  constexpr int attribute_slot(attribute_name name) const noexcept {
    for (unsigned i = 0; i < attribute_count; ++i)
      if (attributes[i] == name) return static_cast<int>(i);
    return -1;
  }
};

/// The layouts, by kind (an element_name, or the document).
inline constexpr layout layouts[] = {
    /* graphml */ {2, {element_name::key, element_name::graph}, 0, {}, -1},
    /* key */
    {1,
     {element_name::default_value},
     4,
     {attribute_name::id, attribute_name::domain, attribute_name::name, attribute_name::type},
     -1},
    /* default */ {0, {}, 0, {}, 0},
    /* graph */
    {4,
     {element_name::data, element_name::node, element_name::edge, element_name::graph},
     1,
     {attribute_name::edgedefault},
     -1},
    /* node */ {1, {element_name::data}, 1, {attribute_name::id}, -1},
    /* edge */
    {1,
     {element_name::data},
     3,
     {attribute_name::source, attribute_name::target, attribute_name::directed},
     -1},
    /* data */ {0, {}, 1, {attribute_name::key}, 1},
    /* the document: only its graphml elements are read */
    {1, {element_name::graphml}, 0, {}, -1},
};

constexpr const layout& layout::of(std::uint8_t kind) noexcept { return layouts[kind]; }

/// layout's child_slot and attribute_slot for every kind, worked out at
/// compile time: the view asks them on every read of a record.
struct slot_tables {
  static constexpr unsigned kinds = element_handle::document_kind + 1;
  static constexpr unsigned element_names = 7;
  static constexpr unsigned attribute_names = 9;
  signed char child[kinds][element_names] = {};
  signed char attribute[kinds][attribute_names] = {};
};

constexpr slot_tables make_slot_tables() noexcept {
  slot_tables t;
  for (unsigned k = 0; k < slot_tables::kinds; ++k) {
    const layout& l = layout::of(static_cast<std::uint8_t>(k));
    for (unsigned n = 0; n < slot_tables::element_names; ++n)
      t.child[k][n] = static_cast<signed char>(l.child_slot(static_cast<element_name>(n)));
    for (unsigned a = 0; a < slot_tables::attribute_names; ++a)
      t.attribute[k][a] =
          static_cast<signed char>(l.attribute_slot(static_cast<attribute_name>(a)));
  }
  return t;
}

inline constexpr slot_tables slot_table = make_slot_tables();

/// Whether the `size` bytes at `text` are the text of `Name`. The text is a
/// constant, so the comparison unrolls into a few byte compares: a string
/// comparison here went out to memcmp for every element and attribute.
template <auto Name>
bool is_named(const char* text, std::size_t size) noexcept {
  constexpr std::string_view name = text_of(Name);
  if (size != name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (text[i] != name[i]) return false;
  return true;
}

/// The element name the walk reads that the `size` bytes at `text` spell,
/// if any. By length first, since nearly every name is one of the four-letter
/// ones, then by the first byte, so that one candidate is compared.
inline optional<element_name> element_name_of(const char* text, std::size_t size) noexcept {
  using e = element_name;
  switch (size) {
    case 3:
      if (is_named<e::key>(text, size)) return e::key;
      break;
    case 4:
      if (text[0] == 'd' && is_named<e::data>(text, size)) return e::data;
      if (text[0] == 'n' && is_named<e::node>(text, size)) return e::node;
      if (is_named<e::edge>(text, size)) return e::edge;
      break;
    case 5:
      if (is_named<e::graph>(text, size)) return e::graph;
      break;
    case 7:
      if (text[0] == 'g' && is_named<e::graphml>(text, size)) return e::graphml;
      if (is_named<e::default_value>(text, size)) return e::default_value;
      break;
    default:
      break;
  }
  return {};
}

/// The same for the attribute names the walk reads.
inline optional<attribute_name> attribute_name_of(const char* text, std::size_t size) noexcept {
  using a = attribute_name;
  switch (size) {
    case 2:
      if (is_named<a::id>(text, size)) return a::id;
      break;
    case 3:
      if (text[0] == 'k' && is_named<a::key>(text, size)) return a::key;
      if (is_named<a::domain>(text, size)) return a::domain;
      break;
    case 6:
      if (text[0] == 's' && is_named<a::source>(text, size)) return a::source;
      if (is_named<a::target>(text, size)) return a::target;
      break;
    case 8:
      if (is_named<a::directed>(text, size)) return a::directed;
      break;
    case 9:
      if (text[5] == 'n' && is_named<a::name>(text, size)) return a::name;
      if (is_named<a::type>(text, size)) return a::type;
      break;
    case 11:
      if (is_named<a::edgedefault>(text, size)) return a::edgedefault;
      break;
    default:
      break;
  }
  return {};
}

/// The kept elements, one store per element name.
class graphml_document {
 public:
  /// The parts of one record, whatever its name.
  struct record_parts {
    record_span* slots;
    std::uint32_t* first_child;
    std::uint32_t* next_sibling;
  };

  static constexpr element_handle document() noexcept {
    return {element_handle::document_kind, 0};
  }

  KELVO_GRAPHML_INLINE record_parts operator[](element_handle e) {
    switch (static_cast<element_name>(e.kind)) {
      case element_name::graphml: return parts(graphmls_[e.index]);
      case element_name::key: return parts(keys_[e.index]);
      case element_name::default_value: return parts(defaults_[e.index]);
      case element_name::graph: return parts(graphs_[e.index]);
      case element_name::node: return parts(nodes_[e.index]);
      case element_name::edge: return parts(edges_[e.index]);
      case element_name::data: return parts(data_[e.index]);
    }
    return parts(document_);
  }
  KELVO_GRAPHML_INLINE const record_parts operator[](element_handle e) const {
    return (*const_cast<graphml_document*>(this))[e];
  }

  /// A new, empty record of that name: sets its handle and its parts. Both
  /// are written field by field where the caller keeps them; a returned
  /// struct, copied on as a whole, was read back before its fields had
  /// landed, and stalled every element.
  void add(element_name name, element_handle& handle, record_parts& record) {
    handle.kind = static_cast<std::uint8_t>(name);
    switch (name) {
      case element_name::graphml: return add_to(graphmls_, handle, record);
      case element_name::key: return add_to(keys_, handle, record);
      case element_name::default_value: return add_to(defaults_, handle, record);
      case element_name::graph: return add_to(graphs_, handle, record);
      case element_name::node: return add_to(nodes_, handle, record);
      case element_name::edge: return add_to(edges_, handle, record);
      case element_name::data: break;
    }
    add_to(data_, handle, record);
  }

  /// A string of the document's own, for a value joined from several runs;
  /// it stays where it is as more are made.
  std::string& new_joined_value() { return joined_.emplace_back(); }

  /// Sets `slot` to the `size` bytes at `data`, which must outlive the
  /// document, through a view of the document's own if the size is too
  /// large for the slot.
  KELVO_GRAPHML_INLINE void hold(record_span& slot, const char* data, std::size_t size) {
    if (!slot.set(data, size)) hold_long(slot, data, size);
  }

 private:
  // Fixed-size chunks rather than one vector, so that growing never holds
  // two copies of the records or moves them. Index 0 is a record that is
  // never used, so that 0 can mean none.
  template <class Record>
  class store {
   public:
    store() {
      std::uint32_t none;
      add(none);
    }
    Record& operator[](std::uint32_t index) {
      return chunks_[index >> chunk_bits][index & chunk_mask];
    }
    /// A new record; `index` is set to its index.
    Record& add(std::uint32_t& index) {
      if (size_ == max_records) throw std::bad_alloc();
      if ((size_ & chunk_mask) == 0) {
        chunks_.emplace_back();
        chunks_.back().reserve(chunk_size);
      }
      index = size_++;
      return chunks_.back().emplace_back();
    }

   private:
    static constexpr unsigned chunk_bits = 13;
    static constexpr std::uint32_t chunk_size = std::uint32_t(1) << chunk_bits;
    static constexpr std::uint32_t chunk_mask = chunk_size - 1;
    static constexpr std::uint32_t max_records = 0xFFFFFFFFu;

    std::vector<std::vector<Record>> chunks_;
    std::uint32_t size_ = 0;
  };

#if defined(__GNUC__)
  __attribute__((noinline, cold))
#endif
  void hold_long(record_span& slot, const char* data, std::size_t size) {
    slot.refer(long_texts_.emplace_back(data, size));
  }

  template <class Record>
  static record_parts parts(Record& r) {
    return {r.slots.data(), r.first_child(), r.next_sibling()};
  }
  template <class Store>
  static void add_to(Store& store, element_handle& handle, record_parts& record) {
    auto& added = store.add(handle.index);
    record.slots = added.slots.data();
    record.first_child = added.first_child();
    record.next_sibling = added.next_sibling();
  }

  record<0, 1> document_;
  store<record<0, 2>> graphmls_;
  store<record<4, 1>> keys_;
  store<record<1, 0>> defaults_;
  store<record<1, 4>> graphs_;
  store<record<1, 1>> nodes_;
  store<record<3, 1>> edges_;
  store<record<2, 0>> data_;
  std::deque<std::string> joined_;
  std::deque<std::string_view> long_texts_;  // stay where they are as more come
};

/// The in-place parser's builder that fills a graphml_document.
class document_builder {
 public:
  using node_handle = element_handle;
  static constexpr bool writes_terminators = false;
  static constexpr bool tracks_lines = true;

  /// `graph_index` as read_graphml takes it: the top-level graphs it does
  /// not select are kept empty. `input_end` is the NUL that ends the buffer
  /// to be parsed.
  document_builder(graphml_document& document, std::size_t graph_index, const char* input_end)
      : document_(document), graph_index_(graph_index), input_end_(input_end) {
    open_.resize(64);
    level& top = open_[0];
    top.element = graphml_document::document();
    top.record = document_[top.element];
    top.joined = nullptr;
    top.next_link[0] = top.record.first_child;
  }

  node_handle root() noexcept { return graphml_document::document(); }
  const char* input_end() const noexcept { return input_end_; }

  node_handle open_element(node_handle parent, char* name, std::size_t size) {
    if (depth_ + 1 == open_.size()) open_.emplace_back();
    level& opened = open_[depth_ + 1];
    keep(parent, name, size, opened);
    ++depth_;
    opened.joined = nullptr;
    if (opened.element.kind != dropped_kind) {
      const unsigned children = layout::of(opened.element.kind).child_count;
      for (unsigned i = 0; i < children; ++i) opened.next_link[i] = &opened.record.first_child[i];
    }
    return opened.element;
  }

  node_handle close_element(node_handle) {
    return open_[--depth_].element;
  }

  // Attributes and text always belong to the element opened last and not
  // yet closed, whose record is at hand in open_.
  void add_attribute(node_handle element, char* name, std::size_t name_size, char* value,
                     std::size_t value_size) {
    if (element.kind == dropped_kind) return;
    const optional<attribute_name> attribute = attribute_name_of(name, name_size);
    if (!attribute) return;
    const int slot = slot_table.attribute[element.kind][static_cast<unsigned>(*attribute)];
    if (slot < 0) return;
    // The first of a name wins, as the tree's lookups find it.
    record_span& kept = open_[depth_].record.slots[slot];
    if (!kept.present()) document_.hold(kept, value, value_size);
  }

  void end_of_attributes(node_handle) noexcept {}

  // Inline in the parser, whose every text run comes here; the join of a
  // second run stays a call.
  KELVO_GRAPHML_INLINE void add_text(node_handle element,
                                     property_tree::detail::inplace_xml::xml_node_kind,
                                     char* value, std::size_t size) {
    if (element.kind == dropped_kind) return;
    const int slot = layout::of(element.kind).value_slot;
    if (slot < 0) return;
    record_span& text = open_[depth_].record.slots[slot];
    if (!text.present()) {
      document_.hold(text, value, size);
      return;
    }
    join_text(text, value, size);
  }

  void add_comment(node_handle, char*, std::size_t) noexcept {}

 private:
  // A second run (after a child element or a CDATA section): from now on
  // the value lives in a string of the document's.
#if defined(__GNUC__)
  __attribute__((noinline))
#endif
  void join_text(record_span& text, const char* value, std::size_t size) {
    std::string*& joined = open_[depth_].joined;
    if (!joined) {
      joined = &document_.new_joined_value();
      const std::string_view first = text.text();
      joined->assign(first.data(), first.size());
    }
    joined->append(value, size);
    document_.hold(text, joined->data(), joined->size());
  }

  // The handle of an element that leaves no record, and of everything in it.
  static constexpr std::uint8_t dropped_kind = element_handle::document_kind + 1;
  static constexpr node_handle dropped = {dropped_kind, 0};
  static constexpr std::size_t all_graphs = static_cast<std::size_t>(-1);

  struct level {
    node_handle element;
    graphml_document::record_parts record;  // of a kept element
    // Per child slot, the link that the next child of that name goes to: the
    // first-child link, then the last child's next-sibling link.
    std::array<std::uint32_t*, layout::most> next_link;
    std::string* joined;  // the element's joined value, once it has one
  };

  // Fills `opened` (the level above the innermost open element) with a
  // record for the element if the walk can read it, `dropped` otherwise,
  // and also for an unselected top-level graph, whose record stays empty.
  // Only the first graphml element of the document is kept.
  void keep(node_handle parent, const char* name, std::size_t size, level& opened) {
    opened.element = dropped;
    if (parent.kind == dropped_kind) return;
    const optional<element_name> kind = element_name_of(name, size);
    if (!kind) return;
    const int slot = slot_table.child[parent.kind][static_cast<unsigned>(*kind)];
    if (slot < 0) return;
    level& up = open_[depth_];
    bool selected = true;
    if (parent.kind == element_handle::document_kind) {
      if (up.record.first_child[slot]) return;
    } else if (*kind == element_name::graph &&
               parent.kind == static_cast<std::uint8_t>(element_name::graphml)) {
      selected = graph_index_ == all_graphs || graph_index_ == top_level_graphs_++;
    }
    document_.add(*kind, opened.element, opened.record);
    *up.next_link[slot] = opened.element.index;
    up.next_link[slot] = opened.record.next_sibling;
    if (!selected) opened.element = dropped;
  }

  graphml_document& document_;
  std::size_t graph_index_;
  const char* input_end_;
  std::size_t top_level_graphs_ = 0;
  std::vector<level> open_;  // [d]: the element open at depth d; [0] the document
  std::size_t depth_ = 0;    // of the innermost open element
};

/// graphml_document as the walk's View.
class document_view {
 public:
  using element = element_handle;

  explicit document_view(const graphml_document& document) : document_(document) {}

  class cursor {
   public:
    cursor(const graphml_document& document, element at) : document_(&document), at_(at) {}
    element operator*() const { return at_; }
    KELVO_GRAPHML_INLINE cursor& operator++() {
      at_.index = *(*document_)[at_].next_sibling;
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

  element root() const { return graphml_document::document(); }

  KELVO_GRAPHML_INLINE range children(element e, element_name name) const {
    const std::uint8_t kind = static_cast<std::uint8_t>(name);
    const int slot = slot_table.child[e.kind][static_cast<unsigned>(name)];
    const std::uint32_t first = slot < 0 ? 0 : document_[e].first_child[slot];
    return {cursor(document_, {kind, first}), cursor(document_, {kind, 0})};
  }

  optional<element> first_child(element e, element_name name) const {
    const element first = *children(e, name).begin();
    if (first.index == 0) return {};
    return first;
  }

  KELVO_GRAPHML_INLINE optional<std::string_view> attribute(element e, attribute_name a) const {
    const int slot = slot_table.attribute[e.kind][static_cast<unsigned>(a)];
    if (slot < 0) return {};
    const record_span& text = document_[e].slots[slot];
    if (!text.present()) return {};
    return text.text();
  }

  KELVO_GRAPHML_INLINE std::string_view value(element e) const {
    const int slot = layout::of(e.kind).value_slot;
    if (slot < 0) return {};
    const record_span& text = document_[e].slots[slot];
    if (!text.present()) return {};
    return text.text();
  }

 private:
  const graphml_document& document_;
};

}  // namespace graphml_detail
}  // namespace kelvo

#undef KELVO_GRAPHML_INLINE

#endif  // KELVO_LIBS_GRAPH_GRAPHML_DOCUMENT_HPP
