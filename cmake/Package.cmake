# `cmake --install`: the three libraries (and the SDL front-end's, when it
# is built), the public headers under include/tarvel/
# (cmake/PublicHeaders.cmake), the generated version header, the CMake
# package (find_package(Tarvel 1.0 CONFIG)) and tarvel.pc.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
include(${CMAKE_CURRENT_LIST_DIR}/PublicHeaders.cmake)

set(TARVEL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tarvel)

install(TARGETS tarvel_platform tarvel_framework tarvel_sdk EXPORT TarvelTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarvel ${CMAKE_INSTALL_INCLUDEDIR})
function(tarvel_install_headers)
  foreach(header IN LISTS ARGN)
    get_filename_component(dir ${header} DIRECTORY)
    install(FILES ${PROJECT_SOURCE_DIR}/src/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarvel/${dir})
  endforeach()
endfunction()
tarvel_install_headers(${TARVEL_PUBLIC_HEADERS})
install(FILES ${PROJECT_BINARY_DIR}/generated/tarvel/version.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarvel)

install(EXPORT TarvelTargets NAMESPACE Tarvel:: DESTINATION ${TARVEL_CMAKE_DIR})

# The component `sdl` (Tarvel::sdl, the desktop front-end), in an export
# file of its own: TarvelConfig.cmake reads it, and finds SDL again, only
# when a game asks for the component. A build without the front-end
# installs no such file, and the component is then missing.
if(TARGET tarvel_frontend_sdl)
  install(TARGETS tarvel_frontend_sdl EXPORT TarvelSdlTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarvel ${CMAKE_INSTALL_INCLUDEDIR})
  tarvel_install_headers(${TARVEL_SDL_PUBLIC_HEADERS})
  install(EXPORT TarvelSdlTargets NAMESPACE Tarvel:: DESTINATION ${TARVEL_CMAKE_DIR})
endif()
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TarvelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TarvelConfig.cmake INSTALL_DESTINATION ${TARVEL_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TarvelConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TarvelConfig.cmake ${PROJECT_BINARY_DIR}/TarvelConfigVersion.cmake
  DESTINATION ${TARVEL_CMAKE_DIR})

# The .pc file finds the prefix from where it lies, so an install with
# --prefix elsewhere stays right.
file(RELATIVE_PATH TARVEL_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
configure_file(${CMAKE_CURRENT_LIST_DIR}/tarvel.pc.in ${PROJECT_BINARY_DIR}/tarvel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tarvel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
