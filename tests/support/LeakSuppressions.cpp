// fontconfig keeps a few hundred bytes from its own initialisation that it never frees and no
// longer points to; that is the library's, not ours. Leak checking stays on for everything else.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
