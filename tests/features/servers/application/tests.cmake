tessivar_add_test(test_servers_application
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/server_sections_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/servers_providers_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/server_form_test.cpp
    LABELS unit servers)
