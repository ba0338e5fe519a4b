# zlib and minizip. Natively both come from Debian's -dev packages. The Windows build links
# Debian's MinGW zlib and compiles minizip itself from the contrib/minizip sources of Debian's
# zlib source package, fetched once into the build tree (scripts/setup enables source packages).
# The fuzz build compiles minizip from the same sources, so that coverage and the sanitizers
# reach inside the archive reader too.
set(QVB_MINIZIP_FROM_SOURCE OFF)
if(MINGW OR QVB_FUZZ)
  set(QVB_MINIZIP_FROM_SOURCE ON)
endif()

if(MINGW)
  set(ZLIB_USE_STATIC_LIBS ON)
endif()
find_package(ZLIB REQUIRED)

if(NOT QVB_MINIZIP_FROM_SOURCE)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
  add_library(qvb_minizip INTERFACE)
  target_link_libraries(qvb_minizip INTERFACE PkgConfig::MINIZIP ZLIB::ZLIB)
else()
  set(QVB_ZLIB_SOURCE_ROOT ${CMAKE_BINARY_DIR}/_deps/zlib-source)
  file(GLOB QVB_MINIZIP_DIR LIST_DIRECTORIES true "${QVB_ZLIB_SOURCE_ROOT}/zlib-*/contrib/minizip")
  if(NOT QVB_MINIZIP_DIR)
    message(STATUS "Fetching Debian's zlib source package for minizip")
    file(MAKE_DIRECTORY ${QVB_ZLIB_SOURCE_ROOT})
    execute_process(
      COMMAND ${CMAKE_CURRENT_LIST_DIR}/fetch-zlib-source.sh
      WORKING_DIRECTORY ${QVB_ZLIB_SOURCE_ROOT}
      RESULT_VARIABLE fetch_result)
    file(GLOB QVB_MINIZIP_DIR LIST_DIRECTORIES true "${QVB_ZLIB_SOURCE_ROOT}/zlib-*/contrib/minizip")
    if(NOT fetch_result EQUAL 0 OR NOT QVB_MINIZIP_DIR)
      message(FATAL_ERROR "Could not fetch zlib's sources (run scripts/setup, which enables "
                          "source packages)")
    endif()
  endif()
  list(GET QVB_MINIZIP_DIR 0 QVB_MINIZIP_DIR)
  message(STATUS "minizip sources: ${QVB_MINIZIP_DIR}")

  add_library(qvb_minizip STATIC
    ${QVB_MINIZIP_DIR}/ioapi.c
    ${QVB_MINIZIP_DIR}/unzip.c
    ${QVB_MINIZIP_DIR}/zip.c)
  # Installed-header layout, as natively: #include <minizip/unzip.h>.
  set(QVB_MINIZIP_INCLUDE ${CMAKE_BINARY_DIR}/_deps/minizip-include)
  file(MAKE_DIRECTORY ${QVB_MINIZIP_INCLUDE}/minizip)
  foreach(header ioapi.h unzip.h zip.h crypt.h)
    configure_file(${QVB_MINIZIP_DIR}/${header} ${QVB_MINIZIP_INCLUDE}/minizip/${header} COPYONLY)
  endforeach()
  target_include_directories(qvb_minizip SYSTEM PUBLIC ${QVB_MINIZIP_INCLUDE} ${QVB_MINIZIP_INCLUDE}/minizip)
  target_compile_options(qvb_minizip PRIVATE -w)
  target_link_libraries(qvb_minizip PUBLIC ZLIB::ZLIB)
endif()
