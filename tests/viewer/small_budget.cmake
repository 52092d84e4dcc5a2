# The viewer built once more with a 64 MiB memory budget, so the tests of
# what happens at the budget run on small files in little time and memory.
file(GLOB small_budget_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/model/*.cpp ${CMAKE_SOURCE_DIR}/viewer/*.cpp)
pkg_check_modules(SMALL_BUDGET_SDL2 REQUIRED IMPORTED_TARGET sdl2)
add_executable(BrakmarModelViewerSmallBudget ${small_budget_sources})
target_compile_definitions(BrakmarModelViewerSmallBudget PRIVATE MEMORY_BUDGET_BYTES=67108864ull)
brakmar_include_root(model small_budget_model_root)
brakmar_include_root(viewer small_budget_viewer_root)
target_include_directories(BrakmarModelViewerSmallBudget PRIVATE ${small_budget_model_root} ${small_budget_viewer_root} ${IMGUI_INCLUDE})
target_link_libraries(BrakmarModelViewerSmallBudget PRIVATE brakmar_base PkgConfig::SMALL_BUDGET_SDL2 ${IMGUI_LIB} ${STB_LIB} ${CMAKE_DL_LIBS})
foreach(t budget_cli_test budget_shot_gl_test export_all_budget_cli_test)
  if(TARGET ${t})
    target_compile_definitions(${t} PRIVATE
      BRAKMAR_SMALL_BUDGET_VIEWER_EXE="$<TARGET_FILE:BrakmarModelViewerSmallBudget>")
    add_dependencies(${t} BrakmarModelViewerSmallBudget)
  endif()
endforeach()
