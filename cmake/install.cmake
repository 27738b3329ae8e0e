# Install rules: headers, the library, a CMake package giving kelvo::graph and
# a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS kelvo_graph EXPORT kelvo-targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/kelvo
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT kelvo-targets
  NAMESPACE kelvo::
  FILE kelvo-targets.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kelvo)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/kelvo-config.cmake.in
  ${PROJECT_BINARY_DIR}/kelvo-config.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kelvo)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kelvo-config-version.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/kelvo-config.cmake
  ${PROJECT_BINARY_DIR}/kelvo-config-version.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kelvo)

if(BUILD_SHARED_LIBS)
  set(KELVO_PC_CFLAGS "-DKELVO_SHARED")
else()
  set(KELVO_PC_CFLAGS "")
endif()
# The pkg-config file finds the prefix from where it lies, so that a copy
# installed with --prefix (or moved, or staged with DESTDIR) points at its own
# headers and library rather than at the prefix configured here. Directories
# given as absolute paths stay as they are.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(KELVO_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH kelvo_pc_up "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
  string(REGEX REPLACE "/$" "" kelvo_pc_up "${kelvo_pc_up}")
  set(KELVO_PC_PREFIX "\${pcfiledir}/${kelvo_pc_up}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(KELVO_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(KELVO_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/kelvo.pc.in ${PROJECT_BINARY_DIR}/kelvo.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kelvo.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
