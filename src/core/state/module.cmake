# State holders shared by the features' application layers.
target_sources(tessivar_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/state_holder.h
    ${CMAKE_CURRENT_LIST_DIR}/error_text.cpp)
