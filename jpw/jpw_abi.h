#pragma once
// The C interface of "JPW.DLL", shared by the library and its loader.
// Texts are UTF-8 and NUL-terminated. A returned char * belongs to the caller, who hands it
// back to jpw_free; a NULL text argument counts as empty.

#ifdef __cplusplus
extern "C" {
#endif

// Raised whenever an entry changes its meaning; the loader refuses any other version.
#define JPW_ABI_VERSION 1

// X(return type, name, parameter list) for every entry, in one place, so the library's
// definitions and the loader's pointers cannot disagree.
#define JPW_ENTRIES(X)                                                                     \
    X(int, jpw_abi_version, (void))                                                        \
    X(void, jpw_free, (char *text))                                                        \
    X(void, jpw_iniSetFileName, (const char *path))                                        \
    X(void, jpw_iniSet, (const char *section, const char *path))                           \
    X(void, jpw_iniSetSection, (const char *section))                                      \
    X(char *, jpw_iniRead, (const char *key, const char *defaultValue))                    \
    X(int, jpw_iniWrite, (const char *key, const char *value))                             \
    X(int, jpw_parsePortSettings,                                                          \
      (const char *text, int *baud, char *parity, int *dataBits, int *stopBits))           \
    X(char *, jpw_comopen, (int portNumber, const char *settings))                         \
    X(int, jpw_comwrite, (const char *handle, const unsigned char *bytes, int length))     \
    X(void, jpw_comclose, (const char *handle))                                            \
    X(char *, jpw_comerror, (void))                                                        \
    X(char *, jpw_GetPort, (int kind))                                                     \
    X(char *, jpw_portDevice, (const char *portName))                                      \
    X(char *, jpw_CRC32String, (const char *text))                                         \
    X(char *, jpw_MD5String, (const char *text))

#ifdef __cplusplus
}
#endif
