# The SDK as a second game sees it, run by ctest (tests/CMakeLists.txt):
#   installed: `cmake --install` of this build into a fresh prefix; every
#     quoted include of an installed header is installed too; examples/hello-sdk
#     is configured with find_package(Tarvel 1.0 CONFIG REQUIRED), built and run
#     twice against the development server (tools/devserver, with node), whose
#     GET /debug/state must hold its events, sessions and score;
#     with the SDL front-end, examples/window too (COMPONENTS sdl), and a
#     prefix without the component refuses it;
#   added: the same example with add_subdirectory of the checkout configures
#     the libraries only (no game, tests or benchmarks) and compiles its own
#     code without the project's warning flags.
# -D: BUILD_DIR (this build), SOURCE_DIR (the checkout), WORK_DIR (scratch),
#     GENERATOR, COMPILER (the C++ compiler of this build), WITH_SDL (1 when
#     the build has the SDL front-end).
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    if(server_pid)  # the development server, once started below
      execute_process(COMMAND kill ${server_pid})
    endif()
    message(FATAL_ERROR "failed (${code}): ${ARGN}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(file lib/cmake/Tarvel/TarvelConfig.cmake lib/cmake/Tarvel/TarvelConfigVersion.cmake
             lib/pkgconfig/tarvel.pc include/tarvel/version.hpp include/tarvel/telemetry/tarvel_sdk.hpp)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
foreach(internal platform/net/websocket_transport_beast.hpp platform/net/engine_io_packet.hpp
                 platform/json/structure_scan.hpp game/game_manager.hpp app/app.hpp)
  if(EXISTS ${prefix}/include/tarvel/${internal})
    message(FATAL_ERROR "an internal header is installed: ${internal}")
  endif()
endforeach()

