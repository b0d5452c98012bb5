# The layer check itself, tested: on a copy of the tree it passes, and each
# fault laid into the copy fails it, named by file and line.
#   cmake -DVELMORA_SOURCE_DIR=<tree> -DSCRATCH=<folder> -P CheckTheCheck.cmake
cmake_minimum_required(VERSION 3.25)

set(check "${VELMORA_SOURCE_DIR}/cmake/CheckLayers.cmake")
file(REMOVE_RECURSE "${SCRATCH}")
foreach(folder IN ITEMS src tests bench)
  file(COPY "${VELMORA_SOURCE_DIR}/${folder}" DESTINATION "${SCRATCH}"
       PATTERN "corpus" EXCLUDE)
endforeach()

function(run_check out_rc out_text)
  execute_process(COMMAND "${CMAKE_COMMAND}" -DVELMORA_SOURCE_DIR=${SCRATCH} -P "${check}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE text)
  set(${out_rc} ${rc} PARENT_SCOPE)
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

# fault: file to change, text appended to it (or "old=>new" to replace), what the report must say
function(expect_fault name file change wanted)
  set(path "${SCRATCH}/${file}")
  file(READ "${path}" original)
  if(change MATCHES "^(.*)=>(.*)$")
    string(REPLACE "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" changed "${original}")
    if(changed STREQUAL original)
      message(FATAL_ERROR "${name}: '${CMAKE_MATCH_1}' is not in ${file}")
    endif()
  else()
    set(changed "${original}${change}\n")
  endif()
  file(WRITE "${path}" "${changed}")
  run_check(rc text)
  file(WRITE "${path}" "${original}")
  if(rc EQUAL 0)
    message(FATAL_ERROR "${name}: the check passed\n${text}")
  endif()
  string(FIND "${text}" "${wanted}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${name}: the report does not say \"${wanted}\":\n${text}")
  endif()
  message(STATUS "${name}: caught")
endfunction()

run_check(rc text)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the copy of the tree fails the check:\n${text}")
endif()

file(STRINGS "${SCRATCH}/src/core/files/Text.h" lines)
list(LENGTH lines count)
math(EXPR next "${count} + 1")
expect_fault("model includes the kit" src/core/files/Text.h "#include \"kit/MessageBox.h\""
             "src/core/files/Text.h:${next}: #include \"kit/MessageBox.h\" runs against the layers")
expect_fault("area includes another area's inside" src/seats/Conta_Posti.cpp "#include \"print/PrintSeam.h\""
             "src/seats/Conta_Posti.cpp:")
expect_fault("kit includes an area" src/kit/HintLine.h "#include \"info/Help.h\"" "src/kit/HintLine.h:")
expect_fault("test helper pulls rows into an INI test" tests/support/TestFiles.h "#include \"core/rows/Rows.h\""
             "tests/core/access/tst_inifile.cpp:")
expect_fault("core test reaches above its library" tests/core/rows/tst_rows.cpp
             "#include \"core/sharing/RowMerge.h\"" "tests/core/rows/tst_rows.cpp:")
expect_fault("area test reaches the window set" tests/booking/tst_evento.cpp "#include \"app/WindowSet.h\""
             "tests/booking/tst_evento.cpp:")
expect_fault("seam helper pulls another area into an area test" tests/support/PrintAnswers.h
             "#include \"print/PrintSeam.h\"" "tests/booking/tst_print_title.cpp:")
expect_fault("link line beyond the table" src/core/files/CMakeLists.txt
             "velmora_add_core(files Qt6::Core)=>velmora_add_core(files velmora_core_rows Qt6::Core)"
             "velmora_core_files links [velmora_core_rows]")
expect_fault("two units of one folder include each other" src/kit/FocusRing.cpp "#include \"kit/PictureButton.h\""
             "units include each other in a circle: src/kit/")
file(STRINGS "${SCRATCH}/src/kit/FocusRing.cpp" lines)
list(LENGTH lines count)
math(EXPR next "${count} + 1")
expect_fault("the circle named by its includes" src/kit/FocusRing.cpp "#include \"kit/PictureButton.h\""
             "src/kit/FocusRing.cpp:${next}")
expect_fault("a circle through three units" src/core/rows/RowList.h "#include \"core/rows/Rows.h\""
             "units include each other in a circle")

run_check(rc text)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the restored copy fails the check:\n${text}")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
