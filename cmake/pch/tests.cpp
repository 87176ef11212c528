// The executable that owns the precompiled header of the packages' tests
// (KESTROVA_PCH in kestrova.cmake): it compiles only the header, and
// GoogleTest's main links it.
