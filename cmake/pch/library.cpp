// The library that owns the precompiled header of the packages' libraries
// (KESTROVA_PCH in kestrova.cmake): it compiles only the header.
