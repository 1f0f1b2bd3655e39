# The terminal screen in Qt Quick, offscreen, against the loopback sshd.
tessivar_add_test(test_terminal_screen_ui
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/terminal_screen_ui_main.cpp
    LIBS tessivar_uiplugin tessivar_terminal_qmlplugin tessivar_ssh_fixture Qt6::QuickTest
        Qt6::Quick Qt6::QuickControls2
    LABELS ui integration terminal
    ENV QT_QUICK_CONTROLS_STYLE=Material
    TIMEOUT 300)
target_compile_definitions(test_terminal_screen_ui PRIVATE
    QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}")
set_target_properties(test_terminal_screen_ui PROPERTIES AUTOMOC ON)
