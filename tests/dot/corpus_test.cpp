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

// One entry of the table below. The outcome is compared as a whole string with what outcome_of
// returns, so a changed error message or token text in the reader means changing the entry too.
// The reason takes no part in the comparison and is printed only when it fails.
struct expected_difference {
  std::string outcome;  // what kelvo does: "nodes N edges M" or "error: message"
  std::string reason;
};

// Files whose outcome differs from Graphviz's, and why. Files that fail
// because an HTML string closes at tag depth zero (a label written
// `<<b>x</b>>` ends at `</b>`, a plain `<text>` opens a tag never closed) are
// marked "html" and come first.
const std::map<std::string, expected_difference>& differences() {
  // Built once, on the first call, and returned by reference, so the iterators that the test takes
  // from separate calls belong to the same map. A key must equal the first column of
  // reference.tsv, "dot/" included. The map sorts by key, so the grouping of the entries here
  // serves the reader only, and a key written twice would leave just one of its entries.
  static const std::map<std::string, expected_difference> table = {
      {"dot/depcruise__cjs.dir.filtered.dot",
       {"error: Unclosed HTML string (at end of input)",
        "html: a plain <text> label opens a tag that is never closed"}},
      {"dot/depcruise__custom-level-dependency-cruiser-2020-01-25.dot",
       {"error: Unclosed HTML string (at end of input)",
        "html: a plain <text> label opens a tag that is never closed"}},
      {"dot/depcruise__dependency-cruiser-2022-07-17-focus-me.dot",
       {"error: Unclosed HTML string (at end of input)",
        "html: a plain <text> label opens a tag that is never closed"}},
      {"dot/depcruise__es6-unresolvable-deps-default-theme.dot",
       {"error: Unclosed HTML string (at end of input)",
        "html: a plain <text> label opens a tag that is never closed"}},
      {"dot/depcruise__expected.dot",
       {"error: Unclosed HTML string (at end of input)",
        "html: a plain <text> label opens a tag that is never closed"}},
      {"dot/depcruise__flat-level-dependency-cruiser-2020-01-25.dot",
       {"error: Invalid character (char is '>')",
        "html: a label <<b>x</b>> ends at its last closing tag, leaving the final > outside"}},
      {"dot/depcruise__flat-level-rxjs.dot",
       {"error: Invalid character (char is '>')",
        "html: a label <<b>x</b>> ends at its last closing tag, leaving the final > outside"}},
      {"dot/depcruise__prefix-uri.dot",
       {"error: Unclosed HTML string (at end of input)",
        "html: a plain <text> label opens a tag that is never closed"}},
      {"dot/graphviz__1622_0.dot",
       {"error: Invalid character (char is '>')",
        "html: a label <<b>x</b>> ends at its last closing tag, leaving the final > outside"}},
      {"dot/graphviz__1898.dot",
       {"error: Invalid character (char is '>')",
        "html: a label <<b>x</b>> ends at its last closing tag, leaving the final > outside"}},
      {"dot/graphviz__1949.dot",
       {"error: Unclosed HTML string (at end of input)",
        "html: a plain <text> label opens a tag that is never closed"}},
      {"dot/graphviz__2159.dot",
       {"error: Invalid character (char is '>')",
        "html: a label <<b>x</b>> ends at its last closing tag, leaving the final > outside"}},
      {"dot/graphviz__2471.dot",
       {"error: Invalid character (char is '>')",
        "html: a label <<b>x</b>> ends at its last closing tag, leaving the final > outside"}},
      {"dot/graphviz__2497.dot",
       {"error: Invalid character (char is '>')",
        "html: a label <<b>x</b>> ends at its last closing tag, leaving the final > outside"}},
      {"dot/graphviz__2538.dot",
       {"error: Invalid character (char is '>')",
        "html: a label <<b>x</b>> ends at its last closing tag, leaving the final > outside"}},
      {"dot/graphviz__2592.dot",
       {"error: Invalid character (char is '>')",
        "html: a label <<b>x</b>> ends at its last closing tag, leaving the final > outside"}},
      {"dot/graphviz__2619_1.dot",
       {"error: Invalid character (char is '>')",
        "html: a label <<b>x</b>> ends at its last closing tag, leaving the final > outside"}},
      {"dot/graphviz__2619_2.dot",
       {"error: Invalid character (char is '>')",
        "html: a label <<b>x</b>> ends at its last closing tag, leaving the final > outside"}},
      {"dot/graphviz__2782.dot",
       {"error: Invalid contents in HTML string (char is '<')",
        "html: a < inside an HTML string that starts no tag"}},
      {"dot/graphviz__56.dot",
       {"error: Invalid character (char is '>')",
        "html: a label <<b>x</b>> ends at its last closing tag, leaving the final > outside"}},
      {"dot/graphviz__html2.gv",
       {"error: Invalid character (char is '>')",
        "html: a label <<b>x</b>> ends at its last closing tag, leaving the final > outside"}},
      {"dot/graphviz__inv_nul.gv",
       {"error: Invalid character (char is '>')",
        "html: a label <<b>x</b>> ends at its last closing tag, leaving the final > outside"}},
      {"dot/graphviz__ports_dot.gv",
       {"error: Invalid character (char is '>')",
        "html: a label <<b>x</b>> ends at its last closing tag, leaving the final > outside"}},
      {"dot/graphviz__table.gv",
       {"error: Invalid character (char is '>')",
        "html: a label <<b>x</b>> ends at its last closing tag, leaving the final > outside"}},
      {"dot/pydot__html_labels.dot",
       {"error: Unclosed HTML string (at end of input)",
        "html: a plain <text> label opens a tag that is never closed"}},
      {"dot/xdot__font_characteristics.dot",
       {"error: Invalid character (char is '>')",
        "html: a label <<b>x</b>> ends at its last closing tag, leaving the final > outside"}},
      {"dot/graphviz__1845.dot",
       {"error: Wanted end of file (token is \"<digraph> 'digraph'\")",
        "several graphs in one file: the reader takes one graph and then wants the end of the text"}},
      {"dot/graphviz__multi.gv",
       {"error: Wanted end of file (token is \"<digraph> 'digraph'\")",
        "several graphs in one file: the reader takes one graph and then wants the end of the text"}},
      {"dot/graphviz__inet.dot",
       {"nodes 24 edges 42",
        "strict undirected graph: b -- a after a -- b is a different pair and is recorded (Graphviz merges them)"}},
      {"dot/graphviz__1367.dot",
       {"error: Invalid character (char is '\x80')",
        "a byte above 127 outside quoted and HTML strings is no ID character under the classic locale (Graphviz takes it into IDs)"}},
      {"dot/graphviz__1489.dot",
       {"error: Invalid character (char is '\x8B')",
        "a byte above 127 outside quoted and HTML strings is no ID character under the classic locale (Graphviz takes it into IDs)"}},
      {"dot/graphviz__1724.dot",
       {"error: Invalid character (char is '\xC3')",
        "a byte above 127 outside quoted and HTML strings is no ID character under the classic locale (Graphviz takes it into IDs)"}},
      {"dot/graphviz__2743.dot",
       {"error: Invalid start token for statement (token is \"<left_bracket> '['\")",
        "an attribute list after a subgraph statement, which the grammar does not have (Graphviz accepts it)"}},
  };
  return table;
}

