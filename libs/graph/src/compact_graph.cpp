// kelvo: the compact form of a parsed DOT graph.
//
// Node names live once, found again through an open-addressing index.
// Attribute sets are packed when they are recorded and never change
// afterwards: a node statement that adds to a node packs its merged set anew,
// and a node restated more than once moves to a changeable set of its own, so
// that no text makes dead lists pile up.
#include "compact_graph.hpp"

#include <algorithm>  // std::min, std::sort, std::stable_sort
#include <cstring>    // std::memcpy
#include <functional>  // std::less_equal
#include <limits>
#include <stdexcept>
#include <utility>  // std::exchange

#include "dot_parser.hpp"
#include "kelvo/exception/exception.hpp"

namespace kelvo {
namespace read_graphviz_detail {

namespace {
constexpr std::size_t block_size = std::size_t{1} << 20;
constexpr std::uint64_t max_count = std::numeric_limits<std::uint32_t>::max();
// A set of up to this many changes keeps them in order as they are set.
constexpr std::size_t scanned_changes = 16;
// Defaults of up to this many entries are repacked at every change.
constexpr std::uint64_t listed_defaults = 16;

void check_count(std::uint64_t count, const char* what) {
  if (count >= max_count) throw_exception(std::length_error(what));
}

// The first eight bytes of a name as a big-endian number, zero-padded: two
// names whose numbers differ are in the order of their numbers, as byte-wise
// comparison orders them, so most comparisons of names read no name.
std::uint64_t order_key(const std::string& name) {
  const auto byte = [&name](std::size_t j) {
    return static_cast<std::uint64_t>(static_cast<unsigned char>(name[j]));
  };
  if (name.size() >= 8) {  // one load where the machine can reverse bytes
    return byte(0) << 56 | byte(1) << 48 | byte(2) << 40 | byte(3) << 32 | byte(4) << 24 |
           byte(5) << 16 | byte(6) << 8 | byte(7);
  }
  std::uint64_t key = 0;
  for (std::size_t j = 0; j < 8; ++j) key = (key << 8) | (j < name.size() ? byte(j) : 0);
  return key;
}
}  // namespace

packed_attributes::packed_attributes() {
  starts_.push_back(0);  // list 0, the empty one
  starts_.push_back(0);
}

// Values go into blocks of a megabyte; a longer value gets a block of its own.
const char* packed_attributes::store_value(std::string_view value) {
  check_count(value.size(), "read_graphviz: attribute value too long");
  if (value.size() > block_left_) {
    const std::size_t size = std::max(block_size, value.size());
    blocks_.push_back(std::unique_ptr<char[]>(new char[size]));
    block_free_ = blocks_.back().get();
    block_left_ = size;
  }
  char* stored = block_free_;
  if (!value.empty()) std::memcpy(stored, value.data(), value.size());
  block_free_ += value.size();
  block_left_ -= value.size();
  return stored;
}

// Changes are nearly always few (a handful of attributes), so a scan finds
// the place; a set of more than that takes its changes as they come. A
// value copied into the blocks and then replaced stays there unused, and
// so does its view; each stands for a token of the text, so neither the
// blocks nor the views outgrow the text by more than a fixed factor.
void packed_attributes::set(attribute_set& set, std::string_view name, std::string_view value,
                            bool in_text) {
  check_count(value.size(), "read_graphviz: attribute value too long");
  bool added = false;
  const std::uint32_t id = names_.find_or_add(name, added);
  if (added) order_keys_.push_back(order_key(names_.name(id)));
  // A value of the text is a place in it, where the fields can hold it;
  // every other value is a view in the table. Every empty value is the
  // same: place 0, size 0.
  std::uint64_t place = 0;
  std::uint32_t size = 0;
  if (!value.empty()) {
    const std::uint64_t offset = in_text ? static_cast<std::uint64_t>(value.data() - text_) : 0;
    if (in_text && offset < std::uint64_t{1} << 40 && value.size() < attribute_entry::viewed) {
      place = offset;
      size = static_cast<std::uint32_t>(value.size());
    } else {
      place = views_.size();
      size = attribute_entry::viewed;
      const char* const data = in_text ? value.data() : store_value(value);
      views_.push_back(std::string_view(data, value.size()));
    }
  }
  // Room for a typical statement's attributes at once, not one by one.
  if (set.changes.capacity() == 0) set.changes.reserve(8);
  if (!set.in_order || set.changes.size() >= scanned_changes) {
    if (!name_before(set.changes.back().name, id)) set.in_order = false;
    attribute_entry& appended = set.changes.emplace_back();
    appended.name = id;
    appended.set(place, size);
    return;
  }
  auto at = set.changes.begin();
  for (; at != set.changes.end(); ++at) {
    if (at->name == id) break;
    if (name_before(id, at->name)) {
      at = set.changes.emplace(at);
      break;
    }
  }
  if (at == set.changes.end()) {  // the common case, which needs no general insertion
    set.changes.emplace_back();
    at = set.changes.end() - 1;
  }
  // Filled in place, as a new node is.
  at->name = id;
  at->set(place, size);
}

// Sorts the changes of a set that took them as they came, keeping the
// last value set for each name.
void packed_attributes::put_in_order(const attribute_set& set) {
  if (set.in_order) return;
  std::vector<attribute_entry>& changes = set.changes;
  std::stable_sort(changes.begin(), changes.end(),
                   [this](const attribute_entry& a, const attribute_entry& b) {
                     return name_before(a.name, b.name);
                   });
  auto kept = changes.begin();
  for (auto at = changes.begin(); at != changes.end(); ++at) {
    if (at + 1 != changes.end() && (at + 1)->name == at->name) continue;  // a later one wins
    *kept++ = *at;
  }
  changes.erase(kept, changes.end());
  set.in_order = true;
}

void packed_attributes::set_over(kept_defaults& defaults, const attribute_set& set) {
  if (set.empty()) return;
  put_in_order(set);
  const auto by_name = [this](std::uint32_t a, std::uint32_t b) {
    return name_before(default_entries_[a].name, default_entries_[b].name);
  };
  const auto add = [&](const attribute_entry& e) {
    check_count(default_entries_.size(), "read_graphviz: too many default attributes");
    default_entries_.push_back(e);
    const auto item = static_cast<std::uint32_t>(default_entries_.size() - 1);
    defaults.set = default_sets_.with(defaults.set, item, by_name);
  };
  const auto add_list = [&](std::uint32_t list) {
    for (std::uint64_t i = starts_[list]; i != starts_[list + 1]; ++i) add(entries_[i]);
  };
  if (!defaults.in_set) {
    const std::uint32_t list = add_merged(defaults.list, set);
    defaults.list = list;
    if (starts_[list + 1] - starts_[list] <= listed_defaults) return;
    // Too many to repack at every change: the set takes over from here,
    // with the list just made as its packed form.
    add_list(list);
    defaults.in_set = true;
    packed_sets_.emplace(defaults.set, list);
    return;
  }
  add_list(set.list);
  for (const attribute_entry& e : set.changes) add(e);
  defaults.packed = false;
}

// Each set is packed once, however many subgraphs hold a copy of it: every
// subgraph opened in one place starts from the same set.
std::uint32_t packed_attributes::pack_set(const kept_defaults& defaults) {
  auto found = packed_sets_.find(defaults.set);
  if (found == packed_sets_.end()) {
    check_count(starts_.size(), "read_graphviz: too many attribute lists");
    default_sets_.for_each(defaults.set, [this](std::uint32_t item) {
      check_count(entries_.size() + 1, "read_graphviz: too many attribute entries");
      entries_.push_back(default_entries_[item]);
    });
    found = packed_sets_.emplace(defaults.set, close_list()).first;
  }
  defaults.list = found->second;
  defaults.packed = true;
  return defaults.list;
}

std::uint32_t packed_attributes::close_list() {
  starts_.push_back(static_cast<std::uint32_t>(entries_.size()));
  return static_cast<std::uint32_t>(starts_.size() - 2);
}

std::uint32_t packed_attributes::pack(const attribute_set& set) {
  if (set.changes.empty()) return set.list;
  put_in_order(set);
  set.list = merge(set.list, set.changes);
  set.changes.clear();
  return set.list;
}

std::uint32_t packed_attributes::add_merged(std::uint32_t list, const attribute_set& set) {
  put_in_order(set);
  if (set.list == 0) return merge(list, set.changes);
  if (list == 0) return pack(set);
  pack(set);
  scratch_.clear();
  for (std::uint64_t i = starts_[set.list]; i != starts_[set.list + 1]; ++i) {
    scratch_.push_back(entries_[i]);
  }
  return merge(list, scratch_);
}

// Both sides are in name order, so one pass merges them; `given` wins.
std::uint32_t packed_attributes::merge(std::uint32_t list,
                                       const std::vector<attribute_entry>& given) {
  if (given.empty()) return list;
  check_count(starts_.size(), "read_graphviz: too many attribute lists");
  const std::uint64_t end = starts_[list + 1];
  std::uint64_t kept = starts_[list];
  // Lists start at 32-bit places, so the entries stop short of 2^32.
  check_count(entries_.size() + (end - kept) + given.size(), "read_graphviz: too many attribute entries");
  auto next = given.begin();
  while (kept < end || next != given.end()) {
    if (next == given.end() ||
        (kept < end && name_before(entries_[kept].name, next->name))) {
      const attribute_entry copy = entries_[kept++];
      entries_.push_back(copy);
      continue;
    }
    if (kept < end && entries_[kept].name == next->name) ++kept;  // replaced
    entries_.push_back(*next);
    ++next;
  }
  return close_list();
}

void compact_graph::parse(const std::string& text, bool want_directed) {
  text_begin_ = text.data();
  text_end_ = text.data() + text.size();
  lists_.read_in(text_begin_);
  // A node takes some sixteen bytes of text or more in nearly every text;
  // the room is address space alone until it is used. It stops at a million
  // nodes (some 40 MB of address space), so that a huge text asks the
  // system for no more than that ahead of its use; beyond it the tables
  // grow as they fill.
  const std::size_t expected_nodes = std::min<std::size_t>(text.size() / 16, std::size_t{1} << 20);
  node_names_.reserve(expected_nodes);
  nodes_.reserve(expected_nodes);
  parser<compact_graph> reader(text, *this);
  reader.parse_graph(want_directed);
  lists_.pack(root_props_);
  order_space_ = node_names_.release_table();
}

attribute_set& compact_graph::graph_props(const std::string& subgraph) {
  if (subgraph == "___root___") return root_props_;
  subgraph_scratch_.clear();
  return subgraph_scratch_;
}

// A value that is a run of the text stays where it is; one that a token
// rewrote lives in the token and is copied.
void compact_graph::set_attribute(attributes& set, std::string_view name, std::string_view value) {
  const bool in_text = std::less_equal<const char*>()(text_begin_, value.data()) &&
                       std::less_equal<const char*>()(value.data() + value.size(), text_end_);
  lists_.set(set, name, value, in_text);
}

// The defaults are packed only for a node that is new: a mention of a node
// that exists takes nothing from them.
compact_graph::node_id compact_graph::mention_node(std::string_view name, const node_hint& hint,
                                                   const kept_attributes& defaults) {
  bool added = false;
  const node_id id = node_names_.find_or_add(name, hint, added);
  if (added) {
    const std::uint32_t list = lists_.list_of(defaults);
    // Filled in place: a record built aside and copied in is read back wider
    // than it was written, and the copy waits for the stores.
    nodes_.emplace_back().list = list;
  }
  return id;
}

void compact_graph::merge_node_props(node_id id, const attributes& props) {
  if (props.empty()) return;
  node_entry& node = nodes_[id];
  if (node.merges < 2 && ++node.merges < 2) {
    node.list = lists_.add_merged(node.list, props);
    return;
  }
  const auto found = restated_.find(id);
  properties& merged = found != restated_.end() ? found->second : restated_[id];
  value_strings values;
  if (found == restated_.end()) {
    lists_.for_each(node.list, values, [&](const std::string& name, const std::string& value) {
      merged.set(name, value);
    });
  }
  lists_.for_each(lists_.pack(props), values, [&](const std::string& name, const std::string& value) {
    merged.set(name, value);
  });
}

void compact_graph::add_edge(node_id source, node_id target, std::uint32_t list) {
  check_count(edges_.size() + 1, "read_graphviz: too many edges");
  edge_entry& e = edges_.emplace_back();  // filled in place, as a new node is
  e.source = source;
  e.target = target;
  e.list = list;
}

// The node numbers in name order. Each is keyed by its order_key, and the
// keys are sorted by radix, a byte at a time from the lowest, skipping the
// bytes that all keys share (most of them, for names that share a stem);
// only runs of equal keys compare the names themselves. The sort holds two
// copies of the keys, the two halves of the spent node table.
const compact_graph::ordered_node* compact_graph::nodes_by_name() const {
  const std::size_t count = nodes_.size();
  if (order_space_.size() < 2 * count) order_space_.resize(2 * count);
  ordered_node* keys = order_space_.data();
  ordered_node* moved = keys + count;
  std::vector<std::size_t> counts(8 * 256, 0);  // per byte of the key, from the lowest
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t prefix = order_key(node_names_.name(static_cast<node_id>(i)));
    keys[i] = ordered_node{static_cast<node_id>(i), static_cast<std::uint32_t>(prefix),
                           static_cast<std::uint32_t>(prefix >> 32)};
    for (std::size_t b = 0; b < 8; ++b) ++counts[b * 256 + ((prefix >> (8 * b)) & 0xff)];
  }
  for (std::size_t b = 0; b < 8; ++b) {
    std::size_t* at = &counts[b * 256];
    if (at[(count == 0 ? 0 : keys[0].key() >> (8 * b)) & 0xff] == count) continue;
    std::size_t start = 0;
    for (std::size_t v = 0; v < 256; ++v) start += std::exchange(at[v], start);
    for (std::size_t i = 0; i < count; ++i) moved[at[(keys[i].key() >> (8 * b)) & 0xff]++] = keys[i];
    std::swap(keys, moved);
  }
  for (ordered_node* run = keys; run != keys + count;) {
    ordered_node* after = run + 1;
    while (after != keys + count && after->key() == run->key()) ++after;
    if (after - run > 1) {
      std::sort(run, after, [this](const ordered_node& a, const ordered_node& b) {
        return node_names_.name(a.id_plus_one) < node_names_.name(b.id_plus_one);
      });
    }
    run = after;
  }
  return keys;
}

void compact_graph::translate(detail::graph::mutate_graph* graph) const {
  value_strings values;
  const ordered_node* const ordered = nodes_by_name();
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    const node_id id = ordered[i].id_plus_one;  // the number itself, in this use
    const std::string& name = node_names_.name(id);
    graph->add_node(name);
    if (nodes_[id].merges >= 2) {
      for (const auto& attribute : restated_.at(id)) {
        graph->set_node_property(attribute.first, name, attribute.second);
      }
    } else {
      lists_.for_each(nodes_[id].list, values, [&](const std::string& key, const std::string& value) {
        graph->set_node_property(key, name, value);
      });
    }
  }
  for (std::size_t i = 0; i < edges_.size(); ++i) {
    const edge_entry& e = edges_[i];
    const detail::graph::edge_t handle = detail::graph::edge_t::new_edge();
    graph->add_edge(handle, node_names_.name(e.source), node_names_.name(e.target));
    lists_.for_each(e.list, values, [&](const std::string& key, const std::string& value) {
      graph->set_edge_property(key, handle, value);
    });
  }
  lists_.for_each(root_props_.list, values, [&](const std::string& key, const std::string& value) {
    graph->set_graph_property(key, value);
  });
  graph->finish_graph();
}

}  // namespace read_graphviz_detail
}  // namespace kelvo
