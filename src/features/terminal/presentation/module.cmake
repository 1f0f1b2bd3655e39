# Terminal view and its theme (Qt Quick).
add_library(tessivar_terminal_view STATIC
    ${CMAKE_CURRENT_LIST_DIR}/terminal_theme.h
    ${CMAKE_CURRENT_LIST_DIR}/terminal_theme.cpp
    ${CMAKE_CURRENT_LIST_DIR}/terminal_painter.h
    ${CMAKE_CURRENT_LIST_DIR}/terminal_painter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/terminal_view.h
    ${CMAKE_CURRENT_LIST_DIR}/terminal_view.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ctrl_latch.h
    ${CMAKE_CURRENT_LIST_DIR}/ctrl_latch.cpp
)
target_link_libraries(tessivar_terminal_view PUBLIC tessivar_terminal Qt6::Gui Qt6::Qml Qt6::Quick)
