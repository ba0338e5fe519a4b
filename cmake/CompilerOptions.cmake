# Warnings and instrumentation shared by every target of the project. Third-party code (minizip,
# GoogleTest) is built without them.
add_library(qvb_options INTERFACE)
target_compile_options(qvb_options INTERFACE -Wall -Wextra)
if(QVB_WERROR)
  target_compile_options(qvb_options INTERFACE -Werror)
endif()

if(QVB_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(QVB_FUZZ)
  # Every library is instrumented for coverage; only the fuzz targets link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(MINGW)
  # The Windows programs ship as single files: no DLL of the compiler or of ours beside them.
  add_link_options(-static -static-libgcc -static-libstdc++)
  # The ANSI API throughout; the system's strings are 8-bit text of the ANSI code page.
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
endif()
