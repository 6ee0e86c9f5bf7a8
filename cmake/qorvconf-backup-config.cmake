# find_package(qorvconf-backup) gives the target qorvconf-backup::qorvconf-backup, which brings its headers, C++17 at
# least, jsoncpp and the appliance's platform.
include(CMakeFindDependencyMacro)
find_dependency(PkgConfig)
if(NOT TARGET PkgConfig::jsoncpp)
    pkg_check_modules(jsoncpp QUIET IMPORTED_TARGET jsoncpp)
endif()
if(NOT TARGET PkgConfig::jsoncpp)
    set(qorvconf-backup_FOUND FALSE)
    set(qorvconf-backup_NOT_FOUND_MESSAGE "qorvconf-backup needs jsoncpp, which pkg-config does not find")
    return()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/qorvconf-backup-targets.cmake)
# The stand-in platform where it was installed beside the library; otherwise the appliance's own, by its name.
include(${CMAKE_CURRENT_LIST_DIR}/qorvconf-backup-standin.cmake OPTIONAL)
if(NOT TARGET qorvconf-backup::platform)
    add_library(qorvconf-backup::platform INTERFACE IMPORTED)
    set_target_properties(qorvconf-backup::platform PROPERTIES INTERFACE_LINK_LIBRARIES qorv-platform)
    # Its <qorv/*.h> lie where the build was told, or else beside this library's headers.
    if(NOT "@QORVCONF_PLATFORM_INCLUDEDIR@" STREQUAL "")
        set_target_properties(qorvconf-backup::platform PROPERTIES
                              INTERFACE_INCLUDE_DIRECTORIES "@QORVCONF_PLATFORM_INCLUDEDIR@")
    endif()
endif()
