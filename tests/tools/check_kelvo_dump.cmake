# Runs kelvo-dump over a table of command lines and checks each one's exit
# code and a piece of what it prints.
cmake_minimum_required(VERSION 3.20)

set(failures 0)

# check(NAME rc STREAM TEXT [INPUT file] [OUTPUT file] ARGS arg...): STREAM is
# OUT or ERR, the stream that must contain TEXT.
function(check name expected_rc stream text)
  cmake_parse_arguments(PARSE_ARGV 4 arg "" "INPUT;OUTPUT" "ARGS")
  set(io)
  if(arg_INPUT)
    list(APPEND io INPUT_FILE ${arg_INPUT})
  endif()
  if(arg_OUTPUT)
    list(APPEND io OUTPUT_FILE ${arg_OUTPUT})
  endif()
  execute_process(COMMAND ${DUMP} ${arg_ARGS} ${io}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(stream STREQUAL "OUT")
    set(seen "${out}")
  else()
    set(seen "${err}")
  endif()
  string(FIND "${seen}" "${text}" at)
  if(NOT rc STREQUAL "${expected_rc}" OR at EQUAL -1)
    message(SEND_ERROR "${name}: exit ${rc} (wanted ${expected_rc}), wanted '${text}' in std${stream}\n"
                       "stdout: ${out}\nstderr: ${err}")
    math(EXPR failures "${failures} + 1")
    set(failures ${failures} PARENT_SCOPE)
  endif()
endfunction()

file(MAKE_DIRECTORY ${WORK_DIR})
file(WRITE ${WORK_DIR}/piped.dot "graph { a -- b }")
file(WRITE ${WORK_DIR}/broken.dot "node a")

check("a DOT sample" 0 OUT "nodes, " ARGS ${SAMPLES}/demo.dot)
check("a GraphML sample" 0 OUT "3 vertices, 3 edges" ARGS ${SAMPLES}/demo.graphml)
check("the summary only" 0 OUT "2 nodes, 1 edges" ARGS --summary --dot - INPUT ${WORK_DIR}/piped.dot)
check("standard input" 0 OUT "edge 0 \"a\" -- \"b\"" ARGS --dot - INPUT ${WORK_DIR}/piped.dot)
check("a graph number" 0 OUT "vertices" ARGS --graph 0 ${SAMPLES}/demo.graphml)
check("the usage asked for" 0 OUT "usage:" ARGS --help)
check("no file" 2 ERR "usage:" ARGS --dot)
check("an unknown option" 2 ERR "usage:" ARGS --colour ${SAMPLES}/demo.dot)
check("an unknown format" 2 ERR "say --dot or --graphml" ARGS ${WORK_DIR}/file.txt)
check("a graph number that is a word" 2 ERR "--graph takes a graph number" ARGS --graph x ${SAMPLES}/demo.graphml)
check("a negative graph number" 2 ERR "--graph takes a graph number" ARGS --graph -1 ${SAMPLES}/demo.graphml)
check("a graph number with more" 2 ERR "--graph takes a graph number" ARGS --graph 1x ${SAMPLES}/demo.graphml)
check("a graph number out of range" 2 ERR "--graph takes a graph number"
      ARGS --graph 99999999999999999999 ${SAMPLES}/demo.graphml)
check("a missing file" 1 ERR "cannot open ${WORK_DIR}/missing.dot" ARGS ${WORK_DIR}/missing.dot)
check("a directory" 1 ERR "it is a directory" ARGS --dot ${WORK_DIR})
check("a syntax error" 1 ERR "broken.dot: Wanted \"graph\" or \"digraph\"" ARGS ${WORK_DIR}/broken.dot)
if(EXISTS /dev/full)
  check("a full disk" 1 ERR "cannot write the output" ARGS ${SAMPLES}/demo.dot OUTPUT /dev/full)
  check("the usage on a full disk" 1 ERR "cannot write the output" ARGS --help OUTPUT /dev/full)
endif()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} kelvo-dump command lines went wrong")
endif()
