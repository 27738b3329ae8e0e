// kelvo tests: every DOT file of the shared corpus that Graphviz accepts is
// read, and the numbers of nodes and edges handed to the builder agree with
// Graphviz's, except for the files listed below with the reason each differs.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "recording_graph.hpp"

namespace {

struct expected_difference {
  std::string outcome;  // what kelvo does: "nodes N edges M" or "error: message"
  std::string reason;
};

// Files whose outcome differs from Graphviz's, and why. Files that fail
// because an HTML string closes at tag depth zero (a label written
// `<<b>x</b>>` ends at `</b>`, a plain `<text>` opens a tag never closed) are
// marked "html".
const std::map<std::string, expected_difference>& differences() {
  static const std::map<std::string, expected_difference> table = {
  };
  return table;
}

struct reference_row {
  std::string file;
  bool accepted;
  std::string nodes;
  std::string edges;
  std::string note;
};

std::vector<reference_row> dot_rows() {
  std::ifstream in(std::string(KELVO_CORPUS_DIR) + "/reference.tsv");
  std::vector<reference_row> rows;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    std::string field;
    while (std::getline(split, field, '\t')) fields.push_back(field);
    if (fields.size() < 6 || fields[0].rfind("dot/", 0) != 0) continue;
    rows.push_back({fields[0], fields[2] == "yes", fields[3], fields[4], fields[5]});
  }
  return rows;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// "nodes N edges M" from a trace, or the trace's error line.
std::string outcome_of(const std::string& trace) {
  const auto error = trace.find("error: ");
  if (error != std::string::npos) return trace.substr(error);
  std::size_t nodes = 0, edges = 0;
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    nodes += line.rfind("node ", 0) == 0;
    edges += line.rfind("edge ", 0) == 0;
  }
  return "nodes " + std::to_string(nodes) + " edges " + std::to_string(edges);
}

TEST(dot_corpus, agrees_with_graphviz) {
  const std::vector<reference_row> rows = dot_rows();
  if (rows.empty()) GTEST_SKIP() << "no corpus at " << KELVO_CORPUS_DIR;
  std::size_t read = 0;
  for (const reference_row& row : rows) {
    if (!row.accepted) continue;
    SCOPED_TRACE(row.file);
    const std::string text = read_file(std::string(KELVO_CORPUS_DIR) + "/" + row.file);
    const bool directed = row.note.rfind("directed", 0) == 0;
    const std::string trace = kelvo_test::read_trace(text, directed);
    // The compact form and the public parse result make the same calls.
    EXPECT_EQ(kelvo_test::result_trace(text, directed), trace);
    const std::string outcome = outcome_of(trace);
    const auto listed = differences().find(row.file);
    if (listed != differences().end()) {
      EXPECT_EQ(outcome, listed->second.outcome) << listed->second.reason;
    } else {
      EXPECT_EQ(outcome, "nodes " + row.nodes + " edges " + row.edges);
    }
    ++read;
  }
  EXPECT_GT(read, 0u);
  for (const auto& entry : differences()) {
    bool known = false;
    for (const reference_row& row : rows) known = known || (row.file == entry.first && row.accepted);
    EXPECT_TRUE(known) << entry.first << " is listed but not an accepted corpus file";
  }
}

}  // namespace
