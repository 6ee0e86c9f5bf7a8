option(QORVCONF_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(QORVCONF_WERROR "Treat warnings as errors; the development presets and CI turn it on" OFF)
option(QORVCONF_INSTALL_STANDIN "Install the stand-in platform, for trying the installed library in an appliance" OFF)
set(QORVCONF_STORE_HOST "config-backup.qorv.example" CACHE STRING "Host name of the cloud store")
set(QORVCONF_KMS_HOST "kms.qorv.example" CACHE STRING "Host name of the key-management service")
configure_file(${CMAKE_CURRENT_LIST_DIR}/cloud_hosts.h.in ${PROJECT_BINARY_DIR}/generated/cloud_hosts.h)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

# An appliance sees the build folder under another name, so programs find their libraries by a relative path. An
# installed program finds them where the system keeps libraries, and has no search path of its own.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
set(CMAKE_INSTALL_RPATH "")

include(GNUInstallDirs)
set(QORVCONF_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qorvconf-backup)

find_program(CCACHE ccache)
if(CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${CCACHE})
endif()

add_compile_options(-Wall -Wextra -Wshadow -Wformat=2 -Wnon-virtual-dtor -Wold-style-cast
                    -Wno-missing-field-initializers -fstack-protector-strong)
# Another compiler's new warnings must not stop a distribution's build.
if(QORVCONF_WERROR)
    add_compile_options(-Werror)
endif()
add_link_options(LINKER:--no-undefined LINKER:--as-needed LINKER:-z,relro,-z,now)

if(QORVCONF_SANITIZE)
    set(sanitizers -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all)
    add_compile_options(${sanitizers} -fno-omit-frame-pointer -D_GLIBCXX_ASSERTIONS)
    add_link_options(${sanitizers})
endif()

# Adds every source that matches to a target. A source is named in __FILE__ by its path below the calling folder.
function(target_glob_sources target)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARGN})
    target_sources(${target} PRIVATE ${sources})
    file(RELATIVE_PATH seen_by_ccache ${PROJECT_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_options(${target} PRIVATE -fmacro-prefix-map=${CMAKE_CURRENT_SOURCE_DIR}/=
                                             -fmacro-prefix-map=${seen_by_ccache}/=)
endfunction()
