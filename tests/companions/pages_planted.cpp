// A library of the settings pages' name and entry point, planted where the
// module must never look (the working folder, PATH, a relative folder). If
// a request ever hands out its entry point, the test sees which one ran.
#if defined(_WIN32)
#define COMPANION_EXPORT __declspec(dllexport)
#else
#define COMPANION_EXPORT __attribute__((visibility("default")))
#endif

extern "C" COMPANION_EXPORT const char* showZODIzeEncoderPages() {
    return "planted companion";
}
