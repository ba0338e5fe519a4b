# qvb_add_title(<name> MANIFEST <file> [OUTPUT <file>] [LAUNCHER <file>] [DEPENDS <target or file>...]
#               [EXCLUDE_FROM_ALL])
#
# Builds the title a manifest describes as part of the project's build, with the target <name>.
# MANIFEST is taken relative to the current source folder and OUTPUT (default <name>.exe)
# relative to the current build folder; OUTPUT replaces the manifest's own `output` line, and
# LAUNCHER its `launcher` (without either, qvbpack uses the launcher installed beside it).
# qvbpack writes the title's inputs (the launcher, the manifest and every item it packs) into
# a dependency file, so the title is built again whenever one of them changes, and only then.
# The target's property QVB_TITLE_FILE holds the title's path.
#
# DEPENDS names what must be built before the title: targets of the project (a runtime it
# compiles, a custom target that generates an item) or files. The dependency file covers only
# files that exist when qvbpack runs, so an item that the same build makes needs its target
# named, or the first build fails. A manifest may name such files as $<TARGET_FILE:target>: it
# is then expanded with file(GENERATE) into <name>.qvb of the current build folder (give
# absolute paths in it, as relative ones would be taken relative to that folder), and every
# target it names that way is a dependency without DEPENDS. So is one named that way in LAUNCHER.
function(qvb_add_title name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "EXCLUDE_FROM_ALL" "MANIFEST;OUTPUT;LAUNCHER" "DEPENDS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "qvb_add_title(${name}): unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_MANIFEST)
    message(FATAL_ERROR "qvb_add_title(${name}): MANIFEST <file> is required")
  endif()
  if(NOT arg_OUTPUT)
    set(arg_OUTPUT ${name}.exe)
  endif()
  cmake_path(ABSOLUTE_PATH arg_MANIFEST BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
  cmake_path(ABSOLUTE_PATH arg_OUTPUT BASE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} NORMALIZE)

  # Targets named as $<TARGET_FILE:...> in the manifest or the launcher are built first.
  set(depends ${arg_DEPENDS})
  set(scanned "${arg_LAUNCHER}")
  if(EXISTS ${arg_MANIFEST})
    file(READ ${arg_MANIFEST} manifest_text)
    string(APPEND scanned "\n${manifest_text}")
    if(manifest_text MATCHES "\\$<")
      set(expanded ${CMAKE_CURRENT_BINARY_DIR}/${name}.qvb)
      file(GENERATE OUTPUT ${expanded} INPUT ${arg_MANIFEST})
      list(APPEND depends ${arg_MANIFEST})
      set(arg_MANIFEST ${expanded})
    endif()
  endif()
  string(REGEX MATCHALL "\\$<TARGET_FILE:[^>]+>" target_files "${scanned}")
  foreach(target_file IN LISTS target_files)
    string(REGEX REPLACE "^\\$<TARGET_FILE:(.+)>$" "\\1" target "${target_file}")
    list(APPEND depends ${target})
  endforeach()

  set(launcher_option "")
  if(arg_LAUNCHER AND NOT arg_LAUNCHER MATCHES "^\\$<")
    cmake_path(ABSOLUTE_PATH arg_LAUNCHER BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
  endif()
  if(arg_LAUNCHER)
    set(launcher_option --launcher ${arg_LAUNCHER})
  endif()

  # Ninja and Make each read the dependency file; other generators rebuild on the manifest only.
  set(depfile ${CMAKE_CURRENT_BINARY_DIR}/${name}.title.d)
  set(depfile_options "")
  if(CMAKE_GENERATOR MATCHES "Ninja|Makefiles")
    set(depfile_options DEPFILE ${depfile})
  endif()

  # qvbpack makes the output's folder.
  add_custom_command(OUTPUT ${arg_OUTPUT}
    COMMAND qvb::qvbpack build ${arg_MANIFEST} -q -o ${arg_OUTPUT} ${launcher_option} --depfile ${depfile}
    DEPENDS ${arg_MANIFEST} qvb::qvbpack ${depends}
    ${depfile_options}
    COMMENT "Building the title ${name}"
    VERBATIM)
  set(all ALL)
  if(arg_EXCLUDE_FROM_ALL)
    set(all "")
  endif()
  add_custom_target(${name} ${all} DEPENDS ${arg_OUTPUT})
  set_target_properties(${name} PROPERTIES QVB_TITLE_FILE ${arg_OUTPUT})
endfunction()
