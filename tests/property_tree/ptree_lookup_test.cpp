// kelvo: tests of property tree paths and lookups.
//
// One fixture tree with repeated, empty, dotted and differently cased keys is
// queried through a table of paths; the failures are checked word for word
// with their throw location.
#include "kelvo/property_tree/ptree.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using kelvo::property_tree::path;
using kelvo::property_tree::ptree;
using kelvo::property_tree::ptree_bad_path;

ptree& add(ptree& parent, const std::string& key, const std::string& value) {
  return parent.push_back(ptree::value_type(key, ptree(value)))->second;
}

// root "R"
//   a "a1" { b "b1" { c "c1" }, b "b2" { c "c2" }, "" "e1" { b "eb" } }
//   a "a2" { b "b3" }
//   "" "root-empty" { a "ea" }
//   <xmlattr> { attr.name "weight", node "lower" }
//   Node "upper"
ptree fixture() {
  ptree root("R");
  ptree& a1 = add(root, "a", "a1");
  add(add(a1, "b", "b1"), "c", "c1");
  add(add(a1, "b", "b2"), "c", "c2");
  add(add(a1, "", "e1"), "b", "eb");
  add(add(root, "a", "a2"), "b", "b3");
  add(add(root, "", "root-empty"), "a", "ea");
  ptree& attributes = add(root, "<xmlattr>", "");
  add(attributes, "attr.name", "weight");
  add(attributes, "node", "lower");
  add(root, "Node", "upper");
  return root;
}

TEST(ptree_lookup, paths_table) {
  const char* missing = "<missing>";
  struct row {
    const char* path;
    const char* value;
  };
  const std::vector<row> rows = {
      {"", "R"},                          // the node itself
      {"a", "a1"},                        // first of two equal keys
      {"a/b", "b1"},                      //
      {"a/b/c", "c1"},                    // never the second b's c
      {"a/", "a1"},                       // trailing separator ignored
      {"a/b/", "b1"},                     //
      {"/a", "ea"},                       // leading separator: the empty key
      {"a//b", "eb"},                     // the empty key in the middle
      {"/", "root-empty"},                //
      {"<xmlattr>/attr.name", "weight"},  // dots are plain characters
      {"<xmlattr>/attr", missing},        //
      {"Node", "upper"},                  // case-sensitive both ways
      {"node", missing},                  //
      {"<xmlattr>/Node", missing},        //
      {"a/c", missing},                   // only a's first entry is searched
      {"b", missing},                     //
      {"a/b/c/d", missing},               // past a leaf
      {"ab", missing},                    // no prefix matching
  };
  const ptree tree = fixture();
  for (const row& r : rows) {
    SCOPED_TRACE(r.path);
    kelvo::optional<std::string> found = tree.get_optional<std::string>(r.path);
    EXPECT_EQ(found ? *found : missing, r.value);
    EXPECT_EQ(tree.get(r.path, missing), r.value);
    if (found) {
      EXPECT_EQ(tree.get<std::string>(r.path), r.value);
      EXPECT_EQ(tree.get_child(r.path).data(), r.value);
    } else {
      EXPECT_THROW(tree.get_child(r.path), ptree_bad_path);
    }
  }
}

