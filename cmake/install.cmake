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
configure_file(${PROJECT_SOURCE_DIR}/cmake/kelvo.pc.in ${PROJECT_BINARY_DIR}/kelvo.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kelvo.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
