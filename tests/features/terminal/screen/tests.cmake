tessivar_add_test(test_terminal_screen
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/terminal_screen_test.cpp
    LIBS tessivar_ssh_fixture tessivar_terminal_screen Qt6::Test
    LABELS integration terminal ssh
    TIMEOUT 300)
