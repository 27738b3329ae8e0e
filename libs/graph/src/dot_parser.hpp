// kelvo: the DOT parser.
//
// This file's external interface is parser<Builder>: it reads one graph from
// a tokenizer and writes what it finds through a builder, so that one grammar
// serves both the public parser_result (result_builder) and the compact form
// that read_graphviz_new translates from (compact_graph). A builder
// provides:
//   node_id                               a cheap handle, equal for equal names
//   attributes                            an attribute set being built
//   kept_attributes                       one kept as a subgraph's defaults
//   keeps_ports                           whether add_edge wants the ports
//   set_graph_kind(directed, strict)
//   attributes& graph_props(subgraph)     the graph attributes of a subgraph
//   set_attribute(set, name, value)       later values win
//   inherit(kept_to, kept_from)           kept_to becomes a copy of kept_from
//   set_under(set, kept)                  kept under the entries of set, which
//                                         wins where both have a name
//   change_defaults(kept, set)            the entries of set over kept
//   node_id mention_node(name, defaults)  created with a copy of kept defaults
//   const std::string& node_name(node_id)
//   merge_node_props(node_id, props)      later values win
//   share(set)                            set is about to be copied into
//                                         records, which may share it
//   add_edge(source_id, source, target_id, target, props)  either kind
//   defers_nodes                          whether a node's lookup may wait:
//                                         then also node_hint, hint_node(name)
//                                         and mention_node(name, hint, defaults)
// The names given to the builder are views of the token texts, valid for the
// call; a deferred node's name is one that stands in the DOT text. A builder
// that defers nodes sees such a node mentioned once the rest of its
// statement is read (or before a subgraph body in it opens), with the
// defaults of the subgraph it was named in and before anything uses it; the
// order of mentions may so differ from the text's, which must not matter to
// it. In add_edge a null node_and_port stands for a node without ports
// (always null when keeps_ports is false).
//
// Subgraphs nest without recursion: a subgraph body that opens in the middle
// of a statement pushes the unfinished statement (its edge chain so far) on an
// explicit stack, and the closing brace pops it and carries on. The stack is
// bounded, so no text can take more than max_subgraph_depth levels.
#ifndef KELVO_GRAPH_DOT_PARSER_HPP
#define KELVO_GRAPH_DOT_PARSER_HPP

#include <algorithm>  // std::sort, std::unique
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>  // std::less
#include <limits>
#include <set>
#include <stdexcept>  // std::length_error
#include <string>
#include <string_view>
#include <type_traits>  // std::conditional_t
#include <utility>
#include <vector>

#include "chunked_vector.hpp"
#include "dot_tokenizer.hpp"
#include "kelvo/exception/exception.hpp"
#include "kelvo/graph/detail/read_graphviz_new.hpp"
#include "kelvo/graph/exceptions.hpp"
#include "kelvo/lexical_cast.hpp"
#include "name_index.hpp"

namespace kelvo {
namespace read_graphviz_detail {

/// Subgraphs may nest this deep; one level deeper is a syntax error.
constexpr std::size_t max_subgraph_depth = 1000;

/// Expanding subgraph endpoints may visit this many member entries per byte
/// of text, plus this many per edge the expansions make (see
/// charge_expansion).
constexpr std::size_t expansion_work_per_byte = 64;
constexpr std::size_t expansion_work_per_edge = 64;

template <class Builder>
class parser {
 public:
  parser(const std::string& text, Builder& out)
      : lexer_(text), out_(out), expansion_budget_(expansion_work_per_byte * text.size()) {
    // A named subgraph takes a dozen bytes of text or more. The room is
    // address space alone until names fill it, and within it the table of
    // names grows where it stands; it stops at a million names, as the
    // node table's does.
    subgraph_names_.reserve(std::min<std::size_t>(text.size() / 64, std::size_t{1} << 20));
    current_ = &find_or_add_subgraph(root_name, nullptr);
    out_.graph_props(subgraph_name(current_));
  }

