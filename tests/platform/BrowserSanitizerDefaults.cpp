// Sanitizer settings for test programs that run the embedded browser. Chromium inside
// Qt WebEngine frees one of its own objects with a mismatched sized delete when a page
// goes away, and leaves its (and fontconfig's and udev's) caches behind at exit; neither
// is ours to fix, and both would hide what the sanitizers should find in our code.

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6WebEngineCore.so\n"
           "leak:libfontconfig.so\n"
           "leak:libudev.so\n";
}
#endif
