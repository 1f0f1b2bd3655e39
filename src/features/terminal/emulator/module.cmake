# Terminal model: libvterm's parser and state layer under screens of our own. No Qt GUI.
add_library(tessivar_terminal STATIC
    ${CMAKE_CURRENT_LIST_DIR}/terminal_color.h
    ${CMAKE_CURRENT_LIST_DIR}/terminal_color_pairs.h
    ${CMAKE_CURRENT_LIST_DIR}/terminal_color_pairs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/terminal_cell.h
    ${CMAKE_CURRENT_LIST_DIR}/terminal_buffer.h
    ${CMAKE_CURRENT_LIST_DIR}/terminal_buffer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/terminal_palette.h
    ${CMAKE_CURRENT_LIST_DIR}/terminal_palette.cpp
    ${CMAKE_CURRENT_LIST_DIR}/terminal_model.h
    ${CMAKE_CURRENT_LIST_DIR}/terminal_model.cpp
    ${CMAKE_CURRENT_LIST_DIR}/terminal_selection.h
    ${CMAKE_CURRENT_LIST_DIR}/terminal_selection.cpp
)
target_link_libraries(tessivar_terminal PUBLIC tessivar_core Qt6::Core PRIVATE PkgConfig::VTERM)
