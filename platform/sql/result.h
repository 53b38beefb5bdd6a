#pragma once
// The outcome of a data step that can fail: its value, or the error that stopped it.
// Data steps return these and show nothing; windows turn an error into a message.
//
//     platform::Result<int> closed = closeShift(db, ...);
//     if (!closed)
//         reportDbError(closed.error());
//
// An error keeps every part of the server's report (driver text, database text, native
// code), whether the connection to the server was lost on the way (a step that failed so
// may be tried again on a new connection), and where in the program it happened.

#include <QSqlError>
#include <QString>
#include <QVariantList>

#include <optional>
#include <source_location>
#include <utility>

class QSqlDatabase;
class QSqlDriver;
class QSqlQuery;

namespace platform {

class DbError {
public:
    // No error.
    DbError() = default;
    // The error as the driver reported it; `connectionLost` as the caller knows it.
    explicit DbError(const QSqlError &error, bool connectionLost = false,
                     std::source_location where = std::source_location::current());

    // A failed statement on `db` (or of `query`): the connection is asked whether it is
    // still there, so a server gone away is told apart from a refused statement.
    static DbError of(const QSqlError &error, const QSqlDatabase &db,
                      std::source_location where = std::source_location::current());
    static DbError of(const QSqlQuery &query, std::source_location where = std::source_location::current());
    // A step's own failure, with no server text (a missing file, a rule of the program).
    static DbError message(const QString &text, QSqlError::ErrorType type = QSqlError::UnknownError,
                           std::source_location where = std::source_location::current());

    bool isValid() const { return error_.isValid() || lost_; }
    QSqlError::ErrorType type() const { return error_.type(); }
    QString driverText() const { return error_.driverText(); }
    QString databaseText() const { return error_.databaseText(); }
    QString nativeErrorCode() const { return error_.nativeErrorCode(); }
    bool isConnectionLost() const { return lost_; }
    const std::source_location &location() const { return where_; }
    // "file:line" of where it happened, for logs.
    QString where() const;

    // The whole text for a message or a log: the server's own words first.
    QString text() const;
    QSqlError sqlError() const { return error_; }

private:
    QSqlError error_;
    bool lost_ = false;
    std::source_location where_;
};

// Whether the error says the connection to the server is gone (the server ended the
// session, the network failed, the server shut down), from its type and native code.
bool isConnectionLoss(const QSqlError &error);
// Whether the driver's connection is known to be broken (PostgreSQL: libpq's status).
bool isConnectionBroken(const QSqlDriver *driver);

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(DbError error) : error_(std::move(error)) {}

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }

    // Only on success.
    T &value() & { return *value_; }
    const T &value() const & { return *value_; }
    T &&value() && { return std::move(*value_); }
    T &operator*() & { return *value_; }
    const T &operator*() const & { return *value_; }
    T *operator->() { return &*value_; }
    const T *operator->() const { return &*value_; }
    T valueOr(T fallback) const { return value_ ? *value_ : std::move(fallback); }

    // Only on failure.
    const DbError &error() const { return error_; }

private:
    std::optional<T> value_;
    DbError error_;
};

// A step that yields nothing but success or its error.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(DbError error) : failed_(true), error_(std::move(error)) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const DbError &error() const { return error_; }

private:
    bool failed_ = false;
    DbError error_;
};

using Status = Result<void>;

// Prepares and runs a statement with its values bound in order; the error names the caller.
Status run(QSqlQuery &q, const QString &sql, const QVariantList &values = {},
           std::source_location where = std::source_location::current());

} // namespace platform
