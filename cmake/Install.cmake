# What `cmake --install` puts where, and the Debian package CPack makes of it:
#
#   bin/qvbpack                      the build step
#   share/qvb/qvb_installer.exe      the Windows launcher every title starts from
#   share/qvb/qvb-demo-runtime.exe   the sample runtime
#   share/man/man1/qvbpack.1.gz      the manual page
#   share/doc/qvb/                   the README and docs/
#   lib/cmake/qvb/                   find_package(qvb) with qvb_add_title()
#   x86_64-w64-mingw32/include/qvb_runtime.h, x86_64-w64-mingw32/lib/libqvb_runtime.a and
#   x86_64-w64-mingw32/lib/cmake/qvb/   the runtime kit, below the MinGW sysroot, where a MinGW
#                                    toolchain file's find_package(qvb COMPONENTS runtime) looks
#
# qvbpack looks for its launcher at ../share/qvb/ from its own folder, so the layout must stay
# as it is here whatever the prefix. A native build takes the two Windows programs from the
# MinGW build named by QVB_WINDOWS_BUILD_DIR (build that one first); a MinGW build installs its
# own beside its qvbpack.exe.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QVB_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/qvb)
set(QVB_INSTALL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/qvb)
# A fixed folder rather than the multiarch one GNUInstallDirs picks for /usr: the package holds
# one program path, and find_package() searches lib/cmake/ on every system.
set(QVB_INSTALL_CMAKEDIR lib/cmake/qvb)

install(TARGETS qvbpack EXPORT qvbTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(WIN32)
  install(TARGETS qvb_installer qvb-demo-runtime RUNTIME DESTINATION ${QVB_INSTALL_DATADIR})
elseif(QVB_WINDOWS_BUILD_DIR)
  set(windows_programs
    ${QVB_WINDOWS_BUILD_DIR}/src/app/qvb_installer.exe
    ${QVB_WINDOWS_BUILD_DIR}/tools/demo-runtime/qvb-demo-runtime.exe)
  # Checked when installing, not when configuring: the two builds are usually made one after
  # the other, in either order.
  install(CODE "
    foreach(program ${windows_programs})
      if(NOT EXISTS \"\${program}\")
        message(FATAL_ERROR \"\${program} is missing: build the mingw preset first \"
                            \"(cmake --preset mingw && cmake --build --preset mingw), or configure this build \"
                            \"with -DQVB_WINDOWS_BUILD_DIR= naming another MinGW build tree, or empty for none\")
      endif()
    endforeach()")
  install(PROGRAMS ${windows_programs} DESTINATION ${QVB_INSTALL_DATADIR})
endif()

# The runtime kit (docs/runtime.md). Natively it goes below the MinGW sysroot of the prefix
# (/usr/x86_64-w64-mingw32), with a CMake package of its own that a MinGW toolchain file finds;
# a MinGW build installs it into its own include/ and lib/, and its qvbConfig.cmake offers it.
set(QVB_KIT_CMAKE_FILES ${PROJECT_SOURCE_DIR}/cmake/package/qvbRuntime.cmake)
install(DIRECTORY examples/runtime-c DESTINATION ${QVB_INSTALL_DOCDIR}/examples)
if(WIN32)
  install(FILES src/runtime_kit/qvb_runtime.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${QVB_RUNTIME_KIT_DIR}/libqvb_runtime.a DESTINATION lib)
  install(FILES ${QVB_KIT_CMAKE_FILES} DESTINATION ${QVB_INSTALL_CMAKEDIR})
elseif(QVB_WINDOWS_BUILD_DIR)
  set(QVB_KIT_SYSROOT x86_64-w64-mingw32)
  set(kit_archive ${QVB_WINDOWS_BUILD_DIR}/runtime-kit/libqvb_runtime.a)
  install(CODE "
    if(NOT EXISTS \"${kit_archive}\")
      message(FATAL_ERROR \"${kit_archive} is missing: build the mingw preset first\")
    endif()")
  install(FILES src/runtime_kit/qvb_runtime.h DESTINATION ${QVB_KIT_SYSROOT}/include)
  install(FILES ${kit_archive} DESTINATION ${QVB_KIT_SYSROOT}/lib)
  configure_file(cmake/package/qvbRuntimeConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/kit/qvbConfig.cmake @ONLY)
  write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/kit/qvbConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kit/qvbConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/kit/qvbConfigVersion.cmake
    ${QVB_KIT_CMAKE_FILES} DESTINATION ${QVB_KIT_SYSROOT}/lib/cmake/qvb)
  # What lintian cannot know of a Windows library in the sysroot.
  install(FILES cmake/package/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME qvb)
endif()

# The manual page, compressed as Debian ships them; -n keeps the name and time out of the
# gzip header so that two builds give the same package.
if(NOT WIN32)
  find_program(QVB_GZIP gzip REQUIRED)
  set(man_page ${CMAKE_CURRENT_BINARY_DIR}/qvbpack.1.gz)
  add_custom_command(OUTPUT ${man_page}
    COMMAND ${QVB_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/docs/qvbpack.1 > ${man_page}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/qvbpack.1
    COMMENT "Compressing the manual page qvbpack(1)")
  add_custom_target(qvb_man_page ALL DEPENDS ${man_page})
  install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

install(FILES README.md DESTINATION ${QVB_INSTALL_DOCDIR})
install(DIRECTORY docs/ DESTINATION ${QVB_INSTALL_DOCDIR}/docs PATTERN qvbpack.1 EXCLUDE)

# The CMake package: qvb::qvbpack as an imported program and qvb_add_title().
install(EXPORT qvbTargets NAMESPACE qvb:: DESTINATION ${QVB_INSTALL_CMAKEDIR})
configure_package_config_file(cmake/package/qvbConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/qvbConfig.cmake
  INSTALL_DESTINATION ${QVB_INSTALL_CMAKEDIR}
  PATH_VARS QVB_INSTALL_DATADIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/qvbConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/qvbConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/qvbConfigVersion.cmake
  cmake/package/QvbAddTitle.cmake
  DESTINATION ${QVB_INSTALL_CMAKEDIR})

# cpack -G DEB in the build tree.
set(CPACK_PACKAGE_NAME qvb)
set(CPACK_PACKAGE_VENDOR "qvb launcher project")
set(CPACK_PACKAGE_CONTACT "qvb launcher project <qvb@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-extracting launcher for Windows titles, and qvbpack to build them")
set(CPACK_PACKAGE_DESCRIPTION
  "qvbpack writes titles: the qvb launcher for Windows with a package of items behind it,\nwhich unpacks them into a working folder, starts the title's runtime and cleans up.\nqvbpack also lists, verifies and extracts titles. Includes the launcher, a demo runtime,\nthe manual page and a CMake package for building titles in a project's build.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
