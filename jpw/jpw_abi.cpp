// The library's C entry points (filled in with the INI, serial and digest functions).
extern "C" __attribute__((visibility("default"))) int jpw_abi_version() { return 1; }
