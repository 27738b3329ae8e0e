// kelvo: build configuration shared by the public headers.
//
// KELVO_API marks the two exported entry points. Everything else the library
// compiles is hidden in a shared build, so the only functions a caller of the
// shared library can bind to are read_graphviz_new and read_graphml; the
// static library also offers the DOT reader's parse result and edge counter
// (graph/detail/read_graphviz_new.hpp, edge_t::new_edge). KELVO_VISIBLE keeps a class's type
// information visible: exception classes carry it so that a caller can catch
// them by type across the shared library's boundary.
#ifndef KELVO_CONFIG_HPP
#define KELVO_CONFIG_HPP

#if defined(_WIN32)
#  if defined(KELVO_SHARED) && defined(KELVO_BUILDING)
#    define KELVO_API __declspec(dllexport)
#  elif defined(KELVO_SHARED)
#    define KELVO_API __declspec(dllimport)
#  else
#    define KELVO_API
#  endif
#  define KELVO_VISIBLE
#else
#  define KELVO_API __attribute__((visibility("default")))
#  define KELVO_VISIBLE __attribute__((visibility("default")))
#endif

#endif  // KELVO_CONFIG_HPP
