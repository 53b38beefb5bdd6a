/*
 * Runs statements directly on libpq and hands out rows as pointers into libpq's own memory, a
 * batch at a time. readRows picks COPY or single-row mode; both readers keep the buffers of a
 * batch until the callback returns, then free them and reuse the same array of values. After a
 * failure they go on reading and discarding until libpq has no more results, because the
 * connection takes no new statement before that. The functions at the end turn a value's text into
 * integers, money units or timestamps, and refuse text they would have to round.
 */
#include "pgrows.h"

#include <QSqlDriver>

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform::pg {

namespace {

// Call this before PQclear, since the message and SQLSTATE belong to the result; the QSqlError
// keeps copies. Without a result, the connection's last message is used and there is no SQLSTATE.
QSqlError serverError(PGconn *pg, const PGresult *r)
{
    const char *state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    return QSqlError(QStringLiteral("PostgreSQL"), QString::fromUtf8(r ? PQresultErrorMessage(r) : PQerrorMessage(pg)).trimmed(),
                     QSqlError::StatementError, state ? QString::fromLatin1(state) : QString());
}

// Reads what is left of the connection's results, so that it is idle for the next statement.
void drain(PGconn *pg)
{
    while (PGresult *r = PQgetResult(pg))
        PQclear(r);
}

// COPY takes a query as it stands only when it is one SELECT that makes no table; anything
// else (a second statement, SELECT ... INTO, another kind of statement) is read row by row
// instead of making COPY fail, which would end the transaction it runs in.
bool copyable(const QByteArray &sql)
{
    const QByteArray t = sql.trimmed();
    // The tests lean towards false: a ';' inside a literal or a column name containing "into" also
    // rules COPY out, which changes the way of reading but not the rows.
    return t.size() > 7 && qstrnicmp(t.constData(), "select", 6) == 0 && std::isspace(static_cast<unsigned char>(t[6]))
           && !t.contains(';') && !t.toLower().contains("into");
}

// Undoes COPY's text escapes of one field in place, from `p` up to its tab or the row's
// end; *next is where the next field begins, *tab whether one follows. A field of "\N"
// alone is NULL.
Value unescapeField(char *p, char *rowEnd, char **next, bool *tab)
{
    // This must be tested before unescaping. A text that really consists of a backslash and N
    // arrives with its backslash doubled, so it does not match here.
    if (rowEnd - p >= 2 && p[0] == '\\' && p[1] == 'N' && (p + 2 == rowEnd || p[2] == '\t')) {
        *tab = p + 2 < rowEnd;
        *next = *tab ? p + 3 : rowEnd;
        return {};
    }
    // Writing over the input works because an escape takes at least two bytes and yields one, so
    // `out` cannot overtake `in`.
    char *out = p;
    char *in = p;
    // Expects a character that isxdigit has accepted; setting bit 0x20 folds 'A' to 'a', so both
    // give 10.
    auto hex = [](char h) { return h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10; };
    for (; in < rowEnd && *in != '\t'; ++in) {
        if (*in != '\\' || in + 1 >= rowEnd) {
            *out++ = *in;
            continue;
        }
        const char c = *++in;
        switch (c) {
        case 'b': *out++ = '\b'; break;
        case 'f': *out++ = '\f'; break;
        case 'n': *out++ = '\n'; break;
        case 'r': *out++ = '\r'; break;
        case 't': *out++ = '\t'; break;
        case 'v': *out++ = '\v'; break;
        case 'x':
            if (in + 1 < rowEnd && std::isxdigit(static_cast<unsigned char>(in[1]))) {
                int v = hex(*++in);
                if (in + 1 < rowEnd && std::isxdigit(static_cast<unsigned char>(in[1])))
                    v = v * 16 + hex(*++in);
                *out++ = char(v);
            } else {
                *out++ = c;
            }
            break;
        default:
            // Up to three octal digits make one byte: \101 is 1 * 64 + 0 * 8 + 1 = 65, 'A'. Any
            // other character stands for itself, which is how a doubled backslash becomes one.
            if (c >= '0' && c <= '7') {
                int v = c - '0';
                for (int k = 0; k < 2 && in + 1 < rowEnd && in[1] >= '0' && in[1] <= '7'; ++k)
                    v = v * 8 + (*++in - '0');
                *out++ = char(v);
            } else {
                *out++ = c;
            }
        }
    }
    *tab = in < rowEnd;
    *next = *tab ? in + 1 : rowEnd;
    // The terminator takes the place of the tab (or the row's line feed, or libpq's own
    // terminator of the buffer), or of escapes already read.
    *out = '\0';
    // The value points into the row's buffer, so it lasts until that buffer is freed.
    return {p, int(out - p)};
}

bool readByCopy(PGconn *pg, const QByteArray &sql, int columns, int batch,
                const std::function<bool(const Value *, int)> &take, QSqlError *error)
{
    // The line feed before the parenthesis ends a trailing "--" comment in `sql`, which would
    // otherwise swallow it.
    const QByteArray copy = "COPY (" + sql + "\n) TO STDOUT";
    if (!PQsendQuery(pg, copy.constData())) {
        *error = serverError(pg, nullptr);
        return false;
    }
    PGresult *start = PQgetResult(pg);
    // A null result also counts as a failure here, and serverError then takes the connection's
    // message.
    if (PQresultStatus(start) != PGRES_COPY_OUT) {
        *error = serverError(pg, start);
        PQclear(start);
        drain(pg);
        return false;
    }
    PQclear(start);
    std::vector<Value> values(size_t(batch) * size_t(columns));
    std::vector<char *> buffers;
    buffers.reserve(size_t(batch));
    bool ok = true;
    // Passes the held rows on if nothing has failed, and frees their buffers in either case. The
    // values point into those buffers, so freeing has to come last.
    auto hand = [&] {
        if (ok && !buffers.empty() && !take(values.data(), int(buffers.size())))
            ok = false;
        for (char *b : buffers)
            PQfreemem(b);
        buffers.clear();
    };
    char *buf = nullptr;
    int len;
    while ((len = PQgetCopyData(pg, &buf, 0)) > 0) {
        // After a failure the remaining rows are still fetched, and freed unread, to bring the
        // COPY to its end.
        if (!ok) {
            PQfreemem(buf);
            continue;
        }
        // One row, ending in a line feed.
        char *rowEnd = buf + len - (buf[len - 1] == '\n' ? 1 : 0);
        char *p = buf;
        // The slot is the number of rows already held, so it must be computed before this buffer
        // is added.
        Value *row = values.data() + buffers.size() * size_t(columns);
        // Added before the fields are checked, so that `hand` frees the buffer of a malformed row
        // too.
        buffers.push_back(buf);
        int n = 0;
        bool more = columns > 0;
        while (more && n < columns)
            row[n++] = unescapeField(p, rowEnd, &p, &more);
        // Too few fields leave n short; a tab after the last expected column leaves `more` set.
        if (n != columns || more) {
            *error = QSqlError(QStringLiteral("PostgreSQL"), QStringLiteral("COPY 的一行不是 %1 列").arg(columns),
                               QSqlError::StatementError);
            ok = false;
        }
        // On a malformed row `ok` is already false, so this call frees the batch without
        // delivering the good rows held before it.
        if (!ok || int(buffers.size()) == batch)
            hand();
    }
    // Delivers a last, partly filled batch. This happens before the final status is known, so the
    // callback may get rows of a COPY that then fails.
    hand();
    if (len == -2 && ok) {
        *error = serverError(pg, nullptr);
        ok = false;
    }
    // The data stream can end normally although the statement failed; the server's verdict comes
    // with these results. An earlier error is kept, as `ok` is then already false.
    for (PGresult *r; (r = PQgetResult(pg));) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK && ok) {
            *error = serverError(pg, r);
            ok = false;
        }
        PQclear(r);
    }
    return ok;
}