TEST(ptree_lookup, missing_path_message_and_location) {
  const ptree tree = fixture();
  for (const char* text : {"graphml", "<xmlattr>/id", "zz/attr.name", "a/b/x"}) {
    SCOPED_TRACE(text);
    const std::string expected = std::string("No such node (") + text + ")";
    try {
      tree.get_child(text);
      ADD_FAILURE() << "no exception";
    } catch (const ptree_bad_path& e) {
      EXPECT_EQ(e.what(), expected);
      EXPECT_EQ(e.path<path>().dump(), text);
      const auto* where = dynamic_cast<const kelvo::exception*>(&e);
      ASSERT_NE(where, nullptr);
      EXPECT_STREQ(where->throw_file(), "./kelvo/property_tree/detail/ptree_implementation");
      EXPECT_EQ(where->throw_line(), 576);
      EXPECT_STREQ(where->throw_function(),
                   "basic_ptree<K, D, C> &kelvo::property_tree::basic_ptree<std::__1::basic_"
                   "string<char>, std::__1::basic_string<char>, std::__1::less<std::__1::basic_"
                   "string<char> > >::get_child(const kelvo::property_tree::basic_ptree::path_"
                   "type &) [Key = std::__1::basic_string<char>, Data = std::__1::basic_"
                   "string<char>, KeyCompare = std::__1::less<std::__1::basic_string<char> >]");
    }
    try {
      tree.get<std::string>(text);
      ADD_FAILURE() << "no exception";
    } catch (const ptree_bad_path& e) {
      EXPECT_EQ(e.what(), expected);
    }
  }
}

TEST(ptree_lookup, walk_path_moves_the_given_cursor_only) {
  const ptree tree = fixture();
  path p("a/b/c");
  EXPECT_EQ(p.reduce(), "a");
  const path copy = p;  // a copy keeps the cursor where it was
  EXPECT_EQ(tree.get_child("a").get<std::string>(copy), "c1");
  ptree* node = tree.get_child("a").walk_path(p);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->data(), "c1");
  EXPECT_TRUE(p.empty());
  EXPECT_EQ(tree.get_value("unused"), "R");
}

// The first-added child of each key must be found whatever the number of
// children: below and above the size where the key index takes over, and
// across every growth of the block.
TEST(ptree_lookup, first_added_key_wins_at_every_size) {
  const std::vector<std::string> keys = {"edge", "node", "", "data", "a-long-key-beyond-small-strings",
                                         "node", "Node", "edge", "n"};
  ptree tree;
  std::vector<std::string> added;
  for (int count = 1; count <= 200; ++count) {
    const std::string key = count % 7 == 0 ? "k" + std::to_string(count) : keys[count % keys.size()];
    tree.push_back(ptree::value_type(key, ptree(std::to_string(count))));
    added.push_back(key);
    for (std::size_t i = 0; i < added.size(); ++i) {
      std::size_t first = 0;
      while (added[first] != added[i]) ++first;
      ptree::const_iterator found = tree.find(added[i]);
      ASSERT_NE(found, tree.end()) << count << " children, key " << added[i];
      ASSERT_EQ(found->second.data(), std::to_string(first + 1)) << count << " children";
    }
    ASSERT_EQ(tree.find("absent"), tree.end());
  }
  const ptree copy(tree);
  for (const std::string& key : added) EXPECT_EQ(copy.find(key)->second.data(), tree.find(key)->second.data());
}

// Keys that share their first eight bytes or more, differ only past them,
// hold zero bytes or bytes above 0x7f (which sort after 'z'), or are empty:
// the cases where a lookup that compares leading bytes first must still
// settle on the whole key.
std::vector<std::string> awkward_keys() {
  std::vector<std::string> keys = {"", "a", "ab", std::string("ab\0", 3), std::string("ab\0c", 4),
                                   "node", "Node", "z", "\x80", "\xff\xff", "a\x80"};
  for (const char* stem : {"abcdefgh", "abcdefg", "abcdefghi"}) {
    for (const char* tail : {"", "0", "1", "\x90", "00"}) keys.push_back(std::string(stem) + tail);
  }
  return keys;
}

// The awkward keys and enough others, short and sharing long prefixes, that
// a node appending them indexes hundreds of distinct keys.
std::vector<std::string> many_keys() {
  std::vector<std::string> keys = awkward_keys();
  for (int i = 0; i < 300; ++i) {
    keys.push_back("n" + std::to_string(i));
    keys.push_back("abcdefgh" + std::to_string(i * 7919 % 300));
  }
  return keys;
}