  /// The whole text: header, body, and nothing after it.
  void parse_graph(bool want_directed) {
    // Keywords fold through the global locale as it is now. No code of the
    // caller's runs between two tokens of a parse, so reading it once is the
    // same as reading it per token: a change made by another thread during
    // the parse has no order relative to the parse's tokens.
    lexer_.follow_global_locale();
    take();  // the first token
    bool strict = false;
    if (peek().kind == kw_strict) {
      take();
      strict = true;
    }
    const token_type kind = peek().kind;
    if (kind != kw_graph && kind != kw_digraph) error("Wanted \"graph\" or \"digraph\"");
    directed_ = kind == kw_digraph;
    strict_ = strict;
    out_.set_graph_kind(directed_, strict_);
    // Refused before anything after the keyword is read, so that a text with
    // a fault further on still reports the mismatch.
    if (want_directed != directed_) {
      if (want_directed) throw_exception(undirected_graph_error());
      throw_exception(directed_graph_error());
    }
    take();
    if (peek().kind == identifier) {
      take();  // the graph's ID is not kept
    } else if (peek().kind != left_brace) {
      error("Wanted a graph name or left brace");
    }
    if (peek().kind != left_brace) error("Wanted a left brace to start the graph");
    take();
    parse_stmt_list();
    take();  // the right brace
    if (peek().kind != eof) error("Wanted end of file");
  }

 private:
  using node_id = typename Builder::node_id;
  using attributes = typename Builder::attributes;
  using kept_attributes = typename Builder::kept_attributes;
  struct subgraph_entry;

  struct subgraph_info {
    kept_attributes node_defaults;
    kept_attributes edge_defaults;
    // Its members, linked through member_links_ from the latest back to the
    // first (indices plus one, 0 for none): all subgraphs share one pool
    // instead of a vector each. An expansion sorts what it finds, so the
    // order of the links does not matter.
    std::uint32_t last_member = 0;
  };
  // A member of a subgraph: a node (subgraph null) or a subgraph, and the
  // member of the same subgraph before it. Sixteen bytes in the compact
  // form: a large graph has hundreds of thousands of them.
  struct member_link {
    const subgraph_entry* subgraph;
    node_id node;
    std::uint32_t next;
  };
  // The nodes an endpoint stands for, and for a subgraph endpoint which
  // subgraph they were found for, by which walk, and which of the subgraphs
  // the walk reached have had members added since. They are put in name
  // order, each once, only where edges are made of them. Each of the two
  // expansions kept marks the subgraphs its walk reaches in fields of its
  // own (reached_in[i] and read_to[i] for expansions_[i]).
  struct endpoint_nodes {
    std::vector<node_id> nodes;
    bool in_order = true;
    const subgraph_entry* subgraph = nullptr;
    std::uint64_t walk = 0;
    std::vector<const subgraph_entry*> grown;
  };
  // A subgraph: its number in subgraph_names_ (unnamed for an anonymous one
  // whose name was never needed), its number among the anonymous ones (0
  // for a named one) and what is kept for it. Entries never move, so
  // statements refer to them by address.
  struct subgraph_entry {
    std::uint32_t name;
    long long anonymous;
    subgraph_info info;
    // The last walk of each kept expansion that reached it, and the member
    // that walk has read it up to.
    mutable std::uint64_t reached_in[2];
    mutable std::uint32_t read_to[2];
  };
  // What an endpoint holds of its ports: all of them for a builder that keeps
  // them, nothing otherwise, so that endpoints stay small and cheap to move.
  struct no_ports {};
  using ports = std::conditional_t<Builder::keeps_ports, node_and_port, no_ports>;
  // A node whose lookup waits, for a builder that defers them.
  template <class B, bool = B::defers_nodes>
  struct deferral_of {
    struct type {};
  };
  template <class B>
  struct deferral_of<B, true> {
    struct type {
      bool pending = false;
      std::string_view name;  // a view of the DOT text
      typename B::node_hint hint;
    };
  };
  using deferral = typename deferral_of<Builder>::type;
  struct edge_endpoint {
    bool is_subgraph = false;
    node_id node{};
    subgraph_entry* subgraph = nullptr;
    ports node_endpoint;
    deferral deferred;
  };
  // A subgraph body being parsed, and the statement it interrupted.
  struct open_body {
    subgraph_entry* enclosing;
    subgraph_entry* subgraph;
    bool in_chain;                      // it is an endpoint after an edge operator
    std::vector<edge_endpoint> chain;   // the endpoints before it, when in_chain
    std::size_t resolved;               // how many of them are looked up
  };
  struct id_pair_less {
    bool operator()(const std::pair<node_id, node_id>& a,
                    const std::pair<node_id, node_id>& b) const {
      const std::less<node_id> less;
      if (less(a.first, b.first)) return true;
      if (less(b.first, a.first)) return false;
      return less(a.second, b.second);
    }
  };

  static constexpr const char* root_name = "___root___";
  static constexpr std::string_view anonymous_prefix = "___subgraph_";
  static constexpr std::uint32_t unnamed = std::numeric_limits<std::uint32_t>::max();

