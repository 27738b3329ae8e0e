# Installs kelvo into a prefix of its own, builds the consumer project against
# it with find_package(kelvo CONFIG) and runs it. For KIND=shared the library
# is first built shared from the same sources, and its dynamic symbol table is
# checked: the only functions it may export are the two readers.
cmake_minimum_required(VERSION 3.20)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(JOIN " " cmd ${ARGN})
    message(FATAL_ERROR "failed (${rc}): ${cmd}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

if(KIND STREQUAL "shared")
  set(lib_build ${WORK_DIR}/library)
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${lib_build} -G ${GENERATOR}
      -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
      -DKELVO_BUILD_TESTS=OFF -DKELVO_BUILD_TOOLS=OFF -DKELVO_BUILD_FUZZ=OFF
      -DKELVO_BUILD_BENCH=OFF -DKELVO_DEV_MODE=ON)
  run(${CMAKE_COMMAND} --build ${lib_build})
  run(${CMAKE_COMMAND} --install ${lib_build} --prefix ${prefix})
else()
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
endif()

if(NOT EXISTS ${prefix}/lib/pkgconfig/kelvo.pc AND NOT EXISTS ${prefix}/lib64/pkgconfig/kelvo.pc)
  file(GLOB_RECURSE pc ${prefix}/*/kelvo.pc)
  if(NOT pc)
    message(FATAL_ERROR "no kelvo.pc installed under ${prefix}")
  endif()
endif()

# The same consumer built by hand with the flags kelvo.pc gives, for the
# static library (a shared one would also need the run-time search path).
# The prefix differs from the one configured, so this shows the file finds
# its own headers and library.
find_program(PKG_CONFIG pkg-config)
if(KIND STREQUAL "static" AND PKG_CONFIG)
  file(GLOB_RECURSE pc ${prefix}/*/kelvo.pc)
  list(GET pc 0 pc)
  get_filename_component(pc_dir ${pc} DIRECTORY)
  run(${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pc_dir}
      ${PKG_CONFIG} --cflags --libs kelvo)
  separate_arguments(pc_flags UNIX_COMMAND "${run_output}")
  run(${CXX} -std=c++17 ${CONSUMER_DIR}/main.cpp ${pc_flags} -o ${WORK_DIR}/pkg_config_consumer)
  run(${WORK_DIR}/pkg_config_consumer)
  message(STATUS "consumer built with kelvo.pc: ${run_output}")
endif()

run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run(${WORK_DIR}/consumer/kelvo_consumer)
message(STATUS "consumer: ${run_output}")

if(KIND STREQUAL "shared")
  file(GLOB_RECURSE shared_libs ${prefix}/*/libkelvo_graph.so)
  list(GET shared_libs 0 so)
  find_program(NM nm REQUIRED)
  run(${NM} -D -C --defined-only ${so})
  string(REPLACE "\n" ";" symbols "${run_output}")
  set(allowed
    "kelvo::detail::graph::read_graphviz_new(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&, kelvo::detail::graph::mutate_graph*)"
    "kelvo::read_graphml(std::istream&, kelvo::mutate_graph&, unsigned long)")
  set(exported "")
  foreach(line ${symbols})
    # "address type name": T/t/W/w/i are functions; V, R, D, B are data.
    if(line MATCHES "^[0-9a-f]+ ([TWi]) (.*)$")
      set(name "${CMAKE_MATCH_2}")
      list(FIND allowed "${name}" at)
      if(at EQUAL -1)
        list(APPEND exported "${name}")
      endif()
    endif()
  endforeach()
  if(exported)
    string(JOIN "\n  " listing ${exported})
    message(FATAL_ERROR "the shared library exports functions beyond the entry points:\n  ${listing}")
  endif()
  message(STATUS "exports checked: ${so}")
endif()
