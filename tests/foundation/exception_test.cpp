// The throwing convention: what a handler sees of a thrown wrapper, and how a
// stored copy is cloned and rethrown with its type and location intact.
#include "kelvo/exception/exception.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "kelvo/graph/exceptions.hpp"
#include "kelvo/property_tree/exceptions.hpp"

namespace {

using kelvo::exception_detail::clone_base;

// Throws e through the convention, with or without a location, and hands
// back the caught wrapper as a cloneable copy.
template <class E>
std::unique_ptr<const clone_base> capture(const E& e, bool with_location) {
  try {
    if (with_location) {
      // This call leaves by throwing, so the plain throw below runs only when no location was
      // asked for. The line number 42 is what the rethrow test looks for later.
      kelvo::exception_detail::throw_exception_(e, "void f(int)", "libs/x/src/f", 42);
    }
    kelvo::throw_exception(e);
  } catch (const clone_base& c) {
    // The caught object can end with this handler, so the result is a separate copy made by
    // clone() and owned by the returned pointer.
    return std::unique_ptr<const clone_base>(c.clone());
  }
  // Reached only if neither call threw, so a caller has to check for null before using the result.
  return nullptr;
}

TEST(throw_exception, wrapper_is_caught_as_the_type_its_bases_and_std_exception) {
  const kelvo::bad_graphviz_syntax e("Invalid character (char is '$')");
  try {
    kelvo::throw_exception(e);
  } catch (const kelvo::bad_graphviz_syntax& x) {
    EXPECT_STREQ(x.what(), "Invalid character (char is '$')");
  }
  try {
    kelvo::throw_exception(e);
  } catch (const kelvo::graph_exception& x) {
    EXPECT_STREQ(x.what(), "Invalid character (char is '$')");
  }
  try {
    kelvo::throw_exception(e);
  } catch (const std::exception& x) {
    EXPECT_STREQ(x.what(), "Invalid character (char is '$')");
  }
  try {
    kelvo::throw_exception(kelvo::property_tree::xml_parser::xml_parser_error("read error", "", 0));
  } catch (const std::runtime_error& x) {
    EXPECT_STREQ(x.what(), "<unspecified file>: read error");
  }
}

TEST(throw_exception, location_is_recorded_only_when_given) {
  try {
    kelvo::throw_exception(kelvo::directed_graph_error());
  } catch (const kelvo::exception& x) {
    // Without a location both pointers stay null and the line is -1, so a handler has to test the
    // pointers before printing them.
    EXPECT_EQ(x.throw_function(), nullptr);
    EXPECT_EQ(x.throw_file(), nullptr);
    EXPECT_EQ(x.throw_line(), -1);
    EXPECT_FALSE(x.has_error_info());
  }
  try {
    kelvo::exception_detail::throw_exception_(kelvo::parse_error("x"), "void g()",
                                              "libs/graph/src/graphml", 88);
  } catch (const kelvo::exception& x) {
    EXPECT_STREQ(x.throw_function(), "void g()");
    EXPECT_STREQ(x.throw_file(), "libs/graph/src/graphml");
    EXPECT_EQ(x.throw_line(), 88);
  }
}

TEST(throw_exception, clone_and_rethrow_keep_dynamic_type_and_location) {
  for (bool with_location : {false, true}) {
    SCOPED_TRACE(with_location ? "with location" : "without location");
    auto stored = capture(kelvo::bad_parallel_edge("a", "b"), with_location);
    // Ends the test on null, because the next statement calls clone() through the pointer.
    ASSERT_NE(stored, nullptr);
    // A clone of the clone is still the full wrapper.
    std::unique_ptr<const clone_base> again(stored->clone());
    try {
      // The handler below names the wrapper of the concrete error type, so a copy cut down to a
      // base class would not match it and the test would fail.
      again->rethrow();
      FAIL() << "rethrow returned";
    } catch (const kelvo::wrapexcept<kelvo::bad_parallel_edge>& x) {
      EXPECT_STREQ(x.what(), "Failed to add parallel edge: (a,b)\n");
      EXPECT_EQ(x.throw_line(), with_location ? 42 : -1);
      if (with_location) {
        EXPECT_STREQ(x.throw_function(), "void f(int)");
        EXPECT_STREQ(x.throw_file(), "libs/x/src/f");
      } else {
        EXPECT_EQ(x.throw_file(), nullptr);
      }
    }
  }
}

}  // namespace
