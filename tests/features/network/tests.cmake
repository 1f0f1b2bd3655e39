tessivar_add_test(test_wake_on_lan
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/wake_on_lan_test.cpp
    LABELS unit network)
