include(CMakePackageConfigHelpers)

# A distribution splits the install: Runtime is the library and its tool, Development what building against it needs.
install(TARGETS qorvconf-backup EXPORT qorvconf-backup LIBRARY COMPONENT Runtime NAMELINK_COMPONENT Development)
install(DIRECTORY include/ TYPE INCLUDE COMPONENT Development)

# The library runs its tool as /usr/qorv/bin/qorvconfbkp, which is where the prefix /usr puts it.
install(TARGETS qorvconfbkp RUNTIME DESTINATION qorv/bin COMPONENT Runtime)

# The .pc file asks for no language standard: the headers work from C++17 on, and a caller's own choice stands.
file(RELATIVE_PATH prefix_from_pkgconfig /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
set(QORVCONF_PLATFORM_INCLUDEDIR "" CACHE PATH
    "Where the appliance platform's <qorv/*.h> are installed, when not beside this library's headers")
if(QORVCONF_PLATFORM_INCLUDEDIR)
    set(pc_platform_includedir ${QORVCONF_PLATFORM_INCLUDEDIR})
else()
    set(pc_platform_includedir [[${includedir}]])
endif()
configure_file(cmake/qorvconf-backup.pc.in qorvconf-backup.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qorvconf-backup.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT Development)

install(EXPORT qorvconf-backup NAMESPACE qorvconf-backup:: FILE qorvconf-backup-targets.cmake
        DESTINATION ${QORVCONF_PACKAGE_DIR} COMPONENT Development)
write_basic_package_version_file(qorvconf-backup-config-version.cmake COMPATIBILITY SameMajorVersion)
configure_file(cmake/qorvconf-backup-config.cmake qorvconf-backup-config.cmake @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qorvconf-backup-config.cmake
              ${PROJECT_BINARY_DIR}/qorvconf-backup-config-version.cmake
        DESTINATION ${QORVCONF_PACKAGE_DIR} COMPONENT Development)
