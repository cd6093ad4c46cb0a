# Common compile flags for every target of the project.
add_library(tarvel_options INTERFACE)
target_compile_options(tarvel_options INTERFACE -Wall -Wextra -Wpedantic -Wno-unused-parameter)
# GCC 12 at -O2 warns -Wrestrict inside libstdc++'s own string concatenation
# (GCC bug 105651, fixed in GCC 13): a false alarm about the library, not our
# code, printed for every `"text" + std::string` in an optimized build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(tarvel_options INTERFACE -Wno-restrict)
endif()
if(TARVEL_WERROR)
  target_compile_options(tarvel_options INTERFACE -Werror)
endif()
if(TARVEL_SANITIZE)
  target_compile_options(tarvel_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(tarvel_options INTERFACE -fsanitize=address,undefined)
endif()
if(TARVEL_TSAN)
  if(TARVEL_SANITIZE)
    message(FATAL_ERROR "TARVEL_TSAN and TARVEL_SANITIZE cannot be combined")
  endif()
  target_compile_options(tarvel_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(tarvel_options INTERFACE -fsanitize=thread)
  # GCC's thread sanitizer does not model fences and refuses them (-Wtsan).
  # Asio puts one around each handler it runs; the handoff itself goes through
  # its mutex-guarded queues, which the sanitizer sees, so the fence can go.
  target_compile_definitions(tarvel_options INTERFACE BOOST_ASIO_DISABLE_FENCED_BLOCK)
endif()
target_include_directories(tarvel_options INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