  // Token access with one token of lookahead, always read: taking a token
  // reads the next one at once. Between a take and the next look the parser
  // makes no call whose effect the caller could see before an error, so a
  // fault in the next token comes out just as if it were read at the look.
  const lexeme& peek() const { return lookahead_; }
  void take() { lexer_.next_token(lookahead_); }
  // Takes the next token and returns its text, valid while the tokens after
  // it are read: a view of the DOT text where the token stands there as
  // written, else the token moved into `slot` (the lookahead gets the slot's
  // old storage).
  std::string_view take_text(lexeme& slot) {
    if (lookahead_.in_place()) {
      const std::string_view text = lookahead_.text();
      take();
      return text;
    }
    slot.swap(lookahead_);
    take();
    return slot.text();
  }
  // Takes an ID that names a node, noting whether it stands in the DOT text.
  void take_name() {
    name_in_place_ = lookahead_.in_place();
    name_ = take_text(name_slot_);
  }
  [[noreturn]] void error(const std::string& message) {
    throw_exception(parse_error(message, peek().to_token()));
  }

  // The statements of every body, up to the right brace of the top-level
  // graph. A statement that opens a subgraph body is finished when that body
  // closes; only then may its semicolon follow.
  void parse_stmt_list() {
    for (;;) {
      bool finished;
      if (peek().kind == right_brace) {
        if (open_.empty()) return;
        take();
        finished = close_body();
      } else {
        finished = parse_stmt();
      }
      if (finished && peek().kind == semicolon) take();
    }
  }

  // One statement; false when it opened a subgraph body and is unfinished.
  bool parse_stmt() {
    switch (peek().kind) {
      case kw_graph:
      case kw_node:
      case kw_edge:
        parse_attr_stmt();
        return true;
      case identifier: {
        take_name();
        if (peek().kind == equal) {
          take();
          if (peek().kind != identifier) error("Wanted identifier as right side of =");
          out_.set_attribute(out_.graph_props(subgraph_name(current_)), name_, peek().text());
          take();
          return true;
        }
        edge_endpoint endpoint;
        parse_ports(endpoint);
        return after_endpoint(std::move(endpoint));
      }
      case kw_subgraph:
      case left_brace: {
        const token_type first = peek().kind;
        take();
        subgraph_entry* entry;
        if (!begin_subgraph(first, entry)) return after_endpoint(subgraph_endpoint(entry));
        enter_body(first, entry, false, {}, 0);
        return false;
      }
      default:
        error("Invalid start token for statement");
    }
  }

  // What follows the first endpoint of a statement: an edge chain, or
  // nothing (a subgraph statement or a node statement).
  bool after_endpoint(edge_endpoint&& endpoint) {
    const token_type next = peek().kind;
    if (next == dash_dash || next == dash_greater) {
      // The chain reuses the storage of a finished one.
      std::vector<edge_endpoint> chain;
      if (!spare_chains_.empty()) {
        chain = std::move(spare_chains_.back());
        spare_chains_.pop_back();
        chain.clear();
      }
      append_endpoint(chain, std::move(endpoint));
      return parse_edge_chain(std::move(chain), 0);
    }
    if (endpoint.is_subgraph) {
      add_member(*current_, endpoint.subgraph, node_id{});
      return true;
    }
    statement_attributes_.clear();
    if (next == left_bracket) parse_attr_list(statement_attributes_);
    resolve(endpoint);
    out_.share(statement_attributes_);
    out_.merge_node_props(endpoint.node, statement_attributes_);
    add_member(*current_, nullptr, endpoint.node);
    return true;
  }

  // A member of `entry`. A kept expansion whose walk reached `entry` notes
  // it at its first new member, to read the new ones when next used.
  void add_member(subgraph_entry& entry, const subgraph_entry* subgraph, node_id node) {
    if (member_links_.size() + 1 >= std::numeric_limits<std::uint32_t>::max()) {
      throw_exception(std::length_error("read_graphviz: too many subgraph members"));
    }
    for (std::size_t slot = 0; slot < 2; ++slot) {
      endpoint_nodes& kept = expansions_[slot];
      if (kept.subgraph != nullptr && entry.reached_in[slot] == kept.walk &&
          entry.read_to[slot] == entry.info.last_member) {
        kept.grown.push_back(&entry);
      }
    }
    member_link& link = member_links_.emplace_back();  // filled in place, as append_endpoint does
    link.subgraph = subgraph;
    link.node = node;
    link.next = entry.info.last_member;
    entry.info.last_member = static_cast<std::uint32_t>(member_links_.size());
  }

