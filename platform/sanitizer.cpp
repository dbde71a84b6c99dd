// Sanitizer builds: leaks inside system libraries (font caches, X and D-Bus connections)
// are not the program's to free.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVELIN_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TAVELIN_ASAN 1
#endif

#ifdef TAVELIN_ASAN
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libX11.so\n"
           "leak:libxcb.so\n";
}
#endif
