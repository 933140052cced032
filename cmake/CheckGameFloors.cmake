# Fails when a source of kestrel-game includes a header of a higher floor. The floors, lowest first: what
# a floor may use lies on it or below it, so the shell never reaches up into the screens that run on it,
# and the screens, which the App runs, reach the application only through its context, never the App.
# Every file of the game (its public headers and its sources, not the platform library) must lie on a
# floor, so a new folder is placed here before it builds.
# Run as: cmake -DROOT=<kestrel-game directory> -P CheckGameFloors.cmake
set(floors
    "^store/" "^shell/" "^(assets/|audio$)" "^(gfx/|input$)" "^ui/" "^save_slots$"
    "^(screen|context|flow_event|snapshot)$" "^original/" "^screens/" "^(app|app_saves|camp_frame)$"
    "^(flow|hooks)$" "^main$")

# The floor of a game path without its extension, relative to include/kestrel/game or src; -1 for none.
function(floor_of path out)
  set(level 0)
  foreach(pattern IN LISTS floors)
    if(path MATCHES "${pattern}")
      set(${out} ${level} PARENT_SCOPE)
      return()
    endif()
    math(EXPR level "${level} + 1")
  endforeach()
  set(${out} -1 PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/include/kestrel/game/*.hpp ${ROOT}/src/*.hpp ${ROOT}/src/*.cpp)
set(offenders "")
foreach(file IN LISTS files)
  if(file MATCHES "^src/platform/")
    continue()
  endif()
  string(REGEX REPLACE "^(include/kestrel/game|src)/" "" own "${file}")
  string(REGEX REPLACE "\\.(hpp|cpp)$" "" own "${own}")
  floor_of("${own}" own_floor)
  if(own_floor EQUAL -1)
    list(APPEND offenders "${file}: on no floor")
    continue()
  endif()
  file(STRINGS ${ROOT}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"kestrel/game/")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ".*\"kestrel/game/([^\"]*)\\.hpp\".*" "\\1" included "${line}")
    floor_of("${included}" included_floor)
    if(included_floor GREATER own_floor OR included_floor EQUAL -1)
      list(APPEND offenders "${file} (floor ${own_floor}) includes kestrel/game/${included}.hpp (floor ${included_floor})")
    endif()
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n" text)
  message(FATAL_ERROR "kestrel-game includes that reach a higher floor:\n${text}")
endif()
