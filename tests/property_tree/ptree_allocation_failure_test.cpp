// kelvo: a property tree stays whole when memory runs out.
//
// The global allocation functions are replaced by ones that can be told to
// fail at the n-th allocation from now. Each operation is retried with n =
// 1, 2, ... until it succeeds; after every failure the tree must be exactly
// as before (appending gives the strong guarantee) and the sanitizer build
// reports any leak.
#include "kelvo/property_tree/ptree.hpp"

#include <iterator>  // std::distance
#include <sstream>
#include <string>

#include "common/replaced_allocation.hpp"
#include "kelvo/property_tree/xml_parser.hpp"

#include <gtest/gtest.h>

namespace {

using kelvo::property_tree::ptree;

std::string dump(const ptree& tree) {
  std::string text = tree.data() + "{";
  for (const auto& entry : tree) text += entry.first + ":" + dump(entry.second) + ",";
  return text + "}";
}

// Runs `operation` on a copy of `start` with allocation n failing, for
// n = 0, 1, ... until it succeeds; returns the number of failures seen.
template <class Operation>
int fail_each_allocation(const ptree& start, Operation operation) {
  const std::string before = dump(start);
  ptree tree(start);
  return kelvo_test::fail_each_allocation([&] { operation(tree); },
                                          [&](int n) {
                                            EXPECT_EQ(dump(tree), before)
                                                << "after failing allocation " << n;
                                            tree = start;
                                          });
}

ptree with_children(int count, bool long_keys) {
  ptree tree("t");
  for (int i = 0; i < count; ++i) {
    std::string key = (long_keys ? "a key too long for the small-string buffer " : "k") +
                      std::to_string(i % 5);
    tree.push_back(ptree::value_type(key, ptree(std::to_string(i))))
        ->second.push_back(ptree::value_type("sub", ptree("s")));
  }
  return tree;
}

TEST(ptree_allocation_failure, append_is_all_or_nothing) {
  // Sizes on both sides of each growth and of the switch to a key index.
  for (int count : {0, 1, 4, 6, 8, 12, 18}) {
    for (bool long_keys : {false, true}) {
      SCOPED_TRACE(std::to_string(count) + (long_keys ? " long" : " short"));
      const ptree start = with_children(count, long_keys);
      const ptree::value_type entry("a new key too long for the small-string buffer",
                                    with_children(2, true));
      int failures = fail_each_allocation(start, [&](ptree& tree) { tree.push_back(entry); });
      EXPECT_GT(failures, 0);
      failures = fail_each_allocation(start, [](ptree& tree) { tree.reserve(40); });
      EXPECT_GT(failures, 0);
    }
  }
}

// A node appended distinct keys one by one indexes them in steps; whichever
// allocation fails when one more comes, every key still leads to its child
// and the new key to nothing, also once another child takes its place. The
// keys share their first eight bytes, so that the index must read them.
TEST(ptree_allocation_failure, append_of_a_new_key_keeps_the_index_whole) {
  const auto key = [](int i) { return "abcdefgh" + std::to_string(1000 + i); };
  for (int count = 9; count < 60; ++count) {
    SCOPED_TRACE(count);
    ptree tree;
    kelvo_test::fail_each_allocation(
        [&] {
          const long fail_at = kelvo_test::allocations_until_failure.exchange(-1);
          tree = ptree();
          for (int i = 0; i < count; ++i) tree.emplace_back(key(i));
          kelvo_test::allocations_until_failure = fail_at;
          tree.emplace_back(key(-1000));
        },
        [&](int n) {
          ASSERT_EQ(tree.size(), std::size_t(count)) << "after failing allocation " << n;
          tree.emplace_back(key(1000));
          EXPECT_EQ(tree.find(key(-1000)), tree.end());
          for (int i = 0; i <= count; ++i) {
            auto found = tree.find(key(i == count ? 1000 : i));
            ASSERT_NE(found, tree.end()) << i;
            EXPECT_EQ(std::distance(tree.begin(), found), i);
          }
        });
  }
}

TEST(ptree_allocation_failure, copy_releases_what_it_built) {
  ptree source = with_children(20, true);
  source.begin()->second = with_children(12, false);
  const int failures = kelvo_test::fail_each_allocation(
      [&] {
        ptree copy(source);
        kelvo_test::allocations_until_failure = -1;
        EXPECT_EQ(dump(copy), dump(source));
      },
      [](int) {});
  EXPECT_GT(failures, 10);
}

// The XML reader builds each node's children at once; whichever allocation
// fails, the caller's tree is left as it was and every block and string made
// so far is freed. Every option value is read: comments kept or dropped,
// text as the value or as children, tidied or as written.
TEST(ptree_allocation_failure, xml_read_leaves_the_tree_as_it_was) {
  std::string text = "<r a='1' b='a value too long for the small-string buffer'><!-- a comment -->";
  for (int i = 0; i < 12; ++i) text += "<n id='" + std::to_string(i) + "'><d> " + std::to_string(i) + " </d></n>";
  text += "text <![CDATA[data]]><a_key_too_long_for_the_small_string_buffer/></r>";
  const ptree start = with_children(3, true);
  for (int options = 0; options < 8; ++options) {
    SCOPED_TRACE(options);
    const int failures = fail_each_allocation(start, [&](ptree& tree) {
      std::istringstream stream(text);
      kelvo::property_tree::xml_parser::read_xml_internal(stream, tree, options, "");
    });
    EXPECT_GT(failures, 5);
  }
}

}  // namespace
