// kelvo: tests of building, copying, swapping and destroying property trees.
//
// Trees are compared through a dump that lists every node with its depth,
// key and value in iteration order, built without recursion like the tree.
#include "kelvo/property_tree/ptree.hpp"

#include <cstdint>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kelvo/exception/exception.hpp"

namespace {

using kelvo::property_tree::ptree;

std::string dump(const ptree& tree) {
  std::string text = "(" + tree.data() + ")";
  std::vector<std::pair<ptree::const_iterator, ptree::const_iterator>> open;
  open.emplace_back(tree.begin(), tree.end());
  while (!open.empty()) {
    auto& [next, stop] = open.back();
    if (next == stop) {
      open.pop_back();
      if (!open.empty()) text += "]";
      continue;
    }
    const ptree::value_type& entry = *next++;
    text += " " + entry.first + "=" + entry.second.data() + "[";
    open.emplace_back(entry.second.begin(), entry.second.end());
  }
  return text;
}

ptree sample() {
  ptree tree("top");
  for (int i = 0; i < 12; ++i) {
    auto child = tree.push_back(ptree::value_type(i % 2 ? "odd" : "even", ptree(std::to_string(i))));
    child->second.push_back(ptree::value_type("leaf", ptree("x" + std::to_string(i))));
  }
  return tree;
}

TEST(ptree_structure, keeps_insertion_order_across_growth) {
  ptree tree;
  std::string expected = "()";
  for (int i = 0; i < 40; ++i) {
    const std::string key = std::string(1, static_cast<char>('z' - i % 26));
    auto it = tree.push_back(ptree::value_type(key, ptree(std::to_string(i))));
    EXPECT_EQ(it->first, key);
    EXPECT_EQ(it, tree.end() - 1);
    expected += " " + key + "=" + std::to_string(i) + "[]";
  }
  EXPECT_EQ(tree.size(), 40u);
  EXPECT_FALSE(tree.empty());
  EXPECT_EQ(dump(tree), expected);
}

TEST(ptree_structure, push_back_copies_an_entry_of_the_same_node) {
  // Appending one of the node's own children while the block must grow.
  ptree tree;
  tree.push_back(ptree::value_type("a", ptree("1")))->second.data() = "1";
  tree.begin()->second.push_back(ptree::value_type("sub", ptree("s")));
  for (int i = 0; i < 20; ++i) tree.push_back(*tree.begin());
  EXPECT_EQ(tree.size(), 21u);
  for (const auto& entry : tree) EXPECT_EQ(dump(entry.second), "(1) sub=s[]");
}

TEST(ptree_structure, emplace_back_and_reserve) {
  ptree tree;
  tree.reserve(3);
  auto first = tree.emplace_back("k", 1u);
  tree.emplace_back(std::string("second"));
  tree.emplace_back("third");
  EXPECT_EQ(first, tree.begin());  // no growth within the reserved room
  tree.reserve(30);
  tree.emplace_back("k");
  EXPECT_EQ(dump(tree), "() k=[] second=[] third=[] k=[]");
  EXPECT_EQ(tree.find("k"), tree.begin());
  EXPECT_EQ(tree.find("third"), tree.begin() + 2);
}

// Growth by half again stops at the most children a node may hold, and the
// next append past it is refused rather than given a bigger block.
TEST(ptree_structure, growth_stops_at_the_child_limit) {
  using block = kelvo::property_tree::detail::children_block<ptree::value_type, std::less<std::string>>;
  std::uint32_t capacity = 2;
  std::uint32_t grown_to = capacity;
  try {
    for (;;) {
      const std::uint32_t next = block::next_capacity(capacity);
      ASSERT_GT(next, capacity);
      ASSERT_LE(next, block::max_capacity);
      grown_to = capacity = next;
    }
  } catch (const std::bad_alloc&) {
  }
  EXPECT_EQ(grown_to, block::max_capacity);
  EXPECT_EQ(block::max_capacity, 2147483647u);
  ptree tree;
  EXPECT_THROW(tree.reserve(std::size_t(block::max_capacity) + 1), std::bad_alloc);
}

// Children built at once, at sizes that give a lone entry, a small block and
// blocks with a key index; then grown and copied. A failing entry takes the
// built ones with it; a node with children refuses, one that only reserved
// room does not.
TEST(ptree_structure, build_children_at_exact_size) {
  auto make = [](std::size_t count) {
    return [count](void* slot, std::size_t i) {
      if (i == count) throw std::runtime_error("entry fails");
      std::string key = i % 3 ? "key " + std::to_string(i % 3) + " longer than the small buffer" : "k";
      ::new (slot) ptree::value_type(key, ptree(std::to_string(i)));
    };
  };
  std::vector<ptree> trees(4);
  const std::size_t sizes[] = {1, 5, 40, 300};
  trees[2].reserve(1000);
  for (std::size_t t = 0; t < trees.size(); ++t) {
    trees[t].build_children(sizes[t], make(sizes[t] + 1));
    ptree failed;
    EXPECT_THROW(failed.build_children(sizes[t], make(sizes[t] / 2)), std::runtime_error);
    EXPECT_TRUE(failed.empty());
  }
  EXPECT_THROW(trees[0].build_children(1, make(2)), std::logic_error);
  try {
    trees[0].build_children(1, make(2));
  } catch (const std::logic_error& e) {  // thrown by the library's convention
    EXPECT_NE(dynamic_cast<const kelvo::exception*>(&e), nullptr);
  }
  for (std::size_t t = 0; t < trees.size(); ++t) {
    SCOPED_TRACE(sizes[t]);
    ptree& tree = trees[t];
    ASSERT_EQ(tree.size(), sizes[t]);
    for (std::size_t i = 0; i < sizes[t]; ++i) EXPECT_EQ(tree.begin()[i].second.data(), std::to_string(i));
    EXPECT_EQ(tree.find("k"), tree.begin());
    if (sizes[t] > 2) {
      EXPECT_EQ(tree.get<std::string>("key 2 longer than the small buffer"), "2");
    }
    tree.push_back(ptree::value_type("k", ptree("last")));
    EXPECT_EQ((tree.end() - 1)->second.data(), "last");
    EXPECT_EQ(tree.get<std::string>("k"), "0");
    const ptree copy(tree);
    EXPECT_EQ(dump(copy), dump(tree));
  }
}

TEST(ptree_structure, copies_are_deep_and_independent) {
  ptree source = sample();
  const std::string before = dump(source);
  ptree copy(source);
  EXPECT_EQ(dump(copy), before);
  copy.get_child("odd/leaf").data() = "changed";
  copy.push_back(ptree::value_type("new", ptree()));
  source.get_child("even").push_back(ptree::value_type("more", ptree()));
  EXPECT_EQ(copy.get<std::string>("odd/leaf"), "changed");
  EXPECT_EQ(source.get<std::string>("odd/leaf"), "x1");
  EXPECT_EQ(copy.get_optional<std::string>("even/more"), kelvo::optional<std::string>());
  EXPECT_EQ(copy.size(), 13u);
  EXPECT_EQ(source.size(), 12u);

  ptree assigned;
  assigned = source;
  EXPECT_EQ(dump(assigned), dump(source));
  const ptree& same = assigned;
  assigned = same;  // self-assignment keeps the content
  EXPECT_EQ(dump(assigned), dump(source));
}

TEST(ptree_structure, swap_and_move_exchange_without_copying) {
  ptree filled = sample();
  const std::string content = dump(filled);
  const ptree::value_type* first_entry = &*filled.begin();
  ptree other;
  filled.swap(other);
  EXPECT_EQ(dump(other), content);
  EXPECT_EQ(&*other.begin(), first_entry);  // the same entries, not copies
  EXPECT_EQ(dump(filled), "()");
  EXPECT_TRUE(filled.empty());
  EXPECT_EQ(filled.begin(), filled.end());

  ptree moved(std::move(other));
  EXPECT_EQ(&*moved.begin(), first_entry);
  EXPECT_TRUE(other.empty());
}

// Copying and destroying must not recurse: a chain this deep would exhaust
// the stack of a recursive version, above all under the sanitizers.
TEST(ptree_structure, very_deep_trees_copy_and_destroy) {
  constexpr int depth = 100000;
  auto build = [] {
    ptree root;
    ptree* node = &root;
    for (int i = 0; i < depth; ++i) {
      // Siblings on every level, so that both the walk down and the
      // return up have work to do.
      node->push_back(ptree::value_type("leaf", ptree("l")));
      node = &node->push_back(ptree::value_type("n", ptree(std::to_string(i))))->second;
      node->push_back(ptree::value_type("tail", ptree()));
    }
    return root;
  };
  // A bare chain: one child per level, the shape that needs no block.
  ptree chain;
  ptree* link = &chain;
  for (int i = 0; i < depth; ++i) link = &link->push_back(ptree::value_type("c", ptree()))->second;
  link->data() = "end";
  const ptree chain_copy(chain);
  std::string chain_path = "c";
  for (int i = 1; i < depth; ++i) chain_path += "/c";
  EXPECT_EQ(chain_copy.get<std::string>(chain_path), "end");

  ptree deep = build();
  ptree copy(deep);
  std::string path_text = "n";
  for (int i = 1; i < 1000; ++i) path_text += "/n";
  EXPECT_EQ(copy.get<std::string>(path_text), "999");
  const ptree* a = &deep;
  const ptree* b = &copy;
  for (int i = 0; i < depth; ++i) {
    ASSERT_EQ(a->size(), b->size());
    a = &a->find("n")->second;
    b = &b->find("n")->second;
    ASSERT_NE(a, b);
    ASSERT_EQ(b->data(), std::to_string(i));
  }
}

}  // namespace
