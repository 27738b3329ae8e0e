// kelvo: the exceptions of the two graph readers.
//
// Each class keeps its message itself; what() never throws and never shows the
// throw location (that travels in kelvo::exception, see exception.hpp).
#ifndef KELVO_GRAPH_EXCEPTIONS_HPP
#define KELVO_GRAPH_EXCEPTIONS_HPP

#include <atomic>
#include <exception>
#include <string>
#include <thread>  // std::this_thread::yield
#include <utility>  // std::move

#include "kelvo/config.hpp"

namespace kelvo {

/// Root of the graph readers' exceptions; never thrown itself.
struct KELVO_VISIBLE graph_exception : public std::exception {
  ~graph_exception() noexcept override = default;
  const char* what() const noexcept override = 0;
};

/// A lexical or syntax error in a DOT text, e.g.
/// `Wanted a left brace to start the graph (token is "<identifier> 'x'")`.
struct KELVO_VISIBLE bad_graphviz_syntax : public graph_exception {
  std::string errmsg;

  explicit bad_graphviz_syntax(std::string message) : errmsg(std::move(message)) {}
  ~bad_graphviz_syntax() noexcept override = default;
  const char* what() const noexcept override { return errmsg.c_str(); }
};

/// A directed graph read into a caller that builds undirected graphs.
struct KELVO_VISIBLE directed_graph_error : public graph_exception {
  ~directed_graph_error() noexcept override = default;
  const char* what() const noexcept override {
    return "read_graphviz: Tried to read a directed graph into an undirected graph.";
  }
};

/// An undirected graph read into a caller that builds directed graphs.
struct KELVO_VISIBLE undirected_graph_error : public graph_exception {
  ~undirected_graph_error() noexcept override = default;
  const char* what() const noexcept override {
    return "read_graphviz: Tried to read an undirected graph into a directed graph.";
  }
};

/// A GraphML document the reader cannot use, e.g.
/// `parse error: Attribute for is not valid: nodes`.
struct KELVO_VISIBLE parse_error : public graph_exception {
  std::string message;
  std::string error_text;

  explicit parse_error(const std::string& error)
      : message("parse error: " + error), error_text(error) {}
  ~parse_error() noexcept override = default;
  const char* what() const noexcept override { return message.c_str(); }
};

/// The caller's GraphML builder refused an edge, e.g.
/// `Failed to add parallel edge: (n0,n1)` followed by a line feed.
struct KELVO_VISIBLE bad_parallel_edge : public graph_exception {
  std::string from;
  std::string to;
  mutable std::string message;

  bad_parallel_edge(const std::string& source, const std::string& target)
      : from(source), to(target) {}
  bad_parallel_edge(const bad_parallel_edge& other)
      : graph_exception(other), from(other.from), to(other.to), message(other.message_copy()) {}
  bad_parallel_edge& operator=(const bad_parallel_edge& other) {
    if (this != &other) {
      std::string copied = other.message_copy();
      graph_exception::operator=(other);
      from = other.from;
      to = other.to;
      const held_message held(*this);
      message = std::move(copied);
    }
    return *this;
  }
  ~bad_parallel_edge() noexcept override = default;

  /// Built at the first call and kept. One exception object may be rethrown
  /// on several threads (std::shared_future, std::rethrow_exception), so the
  /// building is done by one call at a time. Should memory run out while
  /// building it, a fixed text without the ids is returned instead of
  /// throwing.
  const char* what() const noexcept override {
    const held_message held(*this);
    if (message.empty()) {
      try {
        message = "Failed to add parallel edge: (" + from + "," + to + ")\n";
      } catch (...) {
        return "Failed to add parallel edge";
      }
    }
    return message.c_str();
  }

 private:
  // `message` for one what() or copy at a time. It is held only while the
  // message is built or copied, so waiting for it is a spin.
  class held_message {
   public:
    explicit held_message(const bad_parallel_edge& e) noexcept : flag_(e.building_) {
      while (flag_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    }
    ~held_message() { flag_.clear(std::memory_order_release); }
    held_message(const held_message&) = delete;
    held_message& operator=(const held_message&) = delete;

   private:
    std::atomic_flag& flag_;
  };
  std::string message_copy() const {
    const held_message held(*this);
    return message;
  }

  mutable std::atomic_flag building_ = ATOMIC_FLAG_INIT;
};

}  // namespace kelvo

#endif  // KELVO_GRAPH_EXCEPTIONS_HPP
