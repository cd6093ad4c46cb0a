# Build settings that end up in generated/build_settings.hpp.
# Key texts are build settings, not literals in code; their defaults live here.
set(TARVEL_ANTICHEAT_KEY "tarvelliftsk" CACHE STRING "Key text of the anti-cheat preference encryption (12 lower-case letters)")
set(TARVEL_ENCRYPT_KEY "T4rv3lL1ftPr3fK3y202" CACHE STRING "Key text of the preference encryption (20 letters and digits)")
set(TARVEL_MAX_SDK_KEY "DoUmcJc-N8w7APmvKYWdZkH7Im2ZLq0wLOlxdA8xEBxpqmrGvQYygvCmsdoGDmZ78nZLA7r4-bx9wcDRsB2GPj" CACHE STRING "Default SDK key of the ad-mediation service (86 letters, digits, - and _); the packaged tarvel-service resource overrides it")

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

string(LENGTH "${TARVEL_MAX_SDK_KEY}" _tarvel_sdk_key_len)
if(NOT TARVEL_MAX_SDK_KEY MATCHES "^[A-Za-z0-9_-]+$" OR NOT _tarvel_sdk_key_len EQUAL 86)
  message(FATAL_ERROR "TARVEL_MAX_SDK_KEY must be exactly 86 letters, digits, - and _")
endif()

if(TARVEL_DEV_BUILD)
  set(TARVEL_DEV_BUILD_VALUE true)
else()
  set(TARVEL_DEV_BUILD_VALUE false)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.hpp.in ${PROJECT_BINARY_DIR}/generated/build_settings.hpp @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.hpp.in ${PROJECT_BINARY_DIR}/generated/tarvel/version.hpp @ONLY)
