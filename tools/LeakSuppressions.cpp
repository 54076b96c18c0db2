// fontconfig keeps a few hundred bytes from its own initialisation that it never frees and no
// longer points to (the panel that snapshot and editor draw initialises it); that is the
// library's, not ours. Leak checking stays on for everything else
// (this only matters in sanitizer builds, where the leak checker asks for it).
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

// The command's stderr is its one-line message; keep the leak checker's statistics out of it.
extern "C" const char* __lsan_default_options();
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
