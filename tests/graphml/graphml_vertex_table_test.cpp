// kelvo: the GraphML reader's table from vertex id to vertex handle.
//
// The table's index is rebuilt as it grows while its entries stay in order,
// and a lookup first compares hash bits kept in the index: a fault in
// either part shows as an id found with another id's handle, or not found
// at all. Every id is checked against a plain map after every growth.
#include <cstddef>  // std::size_t
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "graphml_vertex_table.hpp"

namespace {

using kelvo::graphml_detail::vertex_table;

// Ids short enough to sit in a slot and long enough to be pointed at, some
// differing only in their last byte, none empty but the first.
std::vector<std::string> make_ids(std::size_t count) {
  std::vector<std::string> ids;
  ids.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string id = i % 3 == 0 ? std::to_string(i) : "vertex-number-" + std::to_string(i);
    ids.push_back(i == 0 ? std::string() : id);
  }
  return ids;
}

void expect_matches(const vertex_table& table, const std::vector<std::string>& ids,
                    std::size_t inserted) {
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const kelvo::any* found = table.find(ids[i], table.hash(ids[i]));
    if (i < inserted) {
      ASSERT_NE(found, nullptr) << i;
      EXPECT_EQ(kelvo::any_cast<std::size_t>(*found), i) << i;
    } else {
      EXPECT_EQ(found, nullptr) << i;
    }
  }
}

TEST(GraphmlVertexTable, FindsEveryIdThroughGrowthWithOrWithoutReservation) {
  const std::vector<std::string> ids = make_ids(3000);
  for (std::size_t reserved : {std::size_t(0), std::size_t(100), ids.size()}) {
    SCOPED_TRACE(reserved);
    vertex_table table;
    table.reserve(reserved);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const kelvo::any& stored = table.insert(ids[i], table.hash(ids[i]), kelvo::any(i));
      ASSERT_EQ(kelvo::any_cast<std::size_t>(stored), i);
      // After each growth of the index (and of the entries beyond the
      // reservation) and at the end.
      const std::size_t n = i + 1;
      if ((n & (n - 1)) == 0 || n == ids.size()) expect_matches(table, ids, n);
    }
  }
}

}  // namespace
