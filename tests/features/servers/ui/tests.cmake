# Qt Quick tests of the servers screens, the shell and the shared views, offscreen.
tessivar_add_test(test_servers_ui
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_test_main.cpp
    LIBS tessivar_uiplugin tessivar_terminal_qmlplugin Qt6::QuickTest Qt6::Quick Qt6::QuickControls2
    LABELS ui servers
    ENV QT_QUICK_CONTROLS_STYLE=Material)
target_compile_definitions(test_servers_ui PRIVATE
    QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}")
set_target_properties(test_servers_ui PROPERTIES AUTOMOC ON)
