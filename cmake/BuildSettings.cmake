# Build settings that end up in generated/build_settings.hpp.
# Key texts are build settings, not literals in code; their defaults live here.
set(TARVEL_ANTICHEAT_KEY "tarvelliftsk" CACHE STRING "Key text of the anti-cheat preference encryption (12 lower-case letters)")
set(TARVEL_ENCRYPT_KEY "T4rv3lL1ftPr3fK3y202" CACHE STRING "Key text of the preference encryption (20 letters and digits)")

if(NOT TARVEL_ANTICHEAT_KEY MATCHES "^[a-z][a-z][a-z][a-z][a-z][a-z][a-z][a-z][a-z][a-z][a-z][a-z]$")
  message(FATAL_ERROR "TARVEL_ANTICHEAT_KEY must be exactly 12 lower-case letters")
endif()
if(NOT TARVEL_ENCRYPT_KEY MATCHES "^[A-Za-z0-9]+$")
  message(FATAL_ERROR "TARVEL_ENCRYPT_KEY must be letters and digits")
endif()
string(LENGTH "${TARVEL_ENCRYPT_KEY}" _tarvel_key_len)
if(NOT _tarvel_key_len EQUAL 20)
  message(FATAL_ERROR "TARVEL_ENCRYPT_KEY must be exactly 20 characters")
endif()

if(TARVEL_DEV_BUILD)
  set(TARVEL_DEV_BUILD_VALUE true)
else()
  set(TARVEL_DEV_BUILD_VALUE false)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.hpp.in ${PROJECT_BINARY_DIR}/generated/build_settings.hpp @ONLY)
