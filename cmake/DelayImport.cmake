# Delay-import libraries for the Windows build.
#
# A program linked against a system DLL's ordinary import library has that DLL mapped by the
# loader before the program's first instruction runs, searched for in the program's own folder
# first. The launcher usually starts from a Downloads folder, where anyone may have put a DLL of
# that name. Linked against a delay-import library instead, the DLL is loaded on the first call
# into it, after the launcher has restricted the search to the system folder.
#
# dlltool makes such a library (--output-delaylib) from a module-definition file; the .def of
# each DLL is derived from the MinGW import library of the same name, so it names exactly the
# functions the toolchain knows. The delay-load helper itself (__delayLoadHelper2) comes with
# MinGW's runtime.

# qvb_delay_import(<target> <dll>...): an interface library that links the delay-import
# libraries of the given DLLs (names without ".dll").
function(qvb_delay_import target)
  set(outputs)
  foreach(dll IN LISTS ARGN)
    find_library(QVB_IMPORT_LIB_${dll} NAMES ${dll} REQUIRED)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/delay-import/lib${dll}_delay.a)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DDLLTOOL=${CMAKE_DLLTOOL}
              -DIMPORT_LIBRARY=${QVB_IMPORT_LIB_${dll}} -DDLL=${dll}.dll -DOUTPUT=${output}
              -P ${PROJECT_SOURCE_DIR}/cmake/make-delay-import.cmake
      DEPENDS ${QVB_IMPORT_LIB_${dll}} ${PROJECT_SOURCE_DIR}/cmake/make-delay-import.cmake
      COMMENT "Delay-import library for ${dll}.dll")
    list(APPEND outputs ${output})
  endforeach()
  add_custom_target(${target}_files DEPENDS ${outputs})
  add_library(${target} INTERFACE)
  target_link_libraries(${target} INTERFACE ${outputs})
  add_dependencies(${target} ${target}_files)
endfunction()
