add_library(tessivar_ssh_fixture STATIC
    ${PROJECT_SOURCE_DIR}/tests/fixtures/sshd/ssh_servers.h
    ${PROJECT_SOURCE_DIR}/tests/fixtures/sshd/ssh_servers.cpp)
target_include_directories(tessivar_ssh_fixture PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(tessivar_ssh_fixture PUBLIC tessivar_core GTest::gtest Qt6::Core)

tessivar_add_test(test_ssh_integration
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ssh_transport_test.cpp
    LIBS tessivar_ssh_fixture
    LABELS integration ssh
    TIMEOUT 600)

tessivar_add_test(test_ssh_session
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ssh_session_controller_test.cpp
    LABELS unit ssh)