  void parse_attr_stmt() {
    const token_type kind = peek().kind;
    if (kind == kw_graph) {
      // The set is found before the token after the keyword is read, as
      // the parse result's entry for it is made whatever follows.
      attributes& target = out_.graph_props(subgraph_name(current_));
      take();
      parse_attr_list(target);
      return;
    }
    take();
    // The statement's list is read on its own and then set over the
    // defaults, so that the builder's storage for changes in progress is
    // the statement's, reused from statement to statement, and the defaults
    // change by what the statement names, however many they hold.
    kept_attributes& defaults =
        kind == kw_node ? current_->info.node_defaults : current_->info.edge_defaults;
    statement_attributes_.clear();
    parse_attr_list(statement_attributes_);
    out_.change_defaults(defaults, statement_attributes_);
  }

  void parse_attr_list(attributes& set) {
    do {
      if (peek().kind != left_bracket) error("Wanted left bracket to start attribute list");
      take();
      for (;;) {
        if (peek().kind != right_bracket) {
          if (peek().kind != identifier) error("Wanted identifier as name of attribute");
          const std::string_view name = take_text(attribute_name_slot_);
          if (peek().kind == equal) {
            take();
            if (peek().kind != identifier) error("Wanted identifier as value of attribute");
            out_.set_attribute(set, name, peek().text());
            take();
          } else {
            out_.set_attribute(set, name, "true");
          }
        }
        const token_type next = peek().kind;
        if (next == comma || next == semicolon) {
          take();
        } else if (next == right_bracket) {
          take();
          break;
        }
      }
    } while (peek().kind == left_bracket);
  }

  // The ports after a node's name (in name_), then the node. The ports are
  // read in full either way, so that every fault in them is reported.
  void parse_ports(edge_endpoint& endpoint) {
    bool has_angle = false;
    bool has_location = false;
    for (;;) {
      const token_type kind = peek().kind;
      if (kind == at) {
        take();
        if (peek().kind != identifier) error("Wanted identifier as port angle");
        // An empty angle (a quoted "") counts as none: a later one may follow.
        if (has_angle) error("Duplicate port angle");
        has_angle = !peek().text().empty();
        if constexpr (Builder::keeps_ports) endpoint.node_endpoint.angle.assign(peek().text());
        take();
      } else if (kind == colon) {
        take();
        if (has_location) error("Duplicate port location");
        has_location = true;
        parse_port_location(endpoint);
      } else {
        break;
      }
    }
    if constexpr (Builder::keeps_ports) endpoint.node_endpoint.name.assign(name_);
    if constexpr (Builder::defers_nodes) {
      if (name_in_place_) {
        endpoint.deferred.pending = true;
        endpoint.deferred.name = name_;
        endpoint.deferred.hint = out_.hint_node(name_);
        return;
      }
    }
    endpoint.node = out_.mention_node(name_, current_->info.node_defaults);
  }

  // Looks up a node whose lookup waited. The subgraph being parsed is still
  // the one the node was named in, and its node defaults are unchanged: no
  // body opens or closes between the two.
  void resolve(edge_endpoint& endpoint) {
    if constexpr (Builder::defers_nodes) {
      if (endpoint.deferred.pending) {
        endpoint.deferred.pending = false;
        endpoint.node = out_.mention_node(endpoint.deferred.name, endpoint.deferred.hint,
                                          current_->info.node_defaults);
      }
    } else {
      (void)endpoint;
    }
  }
  // At a chain's end: every node of it, those looked up at a body included.
  // One plain pass costs less per statement than a pass from a count.
  void resolve(std::vector<edge_endpoint>& chain) {
    if constexpr (Builder::defers_nodes) {
      for (edge_endpoint& endpoint : chain) resolve(endpoint);
    } else {
      (void)chain;
    }
  }
  // Before a subgraph body in a chain opens: looks up the nodes from
  // `resolved` on, the ones before being looked up at an earlier body, and
  // returns the chain's length. Starting at the front at each body would let
  // a chain of many bodies cost the square of its length.
  std::size_t resolve(std::vector<edge_endpoint>& chain, std::size_t resolved) {
    if constexpr (Builder::defers_nodes) {
      for (std::size_t i = resolved; i < chain.size(); ++i) resolve(chain[i]);
    }
    return chain.size();
  }

  void keep_location_part(edge_endpoint& endpoint) {
    if constexpr (Builder::keeps_ports) endpoint.node_endpoint.location.emplace_back(peek().text());
    take();
  }

  void parse_port_location(edge_endpoint& endpoint) {
    if (peek().kind == left_paren) {
      take();
      if (peek().kind != identifier) error("Wanted identifier as first element of port location");
      keep_location_part(endpoint);
      if (peek().kind != comma) error("Wanted comma between parts of port location");
      take();
      if (peek().kind != identifier) error("Wanted identifier as second element of port location");
      keep_location_part(endpoint);
      if (peek().kind != right_paren) error("Wanted right parenthesis to close port location");
      take();
    } else if (peek().kind == identifier) {
      keep_location_part(endpoint);
      if (peek().kind == colon) {
        take();
        if (peek().kind != identifier) error("Wanted identifier as port location");
        keep_location_part(endpoint);
      }
    } else {
      error("Wanted identifier or left parenthesis as start of port location");
    }
  }

