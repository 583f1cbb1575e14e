// A library of the settings pages' file name that lacks the entry point.
#if defined(_WIN32)
#define COMPANION_EXPORT __declspec(dllexport)
#else
#define COMPANION_EXPORT __attribute__((visibility("default")))
#endif

extern "C" COMPANION_EXPORT const char* somethingElse() {
    return "companion without entry point";
}
