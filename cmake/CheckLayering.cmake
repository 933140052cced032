# Fails when a C++ source outside the platform library's own sources (kestrel-game/src/platform/, but not its
# public headers in src/platform/include/) includes an SDL, SDL_ttf, SDL_mixer or stb header.
# Run as: cmake -DROOT=<source root> -P CheckLayering.cmake
file(GLOB_RECURSE sources
     ${ROOT}/kestrel-core/*.cpp ${ROOT}/kestrel-core/*.hpp
     ${ROOT}/kestrel-import/*.cpp ${ROOT}/kestrel-import/*.hpp
     ${ROOT}/kestrel-game/*.cpp ${ROOT}/kestrel-game/*.hpp
     ${ROOT}/benchmarks/*.cpp ${ROOT}/fuzz/*.cpp)
set(offenders "")
foreach(source IN LISTS sources)
  if(source MATCHES "/kestrel-game/src/platform/" AND NOT source MATCHES "/kestrel-game/src/platform/include/")
    continue()
  endif()
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](SDL|SDL2/|stb[_/])")
  if(lines)
    list(APPEND offenders "${source}: ${lines}")
  endif()
endforeach()
if(offenders)
  list(JOIN offenders "\n" text)
  message(FATAL_ERROR "SDL or stb headers included outside the platform library:\n${text}")
endif()
