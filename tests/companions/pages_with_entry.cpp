// A stand-in for the settings-pages library, with its entry point. Calling
// the entry point tells the test which library it reached.
#if defined(_WIN32)
#define COMPANION_EXPORT __declspec(dllexport)
#else
#define COMPANION_EXPORT __attribute__((visibility("default")))
#endif

extern "C" COMPANION_EXPORT const char* showZODIzeEncoderPages() {
    return "companion with entry point";
}
