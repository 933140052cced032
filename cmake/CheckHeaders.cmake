# Fails when a header that engine, record or screen code includes pulls in a reader or a JSON library:
# every header of kestrel-core and kestrel-game except the readers' and writers' own (read/, json/, toml/),
# the saved form of a paused scene (drama/json.hpp) and the loader's decoder (pack/decode.hpp). Record
# headers include kestrel/read/describe.hpp instead.
# Run as: cmake -DROOT=<source root> -P CheckHeaders.cmake
file(GLOB_RECURSE headers ${ROOT}/kestrel-core/include/*.hpp ${ROOT}/kestrel-game/*.hpp)
set(offenders "")
foreach(header IN LISTS headers)
  if(header MATCHES "/include/kestrel/(read|json|toml)/" OR header MATCHES "/include/kestrel/(drama/json|pack/decode)\\.hpp$")
    continue()
  endif()
  file(STRINGS ${header} lines
       REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](nlohmann/|kestrel/json/|kestrel/toml/|kestrel/read/(reader|document|error|fields)\\.hpp|kestrel/pack/decode\\.hpp)")
  if(lines)
    list(APPEND offenders "${header}: ${lines}")
  endif()
endforeach()
if(offenders)
  list(JOIN offenders "\n" text)
  message(FATAL_ERROR "a reader or a JSON library in a header that engine or screen code includes:\n${text}")
endif()
