# The layers, checked: every #include "..." of src/, tests/ and bench/ must
# run down the table below, and the link lines of src/ must say what the
# table says. Run from the source tree:
#
#   cmake -P cmake/CheckLayers.cmake                      # check, exit 1 on a fault
#   cmake -DVELMORA_LAYER_GRAPH=layers.dot -P cmake/CheckLayers.cmake   # also write the graph
#
# VELMORA_SOURCE_DIR names another tree to check (the check's own test).

# One line per folder: "folder: what it stands on". A folder stands on
# everything its entries stand on too. An entry naming a header ("print/
# PrintList.h") links that header's folder but lets only that header be
# included: areas reach each other through their entry points alone.
set(VELMORA_LAYERS
  "core/files:"
  "core/rows: core/files"
  "core/seats: core/rows"
  "core/plan: core/rows"
  "core/sharing: core/rows"
  "core/history: core/sharing"
  "core/store: core/history"
  "core/access: core/files"
  "core/content:"
  "core/exchange: core/rows"
  "server: core/store core/access"
  "kit: core/rows core/sharing core/store core/plan"
  "access: kit core/access"
  "print: kit core/content"
  "info: kit core/content"
  "history: kit print/PrintHistory.h"
  "exchange: kit core/exchange"
  "seats: kit core/seats core/plan print/PrintList.h info/Help.h exchange/ExchangeList.h history/Cronologia.h"
  "events: kit core/store info/Help.h"
  "booking: kit core/seats core/plan print/PrintList.h print/PrintPlan.h info/Help.h seats/EditPlan.h exchange/ExchangeList.h history/Cronologia.h"
  "app: access seats events booking print info history"
  "main: app"
)
# Folders a unit loads at run time instead of linking: it may include their
# headers (what the loaded library hands over), and its link line names
# them not.
set(VELMORA_LAYERS_LOADED
  "app: server"
)
# Test and benchmark folders that mirror no one folder of src/, and what
# their files may include.
set(VELMORA_LAYERS_EXTRA
  "tests/fuzz: core/history core/access core/seats core/exchange"
  "tests/sharing: app"
  # The server's tests read failures as the kit words them, and drive the
  # screens against a server.
  "tests/server: app"
  # A list's session on both stores: a folder's and a server's.
  "tests/session: server"
  "bench/core: core/seats core/store core/exchange"
)

cmake_minimum_required(VERSION 3.25)