# The public boundary is closed: what an installed header includes is there.
file(GLOB_RECURSE headers RELATIVE ${prefix}/include/tarvel ${prefix}/include/tarvel/*.hpp)
foreach(header IN LISTS headers)
  file(STRINGS ${prefix}/include/tarvel/${header} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" included "${line}")
    if(NOT EXISTS ${prefix}/include/tarvel/${included} AND NOT EXISTS ${prefix}/include/${included})
      message(FATAL_ERROR "${header} includes \"${included}\", which is not installed")
    endif()
  endforeach()
endforeach()

# Built against the installed package, and run twice against the
# development server (its embedded store, in memory), which is asked
# afterwards what arrived: the events, the sessions and the score.
set(installed ${WORK_DIR}/installed)
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/hello-sdk -B ${installed} -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${COMPILER} -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${installed})

find_program(NODE node REQUIRED)
set(server_out ${WORK_DIR}/devserver.out)
execute_process(
  COMMAND sh -c "\"$0\" \"$1\" --port 0 --debug --dashboard-token T >\"$2\" 2>\"$2.err\" & echo $!"
          ${NODE} ${SOURCE_DIR}/tools/devserver/server.js ${server_out}
  OUTPUT_VARIABLE server_pid OUTPUT_STRIP_TRAILING_WHITESPACE)
set(server_url "")
foreach(attempt RANGE 150)
  if(EXISTS ${server_out})
    file(STRINGS ${server_out} listening REGEX "listening on http://127\\.0\\.0\\.1:[0-9]+")
    if(listening)
      string(REGEX MATCH "http://127\\.0\\.0\\.1:[0-9]+" server_url "${listening}")
      break()
    endif()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 0.2)
endforeach()
if(NOT server_url)
  run(kill ${server_pid})
  file(READ ${server_out}.err why)
  message(FATAL_ERROR "the development server did not start:\n${why}")
endif()

run(${installed}/hello-sdk ${server_url} ${WORK_DIR}/data)
if(NOT run_output MATCHES "hello-sdk on Tarvel [0-9]+\\.[0-9]+\\.[0-9]+: run 1, online, floors 3, rewarded yes")
  run(kill ${server_pid})
  message(FATAL_ERROR "unexpected output of hello-sdk: ${run_output}")
endif()
run(${installed}/hello-sdk ${server_url} ${WORK_DIR}/data)
if(NOT run_output MATCHES ": run 2, online.*score 302")
  run(kill ${server_pid})
  message(FATAL_ERROR "hello-sdk's record did not persist: ${run_output}")
endif()

file(DOWNLOAD ${server_url}/debug/state ${WORK_DIR}/state.json HTTPHEADER "Authorization: Bearer T" STATUS status)
run(kill ${server_pid})
list(GET status 0 status_code)
if(NOT status_code EQUAL 0)
  message(FATAL_ERROR "GET /debug/state failed: ${status}")
endif()
file(READ ${WORK_DIR}/state.json state)
set(arrived "")
foreach(list log sessions players)
  string(JSON count LENGTH "${state}" ${list})
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    if(list STREQUAL "log")
      string(JSON event GET "${state}" log ${i} event)
      if(event STREQUAL "log_ads")
        string(JSON ad_state GET "${state}" log ${i} state)
        string(APPEND event "/${ad_state}")
      endif()
      list(APPEND arrived "${event}")
    elseif(list STREQUAL "sessions")
      string(JSON launch GET "${state}" sessions ${i} launchCount)
      list(APPEND arrived "session/${launch}")
    else()
      string(JSON app GET "${state}" players ${i} appId)
      string(JSON package GET "${state}" players ${i} packageName)
      string(JSON score ERROR_VARIABLE none GET "${state}" players ${i} properties score)
      list(APPEND arrived "player/${app}/${package}/${score}")
    endif()
  endforeach()
endforeach()
foreach(expected hello_start hello_reward log_ads/SHOW log_ads/COMPLETE session/1 session/2
                 player/42/com.example.hello/302)
  if(NOT expected IN_LIST arrived)
    message(FATAL_ERROR "the development server has no ${expected} from hello-sdk; it has: ${arrived}")
  endif()
endforeach()

# With the SDL front-end: examples/window, found with COMPONENTS sdl, runs a
# few frames without a display (offscreen) or a sound card and saves its
# last frame. Then, the component's files taken from the prefix, a game that
# asks for it is told it is missing, and one that does not still finds the
# rest.
if(WITH_SDL)
  set(window ${WORK_DIR}/window)
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/window -B ${window} -G ${GENERATOR}
      -DCMAKE_CXX_COMPILER=${COMPILER} -DCMAKE_PREFIX_PATH=${prefix})
  run(${CMAKE_COMMAND} --build ${window})
  run(${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
      ${window}/window --frames 30 --screenshot ${WORK_DIR}/window.png)
  if(NOT run_output MATCHES "window on Tarvel [0-9]+\\.[0-9]+\\.[0-9]+: 30 frames" OR NOT EXISTS ${WORK_DIR}/window.png)
    message(FATAL_ERROR "the window example did not run its 30 frames and save its picture: ${run_output}")
  endif()
  file(GLOB sdl_export ${prefix}/lib/cmake/Tarvel/TarvelSdlTargets*.cmake)
  file(REMOVE ${sdl_export})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/window -B ${WORK_DIR}/window-missing
                          -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${COMPILER} -DCMAKE_PREFIX_PATH=${prefix}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(code EQUAL 0 OR NOT "${out}${err}" MATCHES "component 'sdl' is missing")
    message(FATAL_ERROR "a package without the front-end was not refused for COMPONENTS sdl (${code}):\n${out}\n${err}")
  endif()
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/hello-sdk -B ${WORK_DIR}/hello-without-sdl -G ${GENERATOR}
      -DCMAKE_CXX_COMPILER=${COMPILER} -DCMAKE_PREFIX_PATH=${prefix})
endif()

# Through add_subdirectory: only the libraries, none of our warning flags on
# the game's own code (configured, not built: the build above built them).
set(added ${WORK_DIR}/added)
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/hello-sdk -B ${added} -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${COMPILER} -DTARVEL_SOURCE_DIR=${SOURCE_DIR} -DTARVEL_WERROR=ON
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)
run(${CMAKE_COMMAND} --build ${added} --target help)
foreach(target tarvel-lift tarvel_game tarvel_app test_platform bench_)
  if(run_output MATCHES "(^|\n)${target}")
    message(FATAL_ERROR "add_subdirectory builds more than the libraries: ${target}")
  endif()
endforeach()
if(NOT run_output MATCHES "tarvel_sdk")
  message(FATAL_ERROR "add_subdirectory gave no tarvel_sdk target:\n${run_output}")
endif()
file(READ ${added}/compile_commands.json commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
set(seen_own FALSE)
set(seen_ours FALSE)
foreach(i RANGE ${last})
  string(JSON file GET "${commands}" ${i} file)
  string(JSON command GET "${commands}" ${i} command)
  if(file MATCHES "examples/hello-sdk/main\\.cpp$")
    set(seen_own TRUE)
    if(command MATCHES " -W(all|extra|pedantic|error)( |$)")
      message(FATAL_ERROR "the game's own code gets our warning flags: ${command}")
    endif()
  elseif(file MATCHES "/src/platform/" AND command MATCHES " -Werror( |$)")
    set(seen_ours TRUE)
  endif()
endforeach()
if(NOT seen_own OR NOT seen_ours)
  message(FATAL_ERROR "compile_commands.json lacks the example (${seen_own}) or our -Werror units (${seen_ours})")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