bool readSingleRows(PGconn *pg, const QByteArray &sql, const std::vector<Parameter> &parameters, int columns, int batch,
                    const std::function<bool(const Value *, int)> &take, QSqlError *error)
{
    std::vector<const char *> texts;
    std::vector<int> lengths;
    for (const Parameter &p : parameters) {
        // These pointers borrow the bytes of `parameters`; a null pointer sends SQL NULL.
        texts.push_back(p ? p->constData() : nullptr);
        lengths.push_back(p ? int(p->size()) : 0);
    }
    if (!PQsendQueryParams(pg, sql.constData(), int(parameters.size()), nullptr, texts.data(), lengths.data(), nullptr, 0)) {
        *error = serverError(pg, nullptr);
        return false;
    }
    // Has to follow the send directly, before the first PQgetResult; otherwise libpq would collect
    // the whole result in memory.
    PQsetSingleRowMode(pg);
    std::vector<Value> values(size_t(batch) * size_t(columns));
    // PQgetvalue points into its PGresult, so the results of a batch stay alive until `take` has
    // returned.
    std::vector<PGresult *> held;
    held.reserve(size_t(batch));
    bool ok = true;
    auto hand = [&] {
        if (ok && !held.empty() && !take(values.data(), int(held.size())))
            ok = false;
        for (PGresult *r : held)
            PQclear(r);
        held.clear();
    };
    for (PGresult *r; (r = PQgetResult(pg));) {
        const ExecStatusType st = PQresultStatus(r);
        if (st == PGRES_SINGLE_TUPLE && ok) {
            // The row's slots are laid out for exactly `columns` values, so a result of another
            // width is refused before anything is stored.
            if (PQnfields(r) != columns) {
                *error = QSqlError(QStringLiteral("PostgreSQL"), QStringLiteral("结果有 %1 列，而不是 %2 列").arg(PQnfields(r)).arg(columns),
                                   QSqlError::StatementError);
                ok = false;
                PQclear(r);
                continue;
            }
            Value *row = values.data() + held.size() * size_t(columns);
            for (int i = 0; i < columns; ++i)
                row[i] = PQgetisnull(r, 0, i) ? Value{} : Value{PQgetvalue(r, 0, i), PQgetlength(r, 0, i)};
            held.push_back(r);
            if (int(held.size()) == batch)
                hand();
            continue;
        }
        // Single-row mode closes with an empty PGRES_TUPLES_OK, which is just cleared. Rows
        // arriving after a failure also pass through to the clear below.
        if (st != PGRES_SINGLE_TUPLE && st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK && ok) {
            *error = serverError(pg, r);
            ok = false;
        }
        PQclear(r);
    }
    // Unlike with COPY, a server error has been seen by now, so the rows still held are then freed
    // without being delivered.
    hand();
    return ok;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// Whether `n` characters from `p` are digits.
bool digits(const char *p, int n)
{
    for (int i = 0; i < n; ++i)
        if (!digit(p[i]))
            return false;
    return true;
}

} // namespace