  // Names the subgraph that `first` (`subgraph` or `{`) starts and finds or
  // creates its entry. True when a body follows; false for a reference by
  // name.
  bool begin_subgraph(token_type first, subgraph_entry*& entry) {
    bool named = false;
    if (first == kw_subgraph && peek().kind == identifier) {
      entry = &find_or_add_subgraph(peek().text(), current_);
      take();
      named = true;
    } else {
      entry = &add_anonymous_subgraph(current_);
    }
    if (first == kw_subgraph && peek().kind != left_brace) {
      if (!named) error("Subgraph reference needs a name");
      return false;
    }
    return true;
  }

  // The name of anonymous subgraph `number`, written into storage kept from
  // name to name. Its number is grouped as the global locale asks; that
  // locale is read once per parse, as for the keywords, and where it groups
  // not even the longest number, the digits are written here directly.
  void name_anonymous_subgraph(long long number) {
    anonymous_name_.assign(anonymous_prefix);
    if (!grouping_known_) {
      const long long longest = std::numeric_limits<long long>::max();
      numbers_grouped_ = kelvo::detail::integer_to_text(longest) != std::to_string(longest);
      grouping_known_ = true;
    }
    if (numbers_grouped_) {
      anonymous_name_ += kelvo::detail::integer_to_text(number);
      return;
    }
    char digits[std::numeric_limits<long long>::digits10 + 1];
    std::size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number != 0);
    while (count != 0) anonymous_name_ += digits[--count];
  }

  void enter_body(token_type first, subgraph_entry* entry, bool in_chain,
                  std::vector<edge_endpoint> chain, std::size_t resolved) {
    if (open_.size() >= max_subgraph_depth) {
      error("Subgraphs nested more than " + kelvo::detail::integer_to_text(
                                                static_cast<long long>(max_subgraph_depth)) +
            " levels deep");
    }
    open_.push_back(open_body{current_, entry, in_chain, std::move(chain), resolved});
    current_ = entry;
    if (first == kw_subgraph) take();  // the left brace
  }

  // At the body's right brace (taken): back to the enclosing subgraph and on
  // with the statement the body belongs to.
  bool close_body() {
    open_body body = std::move(open_.back());
    open_.pop_back();
    current_ = body.enclosing;
    edge_endpoint endpoint = subgraph_endpoint(body.subgraph);
    if (!body.in_chain) return after_endpoint(std::move(endpoint));
    append_endpoint(body.chain, std::move(endpoint));
    return parse_edge_chain(std::move(body.chain), body.resolved);
  }

  // The subgraph of that name; a new one starts from the defaults of
  // `enclosing` as they are now (none for the top-level graph). A name of
  // the anonymous ones' form may be one of theirs, so it first gives every
  // anonymous subgraph its name, as every later one gets it at once.
  subgraph_entry& find_or_add_subgraph(std::string_view name, const subgraph_entry* enclosing) {
    if (!anonymous_named_ && name.substr(0, anonymous_prefix.size()) == anonymous_prefix) {
      name_anonymous_subgraphs();
    }
    bool added = false;
    const std::uint32_t id = subgraph_names_.find_or_add(name, added);
    if (!added) return *by_name_[id];
    subgraph_entry& entry = add_subgraph(enclosing, id, 0);
    by_name_.push_back(&entry);
    return entry;
  }

  // The next anonymous subgraph. Its name is made only when something needs
  // it: nearly always nothing does, and then neither the name nor its entry
  // in subgraph_names_ is ever made.
  subgraph_entry& add_anonymous_subgraph(const subgraph_entry* enclosing) {
    const long long number = ++subgraph_counter_;
    if (!anonymous_named_) return add_subgraph(enclosing, unnamed, number);
    name_anonymous_subgraph(number);
    return find_or_add_subgraph(anonymous_name_, enclosing);
  }

  subgraph_entry& add_subgraph(const subgraph_entry* enclosing, std::uint32_t name,
                               long long anonymous) {
    subgraphs_.push_back(subgraph_entry{name, anonymous, subgraph_info(), {0, 0}, {0, 0}});
    subgraph_entry& entry = subgraphs_.back();
    if (enclosing != nullptr) {
      out_.inherit(entry.info.node_defaults, enclosing->info.node_defaults);
      out_.inherit(entry.info.edge_defaults, enclosing->info.edge_defaults);
    }
    return entry;
  }

