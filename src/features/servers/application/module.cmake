# Server list state and the server form's rules: no Qt GUI.
target_sources(tessivar_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/server_sections.h
    ${CMAKE_CURRENT_LIST_DIR}/server_sections.cpp
    ${CMAKE_CURRENT_LIST_DIR}/servers_providers.h
    ${CMAKE_CURRENT_LIST_DIR}/servers_providers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/server_form.h
    ${CMAKE_CURRENT_LIST_DIR}/server_form.cpp
    ${CMAKE_CURRENT_LIST_DIR}/controller_session_source.h)
