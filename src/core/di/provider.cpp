/*
 * Stores the process-wide root container pointer; setRoot does not take ownership.
 */
#include "provider.h"

namespace tessivar::di {

namespace {
ProviderContainer *g_root = nullptr;
}

ProviderContainer *ProviderContainer::root() {
    return g_root;
}
void ProviderContainer::setRoot(ProviderContainer *container) {
    g_root = container;
}

} // namespace tessivar::di