  // Enters the names of the anonymous subgraphs so far into subgraph_names_,
  // where none of their form is yet.
  void name_anonymous_subgraphs() {
    anonymous_named_ = true;
    for (subgraph_entry& entry : subgraphs_) {
      if (entry.name != unnamed) continue;
      name_anonymous_subgraph(entry.anonymous);
      bool added = false;  // always: distinct numbers make distinct names
      entry.name = subgraph_names_.find_or_add(anonymous_name_, added);
      if (added) by_name_.push_back(&entry);
    }
  }

  // The name of a subgraph, valid until the next anonymous name is made.
  const std::string& subgraph_name(const subgraph_entry* entry) {
    if (entry->name != unnamed) return subgraph_names_.name(entry->name);
    name_anonymous_subgraph(entry->anonymous);
    return anonymous_name_;
  }

  // Endpoints are copied into the chain field by field: a record built
  // field by field and then copied whole is read back in wider loads than
  // it was written with, and the copy waits for the stores.
  static void append_endpoint(std::vector<edge_endpoint>& chain, edge_endpoint&& endpoint) {
    chain.emplace_back();
    edge_endpoint& end = chain.back();
    end.is_subgraph = endpoint.is_subgraph;
    end.node = endpoint.node;
    end.subgraph = endpoint.subgraph;
    end.node_endpoint = std::move(endpoint.node_endpoint);
    end.deferred = endpoint.deferred;
  }

  edge_endpoint subgraph_endpoint(subgraph_entry* entry) {
    edge_endpoint endpoint;
    endpoint.is_subgraph = true;
    endpoint.subgraph = entry;
    return endpoint;
  }

  // The edge operators and endpoints of a chain, then its attributes and
  // edges. False when an endpoint opened a subgraph body. The first
  // `resolved` endpoints are looked up already.
  bool parse_edge_chain(std::vector<edge_endpoint> chain, std::size_t resolved) {
    for (;;) {
      const token_type op = peek().kind;
      if (op == dash_greater) {
        if (!directed_) error("Using -> in undirected graph");
      } else if (op == dash_dash) {
        if (directed_) error("Using -- in directed graph");
      } else {
        break;
      }
      take();
      const token_type kind = peek().kind;
      if (kind != kw_subgraph && kind != left_brace && kind != identifier) {
        error("Wanted \"subgraph\", \"{\", or identifier to start node or subgraph");
      }
      if (kind == identifier) {
        // Built in its place in the chain, its name taken from the lookahead.
        chain.emplace_back();
        take_name();
        parse_ports(chain.back());
        continue;
      }
      const token_type first = kind;
      take();
      subgraph_entry* entry;
      if (begin_subgraph(first, entry)) {
        resolved = resolve(chain, resolved);
        enter_body(first, entry, true, std::move(chain), resolved);
        return false;
      }
      append_endpoint(chain, subgraph_endpoint(entry));
    }
    // The defaults in force once the whole chain is read; a statement that
    // adds none of its own uses them as they stand.
    if (peek().kind == left_bracket) {
      statement_attributes_.clear();
      parse_attr_list(statement_attributes_);
      resolve(chain);
      statement_edge_attributes set{statement_attributes_, current_->info.edge_defaults};
      add_chain_edges(chain, set);
    } else {
      resolve(chain);
      add_chain_edges(chain, current_->info.edge_defaults);
    }
    // At most one chain per open body is out of the pool at a time, so the
    // pool holds no more than the deepest nesting needed.
    spare_chains_.push_back(std::move(chain));
    return true;
  }

  // The attributes of the edges of a statement with a list of its own: the
  // list, with the edge defaults put under it when the statement makes its
  // first edge. A statement may make none (its endpoints are empty
  // subgraphs, or a strict graph has its edges already), and the defaults
  // may be many, so building the set for each such statement would let a
  // text that describes no edges cost its number of statements times its
  // number of defaults.
  struct statement_edge_attributes {
    attributes& list;
    const kept_attributes& defaults;
    bool complete = false;
  };
  const attributes& edge_attributes(statement_edge_attributes& set) {
    if (!set.complete) {
      out_.set_under(set.list, set.defaults);
      out_.share(set.list);
      set.complete = true;
    }
    return set.list;
  }
  static const kept_attributes& edge_attributes(const kept_attributes& defaults) {
    return defaults;
  }

  // The edges of a chain, each with the attributes `set`: the statement's
  // own, or the defaults.
  template <class Set>
  void add_chain_edges(const std::vector<edge_endpoint>& chain, Set& set) {
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) do_orig_edge(chain[i], chain[i + 1], set);
  }