PGconn *handleOf(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.driver())
        return nullptr;
    // Qt names the handle's type by the struct behind the typedef.
    const QVariant h = db.driver()->handle();
    // The variant stores the pointer itself, so constData is the address of a PGconn*. The
    // connection still belongs to the Qt driver and must not be closed by the caller.
    if (h.isValid() && (qstrcmp(h.typeName(), "PGconn*") == 0 || qstrcmp(h.typeName(), "pg_conn*") == 0))
        return *static_cast<PGconn *const *>(h.constData());
    return nullptr;
}

std::optional<std::vector<Column>> describe(PGconn *pg, const QByteArray &sql, int parameters, QSqlError *error)
{
    // The null type list leaves the server to infer the parameters' types. The statement is parsed
    // but not run.
    PGresult *prep = PQprepare(pg, "", sql.constData(), parameters, nullptr);
    if (PQresultStatus(prep) != PGRES_COMMAND_OK) {
        *error = serverError(pg, prep);
        PQclear(prep);
        return std::nullopt;
    }
    PQclear(prep);
    PGresult *desc = PQdescribePrepared(pg, "");
    if (PQresultStatus(desc) != PGRES_COMMAND_OK) {
        *error = serverError(pg, desc);
        PQclear(desc);
        return std::nullopt;
    }
    std::vector<Column> out;
    // Names are copied because they belong to `desc`. A statement that returns no rows gives an
    // empty list, not nullopt.
    for (int i = 0; i < PQnfields(desc); ++i)
        out.push_back({QByteArray(PQfname(desc, i)), PQftype(desc, i), PQftable(desc, i)});
    PQclear(desc);
    return out;
}

Parameter parameter(const QVariant &v)
{
    // A null text is NULL, as Qt's driver binds it.
    if (!v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isNull())
        || (v.typeId() == QMetaType::QByteArray && v.toByteArray().isNull()))
        return std::nullopt;
    if (v.typeId() == QMetaType::Bool)
        return QByteArray(v.toBool() ? "1" : "0");
    // Seventeen significant digits bring back the same double: 0.1 is sent as 0.10000000000000001.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return QByteArray::number(v.toDouble(), 'g', 17);
    return v.toString().toUtf8();
}

