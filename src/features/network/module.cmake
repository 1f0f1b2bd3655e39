# Wake-on-LAN: rules, the UDP sender and the service.
find_package(Qt6 REQUIRED COMPONENTS Network)
target_sources(tessivar_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/domain/wake_on_lan.h
    ${CMAKE_CURRENT_LIST_DIR}/domain/wake_on_lan.cpp
    ${CMAKE_CURRENT_LIST_DIR}/data/default_wol_packet_sender.h
    ${CMAKE_CURRENT_LIST_DIR}/data/default_wol_packet_sender.cpp
    ${CMAKE_CURRENT_LIST_DIR}/application/wake_on_lan_service.h
    ${CMAKE_CURRENT_LIST_DIR}/application/wake_on_lan_service.cpp)
target_link_libraries(tessivar_core PUBLIC Qt6::Network)
