# Fails when two modules of a library include each other: where two modules need each other, one of them
# holds something that belongs in a third, lower one. A module is a folder of the library's public headers
# and of src (battle, load, json, ... in kestrel-core; pack, maps, scenario, ... in kestrel-import); a file
# of neither folder is a module of its own.
# Run as: cmake -DROOT=<library directory> -DHEADERS=<the public headers' include path: kestrel or
# kestrel/import> -P CheckModules.cmake
cmake_minimum_required(VERSION 3.20)

# The module of a path relative to the public headers or src.
function(module_of path out)
  if(path MATCHES "^([^/]+)/")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    string(REGEX REPLACE "\\.(hpp|cpp)$" "" stem "${path}")
    set(${out} ${stem} PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/include/${HEADERS}/*.hpp ${ROOT}/src/*.hpp ${ROOT}/src/*.cpp)
set(modules "")
foreach(file IN LISTS files)
  string(REGEX REPLACE "^(include/${HEADERS}|src)/" "" own "${file}")
  module_of("${own}" own_module)
  list(APPEND modules ${own_module})
  # Public headers by their include path, the library's private ones by their path under src; a name
  # without a folder is a file beside the includer's own.
  file(STRINGS ${ROOT}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*" "\\1" included "${line}")
    if(NOT included MATCHES "/")
      continue()
    endif()
    string(REGEX REPLACE "^${HEADERS}/" "" included "${included}")
    if(NOT EXISTS "${ROOT}/include/${HEADERS}/${included}" AND NOT EXISTS "${ROOT}/src/${included}")
      continue()
    endif()
    module_of("${included}" used)
    if(NOT used STREQUAL own_module)
      list(APPEND uses_${own_module}_${used} ${file})
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES modules)
list(SORT modules)

set(offenders "")
foreach(a IN LISTS modules)
  foreach(b IN LISTS modules)
    if(NOT a STRLESS b OR NOT DEFINED uses_${a}_${b} OR NOT DEFINED uses_${b}_${a})
      continue()
    endif()
    list(REMOVE_DUPLICATES uses_${a}_${b})
    list(REMOVE_DUPLICATES uses_${b}_${a})
    list(JOIN uses_${a}_${b} ", " ab)
    list(JOIN uses_${b}_${a} ", " ba)
    list(APPEND offenders "${a} and ${b} include each other (${a} in ${ab}, ${b} in ${ba})")
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n" text)
  message(FATAL_ERROR "modules of ${HEADERS} that include each other:\n${text}")
endif()