bool readRows(PGconn *pg, const QByteArray &sql, const std::vector<Parameter> &parameters, int columns, int batch,
              const std::function<bool(const Value *, int)> &take, QSqlError *error)
{
    *error = QSqlError();
    // A batch of zero would leave no room for a row, and the test for a full batch would not
    // match.
    batch = std::max(batch, 1);
    // COPY cannot carry bound parameters, so a statement that has some is read row by row.
    if (parameters.empty() && copyable(sql))
        return readByCopy(pg, sql, columns, batch, take, error);
    return readSingleRows(pg, sql, parameters, columns, batch, take, error);
}

bool readRows(PGconn *pg, const QByteArray &sql, const std::vector<Parameter> &parameters, int columns,
              const std::function<bool(const Value *)> &row, QSqlError *error)
{
    // With a batch of one, `take` gets exactly one row per call, so the count can be ignored.
    return readRows(pg, sql, parameters, columns, 1, [&](const Value *rows, int) { return row(rows); }, error);
}

std::optional<int64_t> integerValue(const Value &v)
{
    // Twenty characters hold the longest value that fits, -9223372036854775808.
    if (v.isNull() || v.size == 0 || v.size > 20)
        return std::nullopt;
    const char *p = v.data;
    const bool negative = *p == '-';
    const int start = negative ? 1 : 0;
    // strtoll would also accept leading spaces and a plus sign, so the characters are checked
    // first.
    if (v.size == start || !digits(p + start, v.size - start))
        return std::nullopt;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    char *end = nullptr;
    const long long n = std::strtoll(p, &end, 10);
    if (errno == ERANGE || end != p + v.size)
        return std::nullopt;
    return n;
}

std::optional<int64_t> moneyUnits(const Value &v)
{
    // NULL and unreadable text both give nullopt; a caller that must tell them apart has to ask
    // isNull first.
    if (v.isNull())
        return std::nullopt;
    const char *p = v.data;
    const int len = v.size;
    int i = 0;
    const bool negative = len > 0 && p[0] == '-';
    if (negative)
        ++i;
    __int128 units = 0;
    int whole = 0;
    for (; i < len && digit(p[i]); ++i, ++whole) {
        // Whole digits and up to four decimals run into one number: "12.5" gives 125, and the
        // padding below makes it 125000.
        units = units * 10 + (p[i] - '0');
        if (units > INT64_MAX)
            return std::nullopt;
    }
    int decimals = 0;
    if (i < len && p[i] == '.') {
        for (++i; i < len && digit(p[i]); ++i, ++decimals) {
            if (decimals < 4)
                units = units * 10 + (p[i] - '0');
            else if (p[i] != '0')
                return std::nullopt;   // a fifth decimal would be rounded
        }
    }
    // Refuses leftovers such as an exponent, and text without a digit, such as "-" or ".".
    if (i != len || whole + decimals == 0)
        return std::nullopt;
    for (int d = std::min(decimals, 4); d < 4; ++d)
        units *= 10;
    if (negative)
        units = -units;
    // The padding can push a number that passed the digit check out of range. Testing after the
    // sign is applied lets the lowest int64_t through.
    if (units > INT64_MAX || units < INT64_MIN)
        return std::nullopt;
    return int64_t(units);
}

QByteArray dateTimeText(const Value &v)
{
    if (v.isNull())
        return {};
    const char *p = v.data;
    const int len = v.size;
    // "yyyy-MM-dd"
    if (len < 10 || !digits(p, 4) || p[4] != '-' || !digits(p + 5, 2) || p[7] != '-' || !digits(p + 8, 2))
        return {};
    // A year of five digits has failed above, as its fifth character is not a hyphen.
    if (len == 10)
        return QByteArray(p, 10) + " 00:00:00.000";
    // " HH:mm:ss" and an optional fraction
    if (len < 19 || p[10] != ' ' || !digits(p + 11, 2) || p[13] != ':' || !digits(p + 14, 2) || p[16] != ':'
        || !digits(p + 17, 2))
        return {};
    QByteArray out(p, 19);
    out.reserve(23);
    out += '.';
    int i = 19, n = 0;
    if (i < len && p[i] == '.') {
        for (++i; i < len && digit(p[i]); ++i, ++n) {
            if (n < 3)
                out += p[i];
            else if (p[i] != '0')
                return {};   // finer than the millisecond
        }
        if (n == 0)
            return {};
    }
    // Pads on the right, as these are decimals: ".6" becomes ".600", and a missing fraction
    // ".000".
    for (; n < 3; ++n)
        out += '0';
    // Text left over, such as the offset "+08" or the era " BC", makes the whole value empty
    // instead of being dropped.
    return i == len ? out : QByteArray();
}

} // namespace platform::pg
