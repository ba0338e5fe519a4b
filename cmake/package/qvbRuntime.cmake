# qvb::runtime, the runtime kit for a title's runtime program built with MinGW-w64: the C
# header qvb_runtime.h and the static library libqvb_runtime.a, found two folders up from this
# file (<root>/lib/cmake/qvb -> <root>/include and <root>/lib).
#
# The archive holds the kit and all it needs of ours, zlib included. It is C++ inside: a C
# program links the C++ runtime with it, statically, as the kit's own programs do, so that the
# runtime needs no DLL of the compiler beside it. It was built with the posix thread model
# (x86_64-w64-mingw32-gcc-posix); link it with that compiler.
if(TARGET qvb::runtime)
  return()
endif()

get_filename_component(_qvb_kit_root "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(NOT EXISTS "${_qvb_kit_root}/lib/libqvb_runtime.a" OR NOT EXISTS "${_qvb_kit_root}/include/qvb_runtime.h")
  set(qvb_runtime_FOUND FALSE)
  unset(_qvb_kit_root)
  return()
endif()

add_library(qvb::runtime STATIC IMPORTED)
set_target_properties(qvb::runtime PROPERTIES
  IMPORTED_LOCATION "${_qvb_kit_root}/lib/libqvb_runtime.a"
  INTERFACE_INCLUDE_DIRECTORIES "${_qvb_kit_root}/include"
  # The C++ runtime and the threads it uses, statically; then the system's libraries the kit
  # calls (the post, the files, the shell, the common controls).
  INTERFACE_LINK_LIBRARIES "-Wl,-Bstatic;stdc++;winpthread;-Wl,-Bdynamic;comctl32;shell32;user32;advapi32;kernel32"
  INTERFACE_LINK_OPTIONS "-static-libgcc")
set(qvb_runtime_FOUND TRUE)
unset(_qvb_kit_root)
