# Each library's headers are reachable as "<folder>/x.h" only from targets
# that link it. Every case compiles a one-line probe against one library
# (built on demand, not with the tree); a header the library must not see
# passes when the compiler reports it missing.
set(include_root_cases
  # library        header               seen
  "brakmar_base    base/files.h         yes"
  "brakmar_base    model/pose.h         no"
  "brakmar_base    player/decode.h      no"
  "brakmar_base    viewer/catalog.h     no"
  "brakmar_model   model/pose.h         yes"
  "brakmar_model   base/files.h         yes"
  "brakmar_model   player/decode.h      no"
  "brakmar_model   viewer/catalog.h     no"
  "brakmar_player  player/decode.h      yes"
  "brakmar_player  base/files.h         yes"
  "brakmar_player  model/pose.h         no"
  "brakmar_player  viewer/catalog.h     no"
  "brakmar_viewer  viewer/catalog.h     yes"
  "brakmar_viewer  model/pose.h         yes"
  "brakmar_viewer  player/decode.h      no"
)
foreach(case ${include_root_cases})
  string(REGEX REPLACE " +" ";" fields "${case}")
  list(GET fields 0 lib)
  list(GET fields 1 header)
  list(GET fields 2 seen)
  string(REGEX REPLACE "[/.]" "_" stem "${header}")
  set(probe_name include_probe_${lib}_${stem})
  set(probe_source ${CMAKE_CURRENT_BINARY_DIR}/include_probes/${probe_name}.cpp)
  file(WRITE ${probe_source} "#include \"${header}\"\n")
  add_library(${probe_name} OBJECT EXCLUDE_FROM_ALL ${probe_source})
  target_link_libraries(${probe_name} PRIVATE ${lib})
  set(test_name "IncludeRoots.${lib}_${stem}")
  add_test(NAME ${test_name} COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${probe_name})
  set_tests_properties(${test_name} PROPERTIES LABELS base RESOURCE_LOCK brakmar_build_tree)
  if(seen STREQUAL "no")
    # GCC: "x.h: No such file or directory"; clang: "'x.h' file not found".
    set_tests_properties(${test_name} PROPERTIES
      PASS_REGULAR_EXPRESSION "${header}: No such file;'${header}' file not found")
  endif()
endforeach()
