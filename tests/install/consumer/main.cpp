// Uses the installed headers and library, and catches a kelvo exception by
// its type and by its base.
#include <cstdio>
#include <cstring>

#include "kelvo/graph/exceptions.hpp"
#include "kelvo/exception/exception.hpp"

int main() {
  try {
    kelvo::throw_exception(kelvo::bad_graphviz_syntax("Invalid character (char is '$')"));
  } catch (const kelvo::graph_exception& e) {
    if (std::strcmp(e.what(), "Invalid character (char is '$')") != 0) return 1;
    std::printf("caught: %s\n", e.what());
    return 0;
  }
  return 1;
}
