// kelvo tests: the DOT reader's name index against a plain map.
//
// Names short enough to be their own key and longer ones that are keyed by
// their hash, names that are prefixes of one another or hold a zero byte,
// taken through several doublings of the table (in new storage, or where
// it stands within room reserved), each found again with the number it was
// first given, whether looked up at once or from a hash found earlier.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "name_index.hpp"

namespace {

using kelvo::read_graphviz_detail::name_index;

std::string random_name(std::mt19937& random) {
  static const char alphabet[] = {'a', 'b', '0', '\0', '\xff'};
  std::string name(random() % 13, 'a');
  for (char& c : name) c = alphabet[random() % sizeof alphabet];
  return name;
}

// An index's answer for `name` against the number a map of the names so
// far gives it: the next number for a new name, its first one for any other.
template <class Index>
testing::AssertionResult numbered_as_a_map(std::unordered_map<std::string, std::uint32_t>& expected,
                                           const Index& index, const std::string& name,
                                           std::uint32_t id, bool added) {
  const auto found = expected.find(name);
  if (added != (found == expected.end())) return testing::AssertionFailure() << "added: " << added;
  const std::uint32_t wanted = added ? static_cast<std::uint32_t>(expected.size()) : found->second;
  if (id != wanted) return testing::AssertionFailure() << "number " << id << ", not " << wanted;
  if (added) expected.emplace(name, id);
  if (index.name(id) != name) return testing::AssertionFailure() << "number " << id << " names another";
  return testing::AssertionSuccess();
}

// Without room reserved, the table grows into new storage; within it, it
// is rebuilt where it stands; past it, into new storage again.
TEST(dot_name_index, numbers_names_as_a_map_would) {
  for (const std::size_t reserved : {std::size_t{0}, std::size_t{1000}, std::size_t{100000}}) {
    SCOPED_TRACE(reserved);
    std::mt19937 random(7);
    name_index index;
    if (reserved != 0) index.reserve(reserved);
    std::unordered_map<std::string, std::uint32_t> expected;
    for (int i = 0; i < 20000; ++i) {
      const std::string name = random_name(random);
      bool added = false;
      std::uint32_t id;
      if (i % 2 == 0) {
        id = index.find_or_add(name, added);
      } else {
        const name_index::hashed hint = index.hash_of(name);
        index.prefetch(hint);
        id = index.find_or_add(name, hint, added);
      }
      ASSERT_TRUE(numbered_as_a_map(expected, index, name, id, added)) << i;
    }
    EXPECT_EQ(index.size(), expected.size());
    EXPECT_GT(expected.size(), 5000u);  // enough to grow the table several times
    for (const auto& entry : expected) {  // every name, once seen or often
      bool added = true;
      ASSERT_EQ(index.find_or_add(entry.first, added), entry.second);
      ASSERT_FALSE(added);
    }
  }
}

// The cache in front of an index answers as the index would: names drawn
// again and again from a few hundred, more than its slots, short ones that
// differ in a byte or their length, long ones that share their first eight
// bytes, hold a zero byte or begin with the bytes of a short one's key.
TEST(dot_name_index, recent_names_are_numbered_as_a_map_would) {
  std::mt19937 random(11);
  std::vector<std::string> pool;
  for (int i = 0; i < 300; ++i) pool.push_back(random_name(random));
  pool.push_back("abcdefgh");
  pool.push_back("abcdefghi");
  pool.push_back(std::string("abcdefgh\0", 9));
  pool.push_back("abc");
  pool.push_back(std::string("abc\0\0\0\0\x03z", 9));  // begins with the bytes of the key of "abc"
  kelvo::read_graphviz_detail::recent_name_index index;
  std::unordered_map<std::string, std::uint32_t> expected;
  for (int i = 0; i < 20000; ++i) {
    const std::string& name = pool[i % 7 == 0 ? pool.size() - 1 - i % 5 : random() % pool.size()];
    bool added = false;
    const std::uint32_t id = index.find_or_add(name, added);
    ASSERT_TRUE(numbered_as_a_map(expected, index, name, id, added)) << i;
  }
  EXPECT_EQ(index.size(), expected.size());
}

// Names come from the text, so each index hashes with a key of its own: the
// slots that a crafted text's names collide in cannot be known in advance.
// Two indexes agreeing on the hashes of a hundred names, short and long,
// would mean the key is fixed.
TEST(dot_name_index, each_index_hashes_with_its_own_key) {
  const name_index first;
  const name_index second;
  int same = 0;
  for (int i = 0; i < 100; ++i) {
    const std::string name = (i % 2 ? "n" : "a_long_node_name_") + std::to_string(i);
    if (first.hash_of(name).hash == second.hash_of(name).hash) ++same;
  }
  EXPECT_LT(same, 3);
}

}  // namespace
