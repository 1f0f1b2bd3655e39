# The terminal screen's state and rules; its QML lives with the app's views.
add_library(tessivar_terminal_screen STATIC
    ${CMAKE_CURRENT_LIST_DIR}/terminal_screen_rules.h
    ${CMAKE_CURRENT_LIST_DIR}/terminal_screen_rules.cpp
    ${CMAKE_CURRENT_LIST_DIR}/terminal_screen_state.h
    ${CMAKE_CURRENT_LIST_DIR}/terminal_screen_state.cpp
)
target_link_libraries(tessivar_terminal_screen PUBLIC tessivar_core tessivar_terminal Qt6::Gui)
