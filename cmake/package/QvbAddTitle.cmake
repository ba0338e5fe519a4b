# qvb_add_title(<name> MANIFEST <file> [OUTPUT <file>] [LAUNCHER <file>] [EXCLUDE_FROM_ALL])
#
# Builds the title a manifest describes as part of the project's build, with the target <name>.
# MANIFEST is taken relative to the current source folder and OUTPUT (default <name>.exe)
# relative to the current build folder; OUTPUT replaces the manifest's own `output` line, and
# LAUNCHER its `launcher` (without either, qvbpack uses the launcher installed beside it).
# qvbpack writes the title's inputs (the launcher, the manifest and every item it packs) into
# a dependency file, so the title is built again whenever one of them changes, and only then.
# The target's property QVB_TITLE_FILE holds the title's path.
function(qvb_add_title name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "EXCLUDE_FROM_ALL" "MANIFEST;OUTPUT;LAUNCHER" "")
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

  set(launcher_option "")
  if(arg_LAUNCHER)
    cmake_path(ABSOLUTE_PATH arg_LAUNCHER BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    set(launcher_option --launcher ${arg_LAUNCHER})
  endif()

  # Ninja and Make each read the dependency file; other generators rebuild on the manifest only.
  set(depfile ${CMAKE_CURRENT_BINARY_DIR}/${name}.title.d)
  set(depfile_options "")
  if(CMAKE_GENERATOR MATCHES "Ninja|Makefiles")
    set(depfile_options DEPFILE ${depfile})
  endif()

  get_filename_component(output_folder ${arg_OUTPUT} DIRECTORY)
  add_custom_command(OUTPUT ${arg_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${output_folder}
    COMMAND qvb::qvbpack build ${arg_MANIFEST} -q -o ${arg_OUTPUT} ${launcher_option} --depfile ${depfile}
    DEPENDS ${arg_MANIFEST} qvb::qvbpack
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
