#pragma once
#include <string>
#include <string_view>

namespace jpwlib {
// zlib's CRC-32 of the bytes as an unsigned decimal number ("3421780262").
std::string crc32Text(std::string_view bytes);
// MD5 of the bytes as 32 lowercase hex digits.
std::string md5Text(std::string_view bytes);
} // namespace jpwlib
