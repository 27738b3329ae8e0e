// kelvo: the compact form of a parsed DOT graph.
//
// Node names live once, found again through an open-addressing index. Attribute sets are packed when they are
// recorded and never change afterwards: a node statement that adds to a node
// packs its merged set anew, and a node restated more than once moves to a
// changeable set of its own, so that no text makes dead lists pile up.
#include "compact_graph.hpp"

#include <algorithm>  // std::sort
#include <cstring>    // std::memcpy
#include <functional>  // std::hash
#include <limits>
#include <stdexcept>

#include "dot_parser.hpp"
#include "kelvo/exception/exception.hpp"

namespace kelvo {
namespace read_graphviz_detail {

namespace {
constexpr std::size_t block_size = std::size_t{1} << 20;
constexpr std::uint64_t max_count = std::numeric_limits<std::uint32_t>::max();

void check_count(std::uint64_t count, const char* what) {
  if (count >= max_count) throw_exception(std::length_error(what));
}
}  // namespace

packed_attributes::packed_attributes() {
  starts_.push_back(0);  // list 0, the empty one
  starts_.push_back(0);
}

std::uint32_t packed_attributes::intern_name(const std::string& name) {
  const auto found = name_ids_.find(name);
  if (found != name_ids_.end()) return found->second;
  check_count(names_.size(), "read_graphviz: too many distinct attribute names");
  const auto id = static_cast<std::uint32_t>(names_.size());
  names_.push_back(name);
  name_ids_.emplace(name, id);
  return id;
}

// Values go into blocks of a megabyte; a longer value gets a block of its own.
const char* packed_attributes::store_value(const std::string& value) {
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

void packed_attributes::push_entry(const std::string& name, const std::string& value) {
  const std::uint32_t id = intern_name(name);
  const char* data = store_value(value);
  entries_.push_back(entry{id, static_cast<std::uint32_t>(value.size()), data});
}

std::uint32_t packed_attributes::close_list() {
  starts_.push_back(entries_.size());
  return static_cast<std::uint32_t>(starts_.size() - 2);
}

std::uint32_t packed_attributes::add(const properties& props) {
  if (props.empty()) return 0;
  check_count(starts_.size(), "read_graphviz: too many attribute lists");
  for (const auto& attribute : props) push_entry(attribute.first, attribute.second);
  return close_list();
}

// Both sides are in name order, so one pass merges them.
std::uint32_t packed_attributes::add_merged(std::uint32_t list, const properties& props) {
  if (list == 0) return add(props);
  check_count(starts_.size(), "read_graphviz: too many attribute lists");
  const std::uint64_t end = starts_[list + 1];
  std::uint64_t kept = starts_[list];
  auto given = props.begin();
  while (kept < end || given != props.end()) {
    if (given == props.end() ||
        (kept < end && names_[entries_[kept].name] < given->first)) {
      const entry copy = entries_[kept++];
      entries_.push_back(copy);
      continue;
    }
    if (kept < end && names_[entries_[kept].name] == given->first) ++kept;  // replaced
    push_entry(given->first, given->second);
    ++given;
  }
  return close_list();
}

properties packed_attributes::unpack(std::uint32_t list) const {
  properties props;
  for_each(list, [&](const std::string& name, const std::string& value) {
    props.set(name, value);
  });
  return props;
}

void compact_graph::parse(const std::string& text, bool want_directed) {
  parser<compact_graph> reader(text, *this);
  reader.parse_graph(want_directed);
}

properties& compact_graph::graph_props(const std::string& subgraph) {
  if (subgraph == "___root___") return root_props_;
  subgraph_scratch_.clear();
  return subgraph_scratch_;
}

std::uint32_t compact_graph::pack(const properties& props, list_cache& cache) {
  if (props.empty()) return 0;
  if (!props.shares_storage_with(cache.last)) {
    cache.list = lists_.add(props);
    cache.last = props;  // held, so that its storage cannot be reused by another set
  }
  return cache.list;
}

compact_graph::node_id compact_graph::mention_node(std::string_view name,
                                                   const properties& defaults) {
  if ((nodes_.size() + 1) * 2 > name_index_.size()) grow_name_index();
  const auto hash = static_cast<std::uint32_t>(std::hash<std::string_view>()(name));
  char short_name[8] = {};
  const bool is_short = name.size() <= 7;
  if (is_short) {
    std::memcpy(short_name, name.data(), name.size());
    short_name[7] = static_cast<char>(name.size());
  } else {
    short_name[7] = static_cast<char>(0xff);
  }
  const std::size_t mask = name_index_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    name_slot& slot = name_index_[i];
    if (slot.id_plus_one == 0) {
      check_count(nodes_.size() + 1, "read_graphviz: too many nodes");
      const auto id = static_cast<node_id>(nodes_.size());
      nodes_.push_back(node_entry{std::string(name), pack(defaults, defaults_cache_), 0});
      slot.id_plus_one = id + 1;
      slot.hash = hash;
      std::memcpy(slot.short_name, short_name, sizeof short_name);
      return id;
    }
    if (slot.hash != hash || std::memcmp(slot.short_name, short_name, sizeof short_name) != 0) {
      continue;
    }
    if (is_short || nodes_[slot.id_plus_one - 1].name == name) return slot.id_plus_one - 1;
  }
}

// Doubles the table (at least 1024 slots), keeping it at most half full.
void compact_graph::grow_name_index() {
  std::vector<name_slot> old;
  old.swap(name_index_);
  name_index_.assign(std::max<std::size_t>(1024, old.size() * 2), name_slot{0, 0, {}});
  const std::size_t mask = name_index_.size() - 1;
  for (const name_slot& slot : old) {
    if (slot.id_plus_one == 0) continue;
    std::size_t i = slot.hash & mask;
    while (name_index_[i].id_plus_one != 0) i = (i + 1) & mask;
    name_index_[i] = slot;
  }
}

void compact_graph::merge_node_props(node_id id, const properties& props) {
  if (props.empty()) return;
  node_entry& node = nodes_[id];
  if (node.merges >= 2) {
    restated_[id].merge_from(props);
    return;
  }
  if (++node.merges == 2) {
    properties merged = lists_.unpack(node.list);
    merged.merge_from(props);
    restated_.emplace(id, std::move(merged));
  } else {
    node.list = lists_.add_merged(node.list, props);
  }
}

void compact_graph::add_edge(node_id source, const node_and_port*, node_id target,
                             const node_and_port*, const properties& props) {
  edges_.push_back(edge_entry{source, target, pack(props, edge_cache_)});
}

// The node numbers in name order. Each is sorted with the first eight bytes
// of its name as a big-endian number, zero-padded: numbers that differ order
// the names as byte-wise comparison does, so the names themselves are read
// only where the first eight bytes tie.
std::vector<compact_graph::node_id> compact_graph::nodes_by_name() const {
  struct keyed {
    std::uint64_t prefix;
    node_id id;
  };
  std::vector<keyed> keys(nodes_.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::string& name = nodes_[i].name;
    std::uint64_t prefix = 0;
    for (std::size_t j = 0; j < 8; ++j) {
      const unsigned char byte = j < name.size() ? static_cast<unsigned char>(name[j]) : 0;
      prefix = (prefix << 8) | byte;
    }
    keys[i] = keyed{prefix, static_cast<node_id>(i)};
  }
  std::sort(keys.begin(), keys.end(), [this](const keyed& a, const keyed& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return nodes_[a.id].name < nodes_[b.id].name;
  });
  std::vector<node_id> order(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].id;
  return order;
}

void compact_graph::translate(detail::graph::mutate_graph* graph) const {
  for (const node_id id : nodes_by_name()) {
    const std::string& name = nodes_[id].name;
    graph->add_node(name);
    if (nodes_[id].merges >= 2) {
      for (const auto& attribute : restated_.at(id)) {
        graph->set_node_property(attribute.first, name, attribute.second);
      }
    } else {
      lists_.for_each(nodes_[id].list, [&](const std::string& key, const std::string& value) {
        graph->set_node_property(key, name, value);
      });
    }
  }
  for (const edge_entry& e : edges_) {
    const detail::graph::edge_t handle = detail::graph::edge_t::new_edge();
    graph->add_edge(handle, nodes_[e.source].name, nodes_[e.target].name);
    lists_.for_each(e.list, [&](const std::string& key, const std::string& value) {
      graph->set_edge_property(key, handle, value);
    });
  }
  for (const auto& attribute : root_props_) {
    graph->set_graph_property(attribute.first, attribute.second);
  }
  graph->finish_graph();
}

}  // namespace read_graphviz_detail
}  // namespace kelvo
