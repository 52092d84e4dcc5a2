# The demo data generator's game folder works with the music player:
# --export flac saves every track, --shot draws the populated screen.
add_test(NAME PlayerDemo.DataIsSavedAndShown
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/demo_check.sh $<TARGET_FILE:make_demo_game> $<TARGET_FILE:BrakmarMusicPlayer>)
set_tests_properties(PlayerDemo.DataIsSavedAndShown PROPERTIES LABELS player TIMEOUT 120)
