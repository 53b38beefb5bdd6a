/*
 * Turns bytes into checksum text without keeping any state between calls; an MD5 that OpenSSL
 * cannot compute comes back as an empty string.
 */
#include "digest.h"

#include <openssl/evp.h>
#include <zlib.h>

namespace jpwlib {

std::string crc32Text(std::string_view bytes)
{
    uLong crc = ::crc32(0L, Z_NULL, 0);
    // zlib takes the length as uInt: feed very long texts in pieces.
    for (size_t done = 0; done < bytes.size();) {
        // The cap of 2^30 keeps the cast from cutting the length; empty input skips the loop and
        // gives "0".
        uInt n = uInt(std::min<size_t>(bytes.size() - done, 1u << 30));
        crc = ::crc32(crc, reinterpret_cast<const Bytef *>(bytes.data() + done), n);
        done += n;
    }
    return std::to_string(static_cast<unsigned long>(crc & 0xFFFFFFFFul));
}

std::string md5Text(std::string_view bytes)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_md5(), nullptr))
        return {};
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        // High half first, so 0x0A gives "0a".
        out += hex[md[i] >> 4];
        out += hex[md[i] & 15];
    }
    return out;
}

} // namespace jpwlib