if(NOT VELMORA_SOURCE_DIR)
  get_filename_component(VELMORA_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()
set(root "${VELMORA_SOURCE_DIR}")
set(faults "")

# --- the table -------------------------------------------------------------

set(units "")
set(extra_units "")
foreach(line IN LISTS VELMORA_LAYERS_EXTRA)
  string(REGEX MATCH "^[^:]+" unit "${line}")
  list(APPEND extra_units "${unit}")
endforeach()
foreach(line IN LISTS VELMORA_LAYERS VELMORA_LAYERS_EXTRA)
  string(REGEX MATCH "^([^:]+):(.*)$" _ "${line}")
  set(unit "${CMAKE_MATCH_1}")
  string(STRIP "${CMAKE_MATCH_2}" rest)
  separate_arguments(entries UNIX_COMMAND "${rest}")
  list(APPEND units "${unit}")
  set(direct_${unit} "")
  set(headers_${unit} "")
  foreach(entry IN LISTS entries)
    if(entry MATCHES "\\.h$")
      list(APPEND headers_${unit} "${entry}")
      get_filename_component(folder "${entry}" DIRECTORY)
      list(APPEND linked_${unit} "${folder}")
    else()
      list(APPEND direct_${unit} "${entry}")
      list(APPEND linked_${unit} "${entry}")
    endif()
  endforeach()
endforeach()

foreach(line IN LISTS VELMORA_LAYERS_LOADED)
  string(REGEX MATCH "^([^:]+):(.*)$" _ "${line}")
  set(unit "${CMAKE_MATCH_1}")
  string(STRIP "${CMAKE_MATCH_2}" rest)
  separate_arguments(entries UNIX_COMMAND "${rest}")
  list(APPEND direct_${unit} ${entries})
  list(APPEND loaded_${unit} ${entries})
endforeach()

# What a folder stands on: its entries and all they stand on (headers only
# open their one file).
foreach(unit IN LISTS units)
  set(closure "")
  set(todo ${direct_${unit}})
  while(todo)
    list(POP_FRONT todo next)
    if(NOT next IN_LIST closure)
      list(APPEND closure "${next}")
      list(APPEND todo ${direct_${next}})
    endif()
  endwhile()
  set(below_${unit} ${closure})
  set(open_${unit} ${headers_${unit}})
  foreach(lower IN LISTS closure)
    list(APPEND open_${unit} ${headers_${lower}})
  endforeach()
endforeach()

# --- the link lines --------------------------------------------------------

function(target_of unit out)
  if(unit STREQUAL "main")
    set(${out} velmora PARENT_SCOPE)
  else()
    string(REPLACE "/" "_" name "velmora_${unit}")
    set(${out} ${name} PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE cmake_files "${root}/src/CMakeLists.txt" "${root}/src/*/CMakeLists.txt")
set(linked_targets "")
foreach(file IN LISTS cmake_files)
  file(READ "${file}" text)
  string(REGEX MATCHALL "velmora_add_(core|area)\\([^)]*\\)|target_link_libraries\\([^)]*\\)" calls "${text}")
  foreach(call IN LISTS calls)
    string(REGEX REPLACE "[()\n]" " " call "${call}")
    separate_arguments(words UNIX_COMMAND "${call}")
    list(POP_FRONT words command)
    list(POP_FRONT words name)
    if(command STREQUAL "velmora_add_core")
      set(name "velmora_core_${name}")
    elseif(command STREQUAL "velmora_add_area")
      set(name "velmora_${name}")
    endif()
    list(FILTER words INCLUDE REGEX "^velmora_")
    list(APPEND links_${name} ${words})
    list(APPEND linked_targets ${name})
  endforeach()
endforeach()
foreach(unit IN LISTS VELMORA_LAYERS)
  string(REGEX MATCH "^[^:]+" unit "${unit}")
  target_of(${unit} target)
  set(wanted "")
  foreach(entry IN LISTS linked_${unit})
    target_of(${entry} name)
    list(APPEND wanted ${name})
  endforeach()
  set(have ${links_${target}})
  list(REMOVE_DUPLICATES have)
  list(SORT have)
  list(REMOVE_DUPLICATES wanted)
  list(SORT wanted)
  if(NOT target IN_LIST linked_targets)
    list(APPEND faults "src: no link line found for ${target} (folder ${unit})")
  elseif(NOT "${have}" STREQUAL "${wanted}")
    string(REPLACE ";" " " have_text "${have}")
    string(REPLACE ";" " " wanted_text "${wanted}")
    list(APPEND faults "src: ${target} links [${have_text}], the layers say [${wanted_text}]")
  endif()
endforeach()

# --- the includes ----------------------------------------------------------

# The folder a file belongs to, as the table names it; empty for the
# shared helpers, which are judged by whoever includes them.
function(unit_of path out)
  set(unit "")
  set(extra ${extra_units})
  if(ARGV2 STREQUAL "mirror")
    set(extra "")
  endif()
  if(path STREQUAL "src/main.cpp")
    set(unit "main")
  elseif(path MATCHES "^(src|tests|bench)/core/([^/]+)/")
    set(unit "core/${CMAKE_MATCH_2}")
  elseif(path MATCHES "^(tests/support|bench/common)/")
    set(unit "")
  elseif(path MATCHES "^((tests|bench)/[^/]+)/" AND CMAKE_MATCH_1 IN_LIST extra)
    set(unit "${CMAKE_MATCH_1}")
  elseif(path MATCHES "^(src|tests|bench)/([^/]+)/")
    set(unit "${CMAKE_MATCH_2}")
  endif()
  set(${out} "${unit}" PARENT_SCOPE)
endfunction()

# The includes of a file as "line|name" items.
function(includes_of path out)
  file(READ "${root}/${path}" text)
  set(items "")
  set(line 0)
  set(rest "\n${text}")
  while(TRUE)
    string(REGEX MATCH "\n[ \t]*#[ \t]*include[ \t]*\"([^\"\n]+)\"" found "${rest}")
    if(NOT found)
      break()
    endif()
    set(name "${CMAKE_MATCH_1}")
    string(FIND "${rest}" "${found}" at)
    string(SUBSTRING "${rest}" 0 ${at} before)
    string(REPLACE "\n" "" stripped "${before}")
    string(LENGTH "${before}" a)
    string(LENGTH "${stripped}" b)
    math(EXPR line "${line} + ${a} - ${b} + 1")
    list(APPEND items "${line}|${name}")
    math(EXPR after "${at} + 1")
    string(SUBSTRING "${rest}" ${after} -1 rest)
    string(FIND "${rest}" "\n" eol)
    if(eol LESS 0)
      break()
    endif()
    string(SUBSTRING "${rest}" ${eol} -1 rest)
  endwhile()
  set(${out} "${items}" PARENT_SCOPE)
endfunction()

# Where an include leads: beside the file, then src/, tests/, bench/; empty
# for what is none of ours (Qt, generated headers, moc output).
function(resolve path name out)
  get_filename_component(dir "${path}" DIRECTORY)
  set(found "")
  foreach(base IN ITEMS "${dir}" src tests bench)
    if(EXISTS "${root}/${base}/${name}" AND NOT IS_DIRECTORY "${root}/${base}/${name}")
      file(RELATIVE_PATH found "${root}" "${root}/${base}/${name}")
      break()
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Checks the includes of path against the rules of unit; a shared helper is
# followed into, since what it includes lands in the includer too.
function(check path unit via)
  includes_of("${path}" items)
  get_filename_component(dir "${path}" DIRECTORY)
  foreach(item IN LISTS items)
    string(REGEX MATCH "^([0-9]+)\\|(.*)$" _ "${item}")
    set(line "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    resolve("${path}" "${name}" target)
    if(NOT target)
      continue()
    endif()
    get_filename_component(target_dir "${target}" DIRECTORY)
    unit_of("${target}" target_unit mirror)
    if(target MATCHES "^(tests/support|bench/common)/")
      string(FIND "${via}" "${target}:" seen)
      if(seen LESS 0)
        check("${target}" "${unit}" "${via}${path}:${line} -> ")
      endif()
      continue()
    endif()
    if(target_dir STREQUAL dir OR target_unit STREQUAL unit OR target_unit IN_LIST below_${unit})
      continue()
    endif()
    string(REGEX REPLACE "^src/" "" short "${target}")
    if(target MATCHES "^src/" AND short IN_LIST open_${unit})
      continue()
    endif()
    list(APPEND faults "${via}${path}:${line}: #include \"${name}\" runs against the layers: ${unit} may not include ${target_unit} (${target})")
  endforeach()
  set(faults ${faults} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE "${root}"
  "${root}/src/*.h" "${root}/src/*.cpp" "${root}/tests/*.h" "${root}/tests/*.cpp"
  "${root}/bench/*.h" "${root}/bench/*.cpp")
list(SORT sources)
foreach(path IN LISTS sources)
  unit_of("${path}" unit)
  if(NOT unit)
    continue() # shared helpers: judged through their includers
  endif()
  if(NOT unit IN_LIST units)
    list(APPEND faults "${path}: folder ${unit} is not in the layer table")
    continue()
  endif()
  check("${path}" "${unit}" "")
endforeach()

# The shared helpers' own sources build libraries of their own: each must
# stand on the table somewhere, so they are judged as the top of the program.
foreach(path IN LISTS sources)
  if(path MATCHES "^(tests/support|bench/common)/.*\\.cpp$")
    check("${path}" "main" "")
  endif()
endforeach()

# --- the units -------------------------------------------------------------

# A source and its header are one unit (src/kit/FocusRing.h and .cpp); units
# that include each other, or any circle of them, are one design split in
# files. Every circle is a fault, named by the includes that make it.
set(stems "")
foreach(path IN LISTS sources)
  if(NOT path MATCHES "^src/")
    continue()
  endif()
  string(REGEX REPLACE "\\.(h|cpp)$" "" stem "${path}")
  list(APPEND stems "${stem}")
  includes_of("${path}" items)
  foreach(item IN LISTS items)
    string(REGEX MATCH "^([0-9]+)\\|(.*)$" _ "${item}")
    set(line "${CMAKE_MATCH_1}")
    resolve("${path}" "${CMAKE_MATCH_2}" target)
    if(NOT target MATCHES "^src/")
      continue()
    endif()
    string(REGEX REPLACE "\\.(h|cpp)$" "" to "${target}")
    if(NOT to STREQUAL stem AND NOT to IN_LIST next_${stem})
      list(APPEND next_${stem} "${to}")
      set("by_${stem}__to__${to}" "${path}:${line}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES stems)
set(circles_told "")
foreach(start IN LISTS stems)
  # From each unit, the shortest way back to it, if there is one.
  set(queue ${next_${start}})
  set(reached ${next_${start}})
  foreach(node IN LISTS queue)
    set("from_${node}" "${start}")
  endforeach()
  set(found FALSE)
  while(queue AND NOT found)
    list(POP_FRONT queue node)
    foreach(to IN LISTS next_${node})
      if(to STREQUAL start)
        set("from_${start}" "${node}")
        set(found TRUE)
        break()
      endif()
      if(NOT to IN_LIST reached)
        list(APPEND reached "${to}")
        list(APPEND queue "${to}")
        set("from_${to}" "${node}")
      endif()
    endforeach()
  endwhile()
  if(found)
    set(way "")
    set(members "")
    set(node "${start}")
    while(TRUE)
      set(previous "${from_${node}}")
      list(PREPEND way "${by_${previous}__to__${node}}")
      list(APPEND members "${node}")
      set(node "${previous}")
      if(node STREQUAL start)
        break()
      endif()
    endwhile()
    list(SORT members)
    string(REPLACE ";" "," key "${members}")
    if(NOT key IN_LIST circles_told)
      list(APPEND circles_told "${key}")
      string(REPLACE ";" " -> " way_text "${way}")
      list(APPEND faults "units include each other in a circle: ${way_text}")
    endif()
  endif()
  foreach(node IN LISTS reached)
    unset("from_${node}")
  endforeach()
  unset("from_${start}")
endforeach()

# --- the graph -------------------------------------------------------------

if(VELMORA_LAYER_GRAPH)
  set(dot "digraph layers {\n  rankdir=BT;\n  node [shape=box];\n")
  foreach(line IN LISTS VELMORA_LAYERS)
    string(REGEX MATCH "^[^:]+" unit "${line}")
    foreach(entry IN LISTS direct_${unit})
      if(entry IN_LIST loaded_${unit})
        string(APPEND dot "  \"${unit}\" -> \"${entry}\" [style=dotted, label=\"loaded\"];\n")
      else()
        string(APPEND dot "  \"${unit}\" -> \"${entry}\";\n")
      endif()
    endforeach()
    foreach(entry IN LISTS headers_${unit})
      get_filename_component(folder "${entry}" DIRECTORY)
      get_filename_component(header "${entry}" NAME)
      string(APPEND dot "  \"${unit}\" -> \"${folder}\" [style=dashed, label=\"${header}\"];\n")
    endforeach()
  endforeach()
  string(APPEND dot "}\n")
  file(WRITE "${VELMORA_LAYER_GRAPH}" "${dot}")
  message(STATUS "Layer graph written to ${VELMORA_LAYER_GRAPH}")
endif()

if(faults)
  list(LENGTH faults count)
  foreach(fault IN LISTS faults)
    message(NOTICE "${fault}")
  endforeach()
  message(FATAL_ERROR "${count} fault(s) against the layers")
endif()
list(LENGTH sources checked)
message(STATUS "Layers kept: ${checked} files checked")
