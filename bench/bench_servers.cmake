add_executable(bench_servers ${CMAKE_CURRENT_LIST_DIR}/bench_servers.cpp)
target_link_libraries(bench_servers PRIVATE tessivar_core)
add_dependencies(bench_servers tessivar-ssh)
