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