// What the test keeps of one line of reference.tsv. The counts stay as text because they are
// pasted into the expected "nodes N edges M" string and are never used as numbers.
struct reference_row {
  std::string file;
  bool accepted;
  std::string nodes;
  std::string edges;
  std::string note;
};

// Reads the rows of reference.tsv whose file lies under "dot/", in the order of the table. If the
// table cannot be opened, the first getline fails and the result is empty, which the test takes as
// a missing corpus and skips.
std::vector<reference_row> dot_rows() {
  std::ifstream in(std::string(KELVO_CORPUS_DIR) + "/reference.tsv");
  std::vector<reference_row> rows;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    // Splits at tabs. An empty field between two tabs is kept, but getline yields nothing after a
    // trailing tab, so a line whose sixth field is empty and last gives five fields.
    std::istringstream split(line);
    std::string field;
    while (std::getline(split, field, '\t')) fields.push_back(field);
    // Fields up to index 5 are read below, so shorter lines, blank ones among them, must be
    // dropped first. rfind with position 0 can match only at the start, which makes it a prefix
    // test.
    if (fields.size() < 6 || fields[0].rfind("dot/", 0) != 0) continue;
    // Only the exact text "yes" counts as accepted; anything else leaves the row in the list, but
    // the test passes over it.
    rows.push_back({fields[0], fields[2] == "yes", fields[3], fields[4], fields[5]});
  }
  return rows;
}

