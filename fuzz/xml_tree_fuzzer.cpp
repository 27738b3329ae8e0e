// Fuzz target: an XML text read into a property tree under four of the
// reader's option values, and the finished tree put through the operations a
// caller applies to it: a deep copy that must equal the original, lookups that
// must find the first child with a key, appends to a node built by the reader
// (with every key and value of the tree as keys), subtrees swapped between the
// two trees, and both trees destroyed. The tree must also equal the one
// made by converting the in-place parser's records of the text node by node.
//
// The documented failure is xml_parser_error; anything else is a finding.
// Inputs are capped at 64 KiB.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/records_conversion.hpp"
#include "kelvo/property_tree/ptree.hpp"
#include "kelvo/property_tree/xml_parser.hpp"

namespace {

namespace pt = kelvo::property_tree;

void require(bool condition) {
  if (!condition) std::abort();
}

// The first child of `node` with `key`, found by walking the children.
const pt::ptree::value_type* first_with_key(const pt::ptree& node, const std::string& key) {
  for (const auto& child : node) {
    if (child.first == key) return &child;
  }
  return nullptr;
}

// find() on `node` must return the first child with each of its children's
// keys.
void require_first_children_found(const pt::ptree& node) {
  std::set<std::string> keys;
  for (const auto& child : node) {
    if (keys.insert(child.first).second) require(&*node.find(child.first) == &child);
  }
}

// Walks `a` and `b` side by side without recursion; they must have the same
// values, keys and shapes, and find() on each node of `a` must return the
// first child with each of its children's keys.
void require_equal(const pt::ptree& a, const pt::ptree& b) {
  std::vector<std::pair<const pt::ptree*, const pt::ptree*>> pending{{&a, &b}};
  while (!pending.empty()) {
    const pt::ptree& x = *pending.back().first;
    const pt::ptree& y = *pending.back().second;
    pending.pop_back();
    require(x.data() == y.data());
    require(x.size() == y.size());
    require_first_children_found(x);
    auto yi = y.begin();
    for (auto xi = x.begin(); xi != x.end(); ++xi, ++yi) {
      require(xi->first == yi->first);
      pending.emplace_back(&xi->second, &yi->second);
    }
  }
}

// Appends to `node`, one by one, a child for each key found anywhere in
// `source` (up to a few thousand), so that its index takes in many new
// keys; then each key must still lead to its first child.
void append_every_key(const pt::ptree& source, pt::ptree& node) {
  std::vector<const pt::ptree*> pending{&source};
  std::size_t appended = 0;
  while (!pending.empty() && appended < 4096) {
    const pt::ptree& at = *pending.back();
    pending.pop_back();
    for (const auto& child : at) {
      node.emplace_back(child.first);
      node.emplace_back(child.second.data());
      appended += 2;
      pending.push_back(&child.second);
    }
  }
  require_first_children_found(node);
}

void read_and_use(const std::string& text, int options) {
  pt::ptree converted;
  std::string converted_error;
  const bool converts =
      kelvo_test::read_through_records(text, options, converted, converted_error);
  std::istringstream in(text);
  pt::ptree tree;
  try {
    pt::xml_parser::read_xml_internal(in, tree, options, "fuzz.xml");
  } catch (const pt::xml_parser::xml_parser_error& e) {
    require(tree.empty() && tree.data().empty());
    require(!converts && e.message() == converted_error);
    return;
  }
  require(converts);
  require_equal(tree, converted);
  pt::ptree copy(tree);
  require_equal(tree, copy);
  if (tree.empty()) return;

  // A node the reader built grows past its exact size, then its subtrees
  // change places with those of the copy; both trees stay whole.
  pt::ptree& first = tree.begin()->second;
  first.push_back(*copy.begin());
  first.emplace_back("appended");
  for (const std::string& key : {copy.begin()->first, std::string("appended")}) {
    require(&*first.find(key) == first_with_key(first, key));
  }
  append_every_key(copy, first);
  for (auto ti = tree.begin(), ci = copy.begin(); ti != tree.end(); ++ti, ++ci) {
    ti->second.swap(ci->second);
  }
  pt::ptree moved(std::move(copy.begin()->second));
  require(copy.begin()->second.empty());
  pt::ptree again(tree.begin()->second);
  require_equal(again, tree.begin()->second);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return -1;
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (int options : {0, 1, 6, 7}) read_and_use(text, options);
  return 0;
}
