// kelvo: the throwing convention.
//
// Every exception the library throws (bar the in-place XML parser's private
// one, and std::bad_alloc, whether from the heap or for a size past a
// container's limit) leaves through kelvo::throw_exception. Instead of the
// object itself it throws a wrapexcept<E>, which
//   - derives from E, so a handler for E, for any base of E or for
//     std::exception catches it, and what() is E's;
//   - derives from kelvo::exception, which records a throw location
//     (function text, source path, line) when the throw site gives one.
//     Those are the fixed texts of the library's error format, which name
//     the reader's documented functions, not the line of this source that
//     threw;
//   - can be cloned and rethrown later with its full dynamic type, through
//     exception_detail::clone_base.
// The class chain is wrapexcept<E> -> clone_impl<error_info_injector<E>>,
// where clone_impl<T> derives from T and virtually from clone_base, and
// error_info_injector<E> derives from E and from kelvo::exception.
#ifndef KELVO_EXCEPTION_EXCEPTION_HPP
#define KELVO_EXCEPTION_EXCEPTION_HPP

#include <memory>  // std::shared_ptr

#include "kelvo/config.hpp"

namespace kelvo {

namespace exception_detail {

/// The set of further error information an exception may carry. The library
/// attaches none; the type exists so that the set has a home.
class error_info_container;

/// What makes a caught exception storable: a heap copy of the same dynamic
/// type, and a way to throw such a copy again.
class KELVO_VISIBLE clone_base {
 public:
  virtual ~clone_base() noexcept = default;
  /// A new heap copy with the same dynamic type; the caller owns it.
  virtual const clone_base* clone() const = 0;
  /// Throws a copy of this exception with its full dynamic type.
  virtual void rethrow() const = 0;

 protected:
  clone_base() noexcept = default;
  clone_base(const clone_base&) noexcept = default;
  clone_base& operator=(const clone_base&) noexcept = default;
};

}  // namespace exception_detail

/// Diagnostic information attached to every exception the library throws:
/// the throw location's function text, source path and line, when the
/// thrower gives one (fixed texts of the error format, see above).
class KELVO_VISIBLE exception {
 public:
  /// The throwing function's signature text, or nullptr when not recorded.
  const char* throw_function() const noexcept { return throw_function_; }
  /// The source path of the throw site, or nullptr when not recorded.
  const char* throw_file() const noexcept { return throw_file_; }
  /// The line of the throw site, or -1 when not recorded.
  int throw_line() const noexcept { return throw_line_; }
  /// True when further error information is attached (never, for this library).
  bool has_error_info() const noexcept { return data_ != nullptr; }

 protected:
  exception() noexcept = default;
  exception(const exception&) noexcept = default;
  exception& operator=(const exception&) noexcept = default;
  virtual ~exception() noexcept = default;

  void set_location(const char* function, const char* file, int line) noexcept {
    throw_function_ = function;
    throw_file_ = file;
    throw_line_ = line;
  }

 private:
  std::shared_ptr<exception_detail::error_info_container> data_;
  const char* throw_function_ = nullptr;
  const char* throw_file_ = nullptr;
  int throw_line_ = -1;
};

namespace exception_detail {

/// E joined with kelvo::exception, so the location can travel with it.
template <class E>
struct KELVO_VISIBLE error_info_injector : public E, public kelvo::exception {
  explicit error_info_injector(const E& x) : E(x) {}
  ~error_info_injector() noexcept override = default;
};

/// T made cloneable.
template <class T>
class KELVO_VISIBLE clone_impl : public T, public virtual clone_base {
 public:
  explicit clone_impl(const T& x) : T(x) {}
  ~clone_impl() noexcept override = default;

  const clone_base* clone() const override { return new clone_impl(*this); }
  void rethrow() const override { throw *this; }
};

}  // namespace exception_detail

/// The object actually thrown for an exception of type E.
template <class E>
class KELVO_VISIBLE wrapexcept
    : public exception_detail::clone_impl<exception_detail::error_info_injector<E>> {
  using base = exception_detail::clone_impl<exception_detail::error_info_injector<E>>;

 public:
  explicit wrapexcept(const E& e)
      : base(exception_detail::error_info_injector<E>(e)) {}
  wrapexcept(const E& e, const char* function, const char* file, int line)
      : wrapexcept(e) {
    this->set_location(function, file, line);
  }
  ~wrapexcept() noexcept override = default;

  const char* what() const noexcept override { return E::what(); }
  const exception_detail::clone_base* clone() const override {
    return new wrapexcept(*this);
  }
  void rethrow() const override { throw *this; }
};

/// Throws wrapexcept<E> built from e, without a location.
template <class E>
[[noreturn]] void throw_exception(const E& e) {
  throw wrapexcept<E>(e);
}

namespace exception_detail {

/// Throws wrapexcept<E> built from e, recording the given location first.
template <class E>
[[noreturn]] void throw_exception_(const E& e, const char* function, const char* file,
                                   int line) {
  throw wrapexcept<E>(e, function, file, line);
}

}  // namespace exception_detail

}  // namespace kelvo

#endif  // KELVO_EXCEPTION_EXCEPTION_HPP
