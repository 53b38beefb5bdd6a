/*
 * Converts single values between the cursor's stored form and what a server's Qt driver takes or
 * returns, and chooses the cursor kind for a result column. The dialect decides wherever engines
 * differ, mainly for money and flags. Nulls are handled before any conversion, in both directions.
 */
#include "servervalues.h"

#include "money.h"

#include <QDateTime>

namespace cursor::server {

QVariant bindValue(const QVariant &stored, Kind k, const platform::Dialect &d)
{
    if (!stored.isValid() || stored.isNull()) {
        // A typed null: some drivers need the type of the parameter.
        switch (k) {
        case Kind::Integer: case Kind::Bool: return QVariant(QMetaType::fromType<qlonglong>());
        case Kind::Real: return QVariant(QMetaType::fromType<double>());
        default: return QVariant(QMetaType::fromType<QString>());
        }
    }
    // Stored money is a whole number of units and is rebuilt as Money first, so that the dialect
    // decides how it is sent.
    switch (k) {
    case Kind::Money:
        return d.bindMoney(Money::fromUnits(stored.toLongLong()));
    case Kind::Bool:
        return d.bindBit(stored.toLongLong() != 0);
    default:
        return stored;
    }
}

QVariant storedValue(const QVariant &v, Kind k)
{
    if (!v.isValid() || v.isNull())
        return {};
    // The fixed-width text makes comparing as text the same as comparing by time.
    if (k == Kind::DateTime && v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return Cursor::toStored(v, k);
}

QVariant storedValue(const QVariant &v, Kind k, const platform::Dialect &d)
{
    // An integer is taken over unchanged: 125000 stays 125000, meaning 12.5, and must not be read
    // as an amount of 125000. Other types take the general conversion.
    if (k == Kind::Money && d.is(platform::Engine::Sqlite) && v.isValid() && !v.isNull()
        && (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int))
        return v.toLongLong();
    return storedValue(v, k);
}

Kind kindOf(const QSqlField &f, const platform::Dialect &d)
{
    // The PostgreSQL driver gives the type's OID; money arrives from SQL Server as a double.
    if (d.is(platform::Engine::Postgres))
        return kindOfPgType(unsigned(f.typeID()));
    switch (f.metaType().id()) {
    case QMetaType::Bool: return Kind::Bool;
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: return Kind::Integer;
    case QMetaType::Double: case QMetaType::Float: return d.is(platform::Engine::SqlServer) ? Kind::Money : Kind::Real;
    case QMetaType::QDateTime: case QMetaType::QDate: return Kind::DateTime;
    case QMetaType::QByteArray: return Kind::Blob;
    case QMetaType::QString: return Kind::Text;
    default: return Kind::Auto;
    }
}

// PostgreSQL's built-in types have fixed OIDs, so plain numbers suffice. Types without a case,
// including those a database defines itself, are read as text.
Kind kindOfPgType(unsigned oid)
{
    switch (oid) {
    case 16: return Kind::Bool;
    case 20: case 21: case 23: case 26: return Kind::Integer;
    case 700: case 701: return Kind::Real;
    case 1700: case 790: return Kind::Money;
    case 1082: case 1114: case 1184: return Kind::DateTime;
    case 17: return Kind::Blob;
    default: return Kind::Text;
    }
}

} // namespace cursor::server
