# Script mode (cmake -P): the delay-import library OUTPUT for the DLL named DLL, with every
# function that the import library IMPORT_LIBRARY imports from it. NM and DLLTOOL are the
# toolchain's programs.
execute_process(COMMAND ${NM} -g ${IMPORT_LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${IMPORT_LIBRARY}")
endif()
# Each imported function has its pointer __imp_<name> in the import library (64-bit names carry
# no decoration).
string(REGEX MATCHALL " I __imp_[^\r\n ]+" pointers "${symbols}")
set(definition "LIBRARY ${DLL}\nEXPORTS\n")
set(names)
foreach(pointer IN LISTS pointers)
  string(REGEX REPLACE "^ I __imp_" "" name "${pointer}")
  list(APPEND names ${name})
endforeach()
list(REMOVE_DUPLICATES names)
list(LENGTH names count)
if(count EQUAL 0)
  message(FATAL_ERROR "${IMPORT_LIBRARY} imports nothing from ${DLL}")
endif()
foreach(name IN LISTS names)
  string(APPEND definition "  ${name}\n")
endforeach()
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
get_filename_component(stem ${OUTPUT} NAME_WE)
set(def ${folder}/${stem}.def)
file(WRITE ${def} "${definition}")
execute_process(COMMAND ${DLLTOOL} --input-def ${def} --dllname ${DLL} --output-delaylib ${OUTPUT}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${DLLTOOL} could not make ${OUTPUT}")
endif()
