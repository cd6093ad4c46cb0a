# Common compile flags of the project's own targets. The warnings (and
# -Werror) are directory options of this source tree: every target defined
# under it gets them, and a game that adds the project with add_subdirectory
# or installs it compiles its own code with its own flags. The sanitizers
# and the include directories go with the libraries (tarvel_options, linked
# by each of them in the build tree only).
add_library(tarvel_options INTERFACE)
target_compile_features(tarvel_options INTERFACE cxx_std_20)
# Also: a local or parameter that hides another name, a class with virtual
# functions deleted through a base without a virtual destructor, an overload
# that hides the base's virtual of the same name.
add_compile_options(-Wall -Wextra -Wpedantic -Wno-unused-parameter -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual)
# GCC 12 at -O2 warns -Wrestrict inside libstdc++'s own string concatenation
# (GCC bug 105651, fixed in GCC 13): a false alarm about the library, not our
# code, printed for every `"text" + std::string` in an optimized build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()
if(TARVEL_WERROR)
  add_compile_options(-Werror)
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
