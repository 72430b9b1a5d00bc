// Sanitizer settings built into every program and test program; they take effect only in
// sanitizer builds. Qt, Chromium (inside Qt WebEngine), cpp-httplib, fontconfig, GLib and
// udev come from the system, not built with the sanitizers:
// ThreadSanitizer cannot see the locks inside them (the semaphore behind a blocking
// hand-off, QThread's wait (a thread object is deleted once wait() returned, while Qt's own
// finishing code had read it), their thread pools, the font cache the browser's threads share
// with the user-interface thread), Chromium frees one of its own objects with
// a mismatched sized delete when a page goes away, and they leave caches behind at exit.
// None of these entries covers our own data.

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}
// The suppression summary at exit would land in the command line's standard error, which
// callers and tests read as the program's own.
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6WebEngineCore.so\n"
           "leak:libfontconfig.so\n"
           "leak:libudev.so\n";
}
#endif

#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
    return "race:RunInUiThread\n"
           "race:QThreadPrivate::finish\n"
           "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6WebEngineCore.so.6\n"
           "race:libQt6WebEngineCore.so.6\n"
           "race:libevent-2.1.so.7\n"
           "race:libfontconfig.so.1\n"
           "race:libglib-2.0.so.0\n"
           "called_from_lib:libcpp-httplib.so.0.11\n";
}
#endif