  template <class Set>
  void do_orig_edge(const edge_endpoint& left, const edge_endpoint& right, Set& set) {
    if (!left.is_subgraph && !right.is_subgraph) {
      do_edge(left, left.node, right, right.node, set);
      return;
    }
    do_expanded_edges(left, right, set);
  }

  // The edges of an edge operator with a subgraph at either end. Kept out
  // of line, so that the loop over a chain of nodes, far the commoner, stays
  // small where the compiler inlines it.
  template <class Set>
#if defined(__GNUC__)
  __attribute__((noinline))
#endif
  void do_expanded_edges(const edge_endpoint& left, const edge_endpoint& right, Set& set) {
    // A subgraph kept as the other end's expansion is taken over from
    // there, so that a chain or a run of statements that alternates two
    // subgraphs walks neither again.
    if (left.is_subgraph && !holds(*sources_, left.subgraph) && holds(*targets_, left.subgraph)) {
      std::swap(sources_, targets_);
    }
    // Without sources there are no edges, whatever the targets are, and
    // the nodes are put in order only where edges are made of them.
    std::size_t work = 0;
    std::size_t edges = 0;
    get_recursive_members(left, work, *sources_);
    if (!sources_->nodes.empty()) {
      get_recursive_members(right, work, *targets_);
      if (!targets_->nodes.empty()) {
        put_in_name_order(*sources_);
        put_in_name_order(*targets_);
        edges = sources_->nodes.size() * targets_->nodes.size();
      }
    }
    charge_expansion(work, edges);
    if (edges == 0) return;
    for (const node_id source : sources_->nodes) {
      for (const node_id target : targets_->nodes) do_edge(left, source, right, target, set);
    }
  }

  static bool holds(const endpoint_nodes& kept, const subgraph_entry* subgraph) {
    return kept.subgraph == subgraph;
  }

  // The nodes an endpoint stands for: a node itself (with its ports); a
  // subgraph, every node member of it and of the subgraphs among its
  // members, without ports, repeats included and in no order (see
  // put_in_name_order). A subgraph that contains itself is expanded once.
  // Members are only ever added, so an expansion of the subgraph `into`
  // holds already is brought up to date by reading the members added since
  // to the subgraphs its walk reached, and no member is read twice.
  void get_recursive_members(const edge_endpoint& endpoint, std::size_t& work,
                             endpoint_nodes& into) {
    std::vector<node_id>& nodes = into.nodes;
    const auto slot = static_cast<std::size_t>(&into - expansions_);
    std::vector<const subgraph_entry*>& pending = pending_subgraphs_;
    pending.clear();
    std::size_t had = nodes.size();
    if (endpoint.is_subgraph && holds(into, endpoint.subgraph)) {
      if (into.grown.empty()) return;
      for (const subgraph_entry* grown : into.grown) {
        read_members(*grown, grown->read_to[slot], slot, into, work);
      }
      into.grown.clear();
    } else {
      nodes.clear();
      had = 0;
      into.in_order = true;
      into.grown.clear();
      if (!endpoint.is_subgraph) {
        into.subgraph = nullptr;
        nodes.push_back(endpoint.node);
        return;
      }
      into.subgraph = endpoint.subgraph;
      // A subgraph is marked with the number of the walk that reached it,
      // so that no set of visited ones is built; the mark also tells
      // add_member which expansions a new member changes.
      into.walk = ++walks_;
      endpoint.subgraph->reached_in[slot] = into.walk;
      pending.push_back(endpoint.subgraph);
    }
    while (!pending.empty()) {
      const subgraph_entry* subgraph = pending.back();
      pending.pop_back();
      read_members(*subgraph, 0, slot, into, work);
    }
    if (nodes.size() != had) into.in_order = false;
  }

  // The members of `subgraph` added after its member `stop` (all of them
  // for 0), into the expansion in `slot`: nodes to its nodes, subgraphs its
  // walk has not reached to pending_subgraphs_.
  void read_members(const subgraph_entry& subgraph, std::uint32_t stop, std::size_t slot,
                    endpoint_nodes& into, std::size_t& work) {
    ++work;
    for (std::uint32_t link = subgraph.info.last_member; link != stop;
         link = member_links_[link - 1].next) {
      ++work;
      const member_link& m = member_links_[link - 1];
      if (m.subgraph == nullptr) {
        into.nodes.push_back(m.node);
      } else if (m.subgraph->reached_in[slot] != into.walk) {
        m.subgraph->reached_in[slot] = into.walk;
        pending_subgraphs_.push_back(m.subgraph);
      }
    }
    subgraph.read_to[slot] = subgraph.info.last_member;
  }

