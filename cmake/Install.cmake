include(GNUInstallDirs)

# The public headers include the platform's, so the stand-in is installed too until a real platform takes its place.
install(TARGETS qorvconf-backup qorv-platform LIBRARY)
install(DIRECTORY include/ platform/include/ TYPE INCLUDE)
set_target_properties(qorvconf-backup PROPERTIES INSTALL_RPATH $ORIGIN)

# The library runs its tool as /usr/qorv/bin/qorvconfbkp, which is where the prefix /usr puts it.
install(TARGETS qorvconfbkp RUNTIME DESTINATION qorv/bin)
set_target_properties(qorvconfbkp PROPERTIES INSTALL_RPATH $ORIGIN/../../${CMAKE_INSTALL_LIBDIR})

file(RELATIVE_PATH prefix_from_pkgconfig /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
configure_file(cmake/qorvconf-backup.pc.in qorvconf-backup.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qorvconf-backup.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
