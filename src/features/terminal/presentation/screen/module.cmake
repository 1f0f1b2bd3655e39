# The terminal screen's state and rules; its QML lives with the app's views.
add_library(tessivar_terminal_screen STATIC
    ${CMAKE_CURRENT_LIST_DIR}/terminal_screen_rules.h
    ${CMAKE_CURRENT_LIST_DIR}/terminal_screen_rules.cpp
    ${CMAKE_CURRENT_LIST_DIR}/terminal_screen_state.h
    ${CMAKE_CURRENT_LIST_DIR}/terminal_screen_state.cpp
)
target_link_libraries(tessivar_terminal_screen PUBLIC tessivar_core tessivar_terminal
    tessivar_terminal_view Qt6::Gui)

# Its QML views, as the static module Tessivar.Terminal (imports Tessivar.Ui).
set(TESSIVAR_TERMINAL_QML
    ${CMAKE_CURRENT_LIST_DIR}/qml/TerminalScreen.qml
    ${CMAKE_CURRENT_LIST_DIR}/qml/SpecialKeysBar.qml
    ${CMAKE_CURRENT_LIST_DIR}/qml/HostKeyDialog.qml
)
tessivar_alias_by_name(${TESSIVAR_TERMINAL_QML})
qt_add_library(tessivar_terminal_qml STATIC)
qt_add_qml_module(tessivar_terminal_qml
    URI Tessivar.Terminal
    VERSION 1.0
    RESOURCE_PREFIX /qt/qml
    OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/Tessivar/Terminal
    IMPORTS Tessivar.Ui
    QML_FILES ${TESSIVAR_TERMINAL_QML}
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/terminal_screen_qml.h
        ${CMAKE_CURRENT_LIST_DIR}/terminal_screen_qml.cpp
)
target_include_directories(tessivar_terminal_qml PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tessivar_terminal_qml PUBLIC tessivar_terminal_screen tessivar_terminal_view
    tessivar_ssh_session Qt6::Qml Qt6::Quick Qt6::QuickControls2)

# The app shows the terminal screen.
target_sources(tessivar-ssh PRIVATE ${CMAKE_CURRENT_LIST_DIR}/terminal_plugin_import.cpp)
target_link_libraries(tessivar-ssh PRIVATE tessivar_terminal_qmlplugin)
