# A built-in trace kind added without its rows must not build.
#
# Adds a kind 21 to a copy of core/base/trace_kinds.h (above kTraceKindEnd,
# as a developer would) and compiles, against that copy, each source that
# holds a table or a range indexed by kind: each must fail with its own
# message. The sources compile against the real header, and the two tables
# compile once the new kind's row is added, so the failures are about the
# missing rows and nothing else.
#
#   cmake -DCXX=<compiler> -DSOURCE_DIR=<checkout> -DWORK_DIR=<scratch> -P trace_kind_tables.cmake

foreach(v CXX SOURCE_DIR WORK_DIR)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "${v} is not set")
  endif()
endforeach()

set(added ${WORK_DIR}/added)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${added}/core/base ${added}/views)

# Replaces `from` by `to` in `file` (exactly once) and writes it to `out`.
function(patch file from to out)
  file(READ ${file} text)
  string(FIND "${text}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${file} no longer holds '${from}': update this check")
  endif()
  string(REPLACE "${from}" "${to}" text "${text}")
  file(WRITE ${out} "${text}")
endfunction()

patch(${SOURCE_DIR}/core/base/trace_kinds.h "  kTraceKindEnd,"
      "  kTraceAddedForTest = 21,\n  kTraceKindEnd," ${added}/core/base/trace_kinds.h)

# Compiles `source`, with `header_dir` searched before the checkout.
function(syntax source header_dir result output)
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -I${header_dir} -I${SOURCE_DIR} ${source}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result} ${rc} PARENT_SCOPE)
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

set(failed FALSE)

# Each source and the message it must stop on.
set(cases
    "core/base/trace_kinds.cpp|needs one row for each built-in kind"
    "views/trace_texts.cpp|needs one row for each built-in kind"
    "views/trace_view_commands.cpp|needs a command of its own in the trace view's kind menu")
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" c "${c}")
  list(GET c 0 source)
  list(GET c 1 expected)
  syntax(${SOURCE_DIR}/${source} ${SOURCE_DIR} rc out)
  if(NOT rc EQUAL 0)
    message(SEND_ERROR "${source} does not build as it is:\n${out}")
    set(failed TRUE)
    continue()
  endif()
  syntax(${SOURCE_DIR}/${source} ${added} rc out)
  if(rc EQUAL 0)
    message(SEND_ERROR "${source} builds with a kind that has no row in it")
    set(failed TRUE)
  elseif(NOT out MATCHES "${expected}")
    message(SEND_ERROR "${source} fails on the added kind, but not with '${expected}':\n${out}")
    set(failed TRUE)
  else()
    message(STATUS "${source}: refused the added kind (${expected})")
  endif()
endforeach()

# With its rows, the new kind builds.
patch(${SOURCE_DIR}/core/base/trace_kinds.cpp "    \"Puller\",\n" "    \"Puller\",\n    \"AddedForTest\",\n"
      ${added}/core/base/trace_kinds.cpp)
patch(${SOURCE_DIR}/views/trace_texts.cpp "// Puller\n" "// Puller\n    {37, 0},\n" ${added}/views/trace_texts.cpp)
foreach(source core/base/trace_kinds.cpp views/trace_texts.cpp)
  syntax(${added}/${source} ${added} rc out)
  if(NOT rc EQUAL 0)
    message(SEND_ERROR "${source} with the added kind's row does not build:\n${out}")
    set(failed TRUE)
  endif()
endforeach()

if(failed)
  message(FATAL_ERROR "the trace kind tables do not refuse a kind without its rows")
endif()