  // An expansion's nodes each once, in name order; equal names are equal
  // handles. A long expansion first drops its repeats by handle, so that
  // names, which may be long, are compared only among nodes that each make
  // an edge: a subgraph may hold one node many times over.
  void put_in_name_order(endpoint_nodes& into) {
    if (into.in_order) return;
    std::vector<node_id>& nodes = into.nodes;
    if (nodes.size() > 16) {
      std::sort(nodes.begin(), nodes.end(), std::less<node_id>());
      nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    }
    std::sort(nodes.begin(), nodes.end(), [this](node_id a, node_id b) {
      return out_.node_name(a) < out_.node_name(b);
    });
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    into.in_order = true;
  }

  // Expanding a subgraph costs its whole member closure, repeats and empty
  // subgraphs included, even when it makes no edge (its other side is
  // empty). A subgraph used again at an end that keeps its expansion costs
  // only the members added since, and no target is expanded for an empty
  // source, but only two expansions are kept, one for each end, and a node
  // end takes the place of its end's: a text that uses large subgraphs in
  // turn at one end, each standing for few nodes, walks one of them anew at
  // every use, and could make a short text take time quadratic in its
  // length. The work is therefore budgeted: a fixed amount per byte of text
  // and per edge made, which no text that describes its edges reasonably
  // comes near.
  void charge_expansion(std::size_t work, std::size_t edges) {
    const std::size_t most = std::numeric_limits<std::size_t>::max();
    const std::size_t room = (most - expansion_budget_) / expansion_work_per_edge;
    expansion_budget_ = edges >= room ? most : expansion_budget_ + expansion_work_per_edge * edges;
    if (work > expansion_budget_) {
      error("Subgraph endpoints take too much work for the edges they make");
    }
    expansion_budget_ -= work;
  }

  // One edge between `source` of the left endpoint and `target` of the right;
  // a node endpoint passes its ports on, a subgraph's members have none.
  template <class Set>
  void do_edge(const edge_endpoint& left, node_id source, const edge_endpoint& right,
               node_id target, Set& set) {
    if (strict_) {
      if (source == target) return;  // equal handles, equal names
      if (!seen_edges_.insert(std::make_pair(source, target)).second) return;
    }
    const node_and_port* source_ports = nullptr;
    const node_and_port* target_ports = nullptr;
    if constexpr (Builder::keeps_ports) {
      if (!left.is_subgraph) source_ports = &left.node_endpoint;
      if (!right.is_subgraph) target_ports = &right.node_endpoint;
    }
    out_.add_edge(source, source_ports, target, target_ports, edge_attributes(set));
  }

  tokenizer lexer_;
  lexeme lookahead_;
  Builder& out_;
  bool directed_ = false;
  bool strict_ = false;
  // Every subgraph defined or referenced so far, and the top-level graph; a
  // deque never moves its entries. by_name_[i] is the entry of name i.
  std::deque<subgraph_entry> subgraphs_;
  name_index subgraph_names_;
  std::vector<subgraph_entry*> by_name_;
  bool anonymous_named_ = false;  // anonymous subgraphs are named as they come
  subgraph_entry* current_;  // the subgraph whose body is being parsed
  std::uint64_t walks_ = 0;  // walks of subgraph members so far
  std::vector<const subgraph_entry*> pending_subgraphs_;
  chunked_vector<member_link> member_links_;
  std::string anonymous_name_;  // the last anonymous subgraph name made
  long long subgraph_counter_ = 0;
  bool grouping_known_ = false;   // whether numbers_grouped_ has been found
  bool numbers_grouped_ = false;  // whether the locale groups digits
  std::vector<open_body> open_;
  std::vector<std::vector<edge_endpoint>> spare_chains_;  // storage of finished chains
  // The ID that starts a statement or an endpoint, and the name of the
  // attribute being read, with the tokens that hold them when rewritten.
  std::string_view name_;
  bool name_in_place_ = false;
  lexeme name_slot_;
  lexeme attribute_name_slot_;
  attributes statement_attributes_;  // the list of the statement being read
  // The expansions of the two ends of an edge, kept for the next edge.
  endpoint_nodes expansions_[2];
  endpoint_nodes* sources_ = &expansions_[0];
  endpoint_nodes* targets_ = &expansions_[1];
  std::set<std::pair<node_id, node_id>, id_pair_less> seen_edges_;
  std::size_t expansion_budget_;
};

}  // namespace read_graphviz_detail
}  // namespace kelvo

#endif  // KELVO_GRAPH_DOT_PARSER_HPP
