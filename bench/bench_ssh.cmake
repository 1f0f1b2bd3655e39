add_executable(bench_ssh ${CMAKE_CURRENT_LIST_DIR}/bench_ssh.cpp)
target_link_libraries(bench_ssh PRIVATE tessivar_core tessivar_ssh_fixture)
