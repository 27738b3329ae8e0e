// kelvo tests: the persistent sets that hold large DOT defaults. Every
// version made stays as it was, whichever version later changes start from,
// and the trees stay balanced under the worst orders of insertion, since the
// walks keep their paths on fixed arrays.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "persistent_sets.hpp"

namespace {

using kelvo::read_graphviz_detail::persistent_sets;

// Items are numbers into `keys`; the sets order them by key.
struct keyed_items {
  std::vector<int> keys;
  bool operator()(std::uint32_t a, std::uint32_t b) const { return keys[a] < keys[b]; }
};

std::vector<std::uint32_t> items_of(const persistent_sets& sets, persistent_sets::set_id set) {
  std::vector<std::uint32_t> items;
  sets.for_each(set, [&](std::uint32_t item) { items.push_back(item); });
  return items;
}

std::vector<std::uint32_t> items_of(const std::map<int, std::uint32_t>& model) {
  std::vector<std::uint32_t> items;
  for (const auto& entry : model) items.push_back(entry.second);
  return items;
}

TEST(dot_persistent_sets, every_version_keeps_its_items) {
  persistent_sets sets;
  keyed_items items;
  struct version {
    persistent_sets::set_id set;
    std::map<int, std::uint32_t> model;  // key -> the item that holds it
  };
  std::vector<version> versions{{0, {}}};
  std::mt19937 random(20261221);
  for (int i = 0; i < 4000; ++i) {
    // Mostly the latest version, sometimes an old one: a subgraph's defaults
    // changed after others were copied from them.
    const std::size_t from =
        random() % 4 == 0 ? random() % versions.size() : versions.size() - 1;
    const int key = static_cast<int>(random() % 600);  // repeats replace
    items.keys.push_back(key);
    const auto item = static_cast<std::uint32_t>(items.keys.size() - 1);
    version next{sets.with(versions[from].set, item, items), versions[from].model};
    next.model[key] = item;
    versions.push_back(next);
  }
  for (const version& v : versions) ASSERT_EQ(items_of(sets, v.set), items_of(v.model));
}

TEST(dot_persistent_sets, stay_balanced_in_any_order) {
  const int count = 1 << 17;
  for (const char* order : {"ascending", "descending", "alternating ends"}) {
    SCOPED_TRACE(order);
    persistent_sets sets;
    keyed_items items;
    persistent_sets::set_id set = 0;
    for (int i = 0; i < count; ++i) {
      const std::string which = order;
      int key = i;
      if (which == "descending") key = count - i;
      if (which == "alternating ends") key = i % 2 == 0 ? i : 4 * count - i;
      items.keys.push_back(key);
      set = sets.with(set, static_cast<std::uint32_t>(i), items);
    }
    // An AVL tree of n items is less than 1.45 log2(n + 2) levels tall: 25 here.
    EXPECT_LE(sets.height(set), 25u);
    const std::vector<std::uint32_t> walked = items_of(sets, set);
    ASSERT_EQ(walked.size(), static_cast<std::size_t>(count));
    for (std::size_t i = 1; i < walked.size(); ++i) {
      ASSERT_LT(items.keys[walked[i - 1]], items.keys[walked[i]]);
    }
  }
}

}  // namespace
