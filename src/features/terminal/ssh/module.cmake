# SSH client component over libssh, the transport, the session controller and key sequences.
target_sources(tessivar_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ssh_client.h
    ${CMAKE_CURRENT_LIST_DIR}/ssh_client.cpp
)
target_link_libraries(tessivar_core PUBLIC PkgConfig::LIBSSH)
target_sources(tessivar_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/../domain/ssh_transport.h
    ${CMAKE_CURRENT_LIST_DIR}/../domain/ssh_transport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../data/default_ssh_transport.h
    ${CMAKE_CURRENT_LIST_DIR}/../data/default_ssh_transport.cpp
)
# Private keys are decrypted on a worker thread.
target_link_libraries(tessivar_core PRIVATE Qt6::Concurrent)
target_sources(tessivar_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/../domain/key_sequences.h
    ${CMAKE_CURRENT_LIST_DIR}/../domain/key_sequences.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../application/ssh_session_controller.h
    ${CMAKE_CURRENT_LIST_DIR}/../application/ssh_session_controller.cpp
)

# The provider binds the controller to the terminal model, which lives in its own library.
add_library(tessivar_ssh_session STATIC
    ${CMAKE_CURRENT_LIST_DIR}/../application/ssh_session_provider.h
    ${CMAKE_CURRENT_LIST_DIR}/../application/ssh_session_provider.cpp
)
target_link_libraries(tessivar_ssh_session PUBLIC tessivar_core tessivar_terminal)
target_link_libraries(tessivar-ssh PRIVATE tessivar_ssh_session)
