/*
 * Converts text between Qt strings and GB18030 bytes through iconv, and measures or cuts text by
 * its length in those bytes. UTF-8 is the bridge in both directions, since the converters run
 * between UTF-8 and GB18030. Pure ASCII skips iconv, its bytes being the same in both. Cutting
 * relies on the same encoder for widths, so its result fits once encoded.
 */
#include "gb18030.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace platform {

namespace {

// One converter per thread and direction: iconv_open is far dearer than a conversion.
class Converter {
public:
    Converter(const char *to, const char *from) : cd_(iconv_open(to, from))
    {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv cannot convert to GB18030");
    }
    // Not reached when the constructor throws, so a failed descriptor is never closed.
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    // Converts all of `in`; an invalid sequence is replaced by `replacement` and skipped.
    QByteArray run(const QByteArray &in, const QByteArray &replacement, int skip) const
    {
        // Returns the descriptor to its initial state, as it is reused from call to call.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        QByteArray out;
        out.resize(in.size() * 2 + 16);
        char *src = const_cast<char *>(in.constData());
        size_t srcLeft = size_t(in.size());
        char *dst = out.data();
        size_t dstLeft = size_t(out.size());
        while (srcLeft > 0) {
            if (iconv(cd_, &src, &srcLeft, &dst, &dstLeft) != size_t(-1))
                break;
            if (errno == E2BIG) {
                // Kept as an offset because resize may move the buffer and leave `dst` dangling.
                const qsizetype used = dst - out.data();
                out.resize(out.size() * 2);
                dst = out.data() + used;
                dstLeft = size_t(out.size() - used);
            } else {   // EILSEQ or EINVAL: replace and go on
                const qsizetype used = dst - out.data();
                out.resize(used);
                out.append(replacement);
                out.resize(out.size() + qsizetype(srcLeft) * 2 + 16);
                dst = out.data() + used + replacement.size();
                dstLeft = size_t(out.size() - used - replacement.size());
                // With a skip of 1, decoding resumes at the very next byte, so one broken sequence
                // may yield several replacements.
                const size_t n = std::min(srcLeft, size_t(skip));
                src += n;
                srcLeft -= n;
            }
        }
        out.resize(dst - out.data());
        return out;
    }

private:
    iconv_t cd_;
};

const Converter &encoder()
{
    // A descriptor carries conversion state even through the const run(), so threads must not
    // share one.
    thread_local Converter c("GB18030", "UTF-8");
    return c;
}

const Converter &decoder()
{
    thread_local Converter c("UTF-8", "GB18030");
    return c;
}

bool isAscii(const QString &text)
{
    for (QChar ch : text)
        if (ch.unicode() >= 0x80)
            return false;
    return true;
}

} // namespace

int gbWidth(const QString &text)
{
    if (isAscii(text))
        return int(text.size());
    return int(toGb18030(text).size());
}

QByteArray toGb18030(const QString &text)
{
    if (isAscii(text))
        return text.toLatin1();
    // GB18030 covers all of Unicode; only a lone surrogate can fail, and becomes "?".
    return encoder().run(text.toUtf8(), QByteArray("?"), 1);
}

QString fromGb18030(const QByteArray &bytes)
{
    // The replacement is spliced into the output unconverted, so it has to be UTF-8 already.
    return QString::fromUtf8(decoder().run(bytes, QByteArray("\xEF\xBF\xBD"), 1));
}

// Stops at the first character that does not fit: "A中B" cut to 2 bytes gives "A", as 1 + 2 exceeds
// 2. A limit of zero or less gives an empty string.
QString gbLeft(const QString &text, int bytes)
{
    int used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        // A surrogate pair is measured and kept as one unit, so the cut never splits it.
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const int w = n == 1 && text.at(i).unicode() < 0x80 ? 1 : gbWidth(text.mid(i, n));
        if (used + w > bytes)
            break;
        used += w;
        i += n;
    }
    return text.left(i);
}

} // namespace platform
