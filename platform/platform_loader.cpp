// Selection of the loader table; shared by both platforms.
#include "platform/platform.h"

#if QV_TEST_SEAMS
namespace {
const PlatformLoader* g_testLoader = nullptr;
}

const PlatformLoader& PlatformActiveLoader() {
    return g_testLoader ? *g_testLoader : PlatformSystemLoader();
}

void PlatformSetLoaderForTesting(const PlatformLoader* loader) {
    g_testLoader = loader;
}
#else
const PlatformLoader& PlatformActiveLoader() {
    return PlatformSystemLoader();
}
#endif
