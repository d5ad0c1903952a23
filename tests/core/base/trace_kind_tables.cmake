# A built-in trace kind added without its rows must not build.
#
# Adds a kind to a copy of core/base/trace_kinds.h (above kTraceKindEnd,
# after the last kind, as a developer would) and compiles, against that
# copy, each source that holds a table indexed by kind: each must fail. The
# sources compile against the real header, and every table compiles once
# the new kind's row is added, so the failures are about the missing rows
# and nothing else. A row in the kind menu that takes a command another
# command uses does not build either.
#
#   cmake -DCXX=<compiler> -DSOURCE_DIR=<checkout> -DGENERATED_DIR=<the build's generated headers>
#         -DWORK_DIR=<scratch> -P trace_kind_tables.cmake

foreach(v CXX SOURCE_DIR GENERATED_DIR WORK_DIR)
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

# The kind takes the number after the last kind's, whatever that is.
patch(${SOURCE_DIR}/core/base/trace_kinds.h "  kTraceKindEnd,"
      "  kTraceAddedForTest,\n  kTraceKindEnd," ${added}/core/base/trace_kinds.h)

# Compiles `source`, with `header_dir` searched before the checkout.
function(syntax source header_dir result output)
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -I${header_dir} -I${SOURCE_DIR} -I${GENERATED_DIR} ${source}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result} ${rc} PARENT_SCOPE)
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

set(failed FALSE)

# Each source and the message it must stop on.
set(cases
    "core/base/trace_kinds.cpp|needs one row for each built-in kind"
    "views/trace_texts.cpp|needs one row for each built-in kind"
    "views/trace_view_commands.cpp|needs one row for each built-in kind")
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

# With its rows (its name and class, its texts, its command and what it
# needs), the new kind builds.
set(puller_row "    {\"Puller\", TraceKindClass::kInstrument},\n")
patch(${SOURCE_DIR}/core/base/trace_kinds.cpp "${puller_row}"
      "${puller_row}    {\"AddedForTest\", TraceKindClass::kInstrument},\n" ${added}/core/base/trace_kinds.cpp)
patch(${SOURCE_DIR}/views/trace_texts.cpp "// Puller\n" "// Puller\n    {UI::kCommandString, 0},\n"
      ${added}/views/trace_texts.cpp)
set(menu_puller_row "    {0, KindNeeds::kNotOffered},  // Puller\n")
# The added kind's command is an id far above every command of the view.
patch(${SOURCE_DIR}/views/trace_view_commands.cpp "${menu_puller_row}"
      "${menu_puller_row}    {64999, KindNeeds::kNothing},\n" ${added}/views/trace_view_commands.cpp)
foreach(source core/base/trace_kinds.cpp views/trace_texts.cpp views/trace_view_commands.cpp)
  syntax(${added}/${source} ${added} rc out)
  if(NOT rc EQUAL 0)
    message(SEND_ERROR "${source} with the added kind's row does not build:\n${out}")
    set(failed TRUE)
  endif()
endforeach()

# A menu row whose command is a camera's does not build.
patch(${SOURCE_DIR}/views/trace_view_commands.cpp "${menu_puller_row}"
      "${menu_puller_row}    {kCmdFirstCamera, KindNeeds::kNothing},\n" ${added}/taken/views/trace_view_commands.cpp)
syntax(${added}/taken/views/trace_view_commands.cpp ${added} rc out)
if(rc EQUAL 0)
  message(SEND_ERROR "views/trace_view_commands.cpp builds with a kind whose command is a camera's")
  set(failed TRUE)
elseif(NOT out MATCHES "needs a command no other command uses")
  message(SEND_ERROR "views/trace_view_commands.cpp refuses a taken command, but not as such:\n${out}")
  set(failed TRUE)
endif()

if(failed)
  message(FATAL_ERROR "the trace kind tables do not refuse a kind without its rows")
endif()