// Children made at once (as the XML reader makes them), then appended one by
// one, then copied: at every size each key must lead to its first-added
// child, and absent keys to nothing. The appends bring hundreds of new keys,
// so the index takes them in several times over.
TEST(ptree_lookup, first_added_key_wins_after_building_appending_and_copying) {
  const std::vector<std::string> keys = many_keys();
  std::mt19937 random(12345);
  for (std::size_t built : {2, 8, 9, 30, 400}) {
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE(std::to_string(built) + " built, round " + std::to_string(round));
      // Round 0 repeats keys in runs; the others draw from half the keys, so
      // the rest are absent until appends bring them.
      std::vector<std::string> added;
      for (std::size_t i = 0; i < built; ++i) {
        added.push_back(round == 0 ? keys[(i / 3) % keys.size()] : keys[random() % (keys.size() / 2)]);
      }
      ptree tree;
      tree.build_children(added.size(), [&added](void* slot, std::size_t i) {
        ::new (slot) ptree::value_type(added[i], ptree(std::to_string(i)));
      });
      auto check = [&keys, &added](const ptree& node) {
        std::map<std::string, std::size_t> first;
        for (std::size_t i = 0; i < added.size(); ++i) first.emplace(added[i], i);
        for (const std::string& key : keys) {
          auto expected = first.find(key);
          ptree::const_iterator found = node.find(key);
          if (expected == first.end()) {
            ASSERT_EQ(found, node.end()) << "absent key of " << key.size() << " bytes";
          } else {
            ASSERT_NE(found, node.end()) << "key of " << key.size() << " bytes";
            ASSERT_EQ(found->second.data(), std::to_string(expected->second));
          }
        }
      };
      check(tree);
      for (int more = 0; more < 1200; ++more) {
        added.push_back(keys[random() % keys.size()]);
        tree.push_back(ptree::value_type(added.back(), ptree(std::to_string(added.size() - 1))));
        if (more < 40 || more % 50 == 0) check(tree);
      }
      const ptree copy(tree);
      check(copy);
    }
  }
}

// A tree keyed without regard to case finds the first child of any casing,
// whether its children were built at once or appended.
struct case_blind_less {
  bool operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
  }
};

TEST(ptree_lookup, a_custom_key_order_decides_equal_keys) {
  using blind_tree = kelvo::property_tree::basic_ptree<std::string, std::string, case_blind_less>;
  const std::vector<std::string> added = {"b", "Node", "a", "NODE", "c", "node", "d", "e", "f", "g", "B"};
  blind_tree built;
  built.build_children(added.size(), [&added](void* slot, std::size_t i) {
    ::new (slot) blind_tree::value_type(added[i], blind_tree(std::to_string(i)));
  });
  blind_tree appended;
  for (std::size_t i = 0; i < added.size(); ++i) {
    appended.push_back(blind_tree::value_type(added[i], blind_tree(std::to_string(i))));
  }
  for (const blind_tree* tree : {&built, &appended}) {
    EXPECT_EQ(tree->find("nOdE")->second.data(), "1");
    EXPECT_EQ(tree->find("b")->second.data(), "0");
    EXPECT_EQ(tree->find("G")->second.data(), "9");
    EXPECT_EQ(tree->find("h"), tree->end());
  }
  built.push_back(blind_tree::value_type("H", blind_tree("late")));
  EXPECT_EQ(built.find("h")->second.data(), "late");
  EXPECT_EQ(built.find("NoDe")->second.data(), "1");
  // Enough further keys that the index takes the appended ones in, in the
  // comparator's order; a key added again in another case keeps the first.
  for (const char* stem : {"k", "K"}) {
    for (int i = 0; i < 200; ++i) {
      appended.push_back(blind_tree::value_type(stem + std::to_string(i), blind_tree(stem)));
    }
  }
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(appended.find("K" + std::to_string(i))->second.data(), "k") << i;
  }
  EXPECT_EQ(appended.find("nOdE")->second.data(), "1");
  EXPECT_EQ(appended.find("k200"), appended.end());
}

}  // namespace