// Opened in binary so that line ends and bytes above 127 reach the reader as they are stored; some
// listed outcomes name such a byte. A file that cannot be opened gives an empty string, not an
// error here.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// "nodes N edges M" from a trace, or the trace's error line.
std::string outcome_of(const std::string& trace) {
  // Calls recorded before the error are dropped: "is_directed" followed by a line "error: Wanted
  // end of file" gives only the part from "error: " on. A failed read is therefore never judged by
  // the nodes and edges it made before it stopped.
  const auto error = trace.find("error: ");
  if (error != std::string::npos) return trace.substr(error);
  std::size_t nodes = 0, edges = 0;
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    // Each comparison adds 0 or 1, and only a line that begins with the word counts. The lines
    // "is_directed", "node a", "node x", "edge 0 x a" and "finish" give "nodes 2 edges 1".
    nodes += line.rfind("node ", 0) == 0;
    edges += line.rfind("edge ", 0) == 0;
  }
  return "nodes " + std::to_string(nodes) + " edges " + std::to_string(edges);
}

// Reads each accepted file along both paths, then checks the outcome against the table of
// differences if the file is listed there and against Graphviz's counts if not. The EXPECT macros
// let the loop go on after a mismatch, so one run reports every file that differs.
TEST(dot_corpus, agrees_with_graphviz) {
  const std::vector<reference_row> rows = dot_rows();
  if (rows.empty()) GTEST_SKIP() << "no corpus at " << KELVO_CORPUS_DIR;
  std::size_t read = 0;
  for (const reference_row& row : rows) {
    // Files that Graphviz rejects are not even read, so this test says nothing about what kelvo
    // does with them.
    if (!row.accepted) continue;
    SCOPED_TRACE(row.file);
    const std::string text = read_file(std::string(KELVO_CORPUS_DIR) + "/" + row.file);
    // The builder has to be told whether it is directed before the read, and the note's first word
    // decides. The test is for a prefix because "undirected" also contains "directed".
    const bool directed = row.note.rfind("directed", 0) == 0;
    const std::string trace = kelvo_test::read_trace(text, directed);
    // The compact form and the public parse result make the same calls.
    EXPECT_EQ(kelvo_test::result_trace(text, directed), trace);
    const std::string outcome = outcome_of(trace);
    const auto listed = differences().find(row.file);
    // A listed file must give exactly its listed outcome. If the reader comes to agree with
    // Graphviz on it, this fails until the entry is removed.
    if (listed != differences().end()) {
      EXPECT_EQ(outcome, listed->second.outcome) << listed->second.reason;
    } else {
      EXPECT_EQ(outcome, "nodes " + row.nodes + " edges " + row.edges);
    }
    ++read;
  }
  // Without this, a table in which no row is accepted would pass with nothing compared.
  EXPECT_GT(read, 0u);
  // The check in the other direction: an entry whose file was renamed, removed or is no longer
  // accepted would never be looked up above, and would stay in the table unnoticed.
  for (const auto& entry : differences()) {
    bool known = false;
    for (const reference_row& row : rows) known = known || (row.file == entry.first && row.accepted);
    EXPECT_TRUE(known) << entry.first << " is listed but not an accepted corpus file";
  }
}

}  // namespace
