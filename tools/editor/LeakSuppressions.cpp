// fontconfig keeps a few hundred bytes from its own initialisation that it never frees and no
// longer points to; the editor's panel (drawn in the bundle) initialises it. That is the
// library's, not ours: leak checking stays on for everything else. Only sanitizer builds read
// this.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
