tessivar_add_test(test_terminal_model
    SOURCES features/terminal/emulator/terminal_model_test.cpp
        features/terminal/emulator/terminal_selection_test.cpp
    LIBS tessivar_terminal
    LABELS unit terminal)
tessivar_add_test(test_terminal_theme
    SOURCES features/terminal/emulator/terminal_theme_test.cpp
    LIBS tessivar_terminal_view
    LABELS unit terminal)
tessivar_add_test(test_terminal_view
    SOURCES features/terminal/emulator/terminal_view_test.cpp
    LIBS tessivar_terminal_view Qt6::Test
    LABELS ui terminal)
# The same view under a real X server, for what only X11 has: the system selection.
add_test(NAME test_terminal_view_x11
    COMMAND xvfb-run -a $<TARGET_FILE:test_terminal_view>
        --gtest_filter=TerminalView.SelectionsBecomeTheSystemSelection*)
set_tests_properties(test_terminal_view_x11 PROPERTIES LABELS "ui;terminal" TIMEOUT 120
    ENVIRONMENT "QT_QPA_PLATFORM=xcb")
# Not a test: a manual harness that screenshots captured output (see its header).
add_executable(terminal_view_harness features/terminal/emulator/terminal_view_harness.cpp)
target_link_libraries(terminal_view_harness PRIVATE tessivar_terminal_view)
tessivar_add_test(test_ctrl_latch
    SOURCES features/terminal/emulator/ctrl_latch_test.cpp
    LIBS tessivar_terminal_view
    LABELS unit terminal)
