/*
 * Converts between the program's Value and the QVariant that Qt SQL binds and reads, and maps a
 * driver's column meta type to a field type. Dates are held as day numbers counted from oleEpoch,
 * with the time of day as the fraction. Reading converts by the field's declared type first and
 * falls back to the variant's own type, so a stored value that does not parse as its declared type
 * is kept as text rather than lost.
 */
#include "data/sql_values.h"

#include <QDateTime>

namespace data {

namespace {

double oleDateOf(const QDateTime& dt)
{
    const qint64 days = oleEpoch.daysTo(dt.date());
    // Milliseconds since midnight over the 86400000 of a day give the fraction: 06:00 is 0.25.
    const double time = dt.time().msecsSinceStartOfDay() / 86400000.0;
    // Before 1899-12-30 the days count back and the time of day still forwards: -1.25 is
    // 1899-12-29 06:00.
    return days < 0 ? static_cast<double>(days) - time : static_cast<double>(days) + time;
}

} // namespace

QVariant toVariant(const Value& v)
{
    switch (v.kind()) {
    case ValueKind::Null: return QVariant();
    case ValueKind::Text:
    case ValueKind::Error:
        // Qt SQL binds a null QString as NULL; an empty text (null read as text) must stay ''.
        return v.textValue().isNull() ? QStringLiteral("") : v.textValue();
    case ValueKind::Integer: return QVariant::fromValue<qlonglong>(v.toInteger());
    case ValueKind::Float: return v.toFloat();
    case ValueKind::Boolean: return v.toBool();
    // Dates are bound as the text Value gives for them, not as a QDateTime.
    case ValueKind::DateTime: return v.toText();
    case ValueKind::Binary: {
        // Qt SQL binds null bytes as NULL; no bytes stay a value of no bytes.
        const QByteArray bytes = v.bytes();
        return bytes.isNull() ? QByteArray("") : bytes;
    }
    }
    return {};
}

Value fromVariant(const QVariant& var, FieldType type)
{
    // A null reads as the null Value whatever the field type.
    if (var.isNull())
        return {};
    switch (type) {
    case FieldType::Integer: {
        bool ok = false;
        const qlonglong i = var.toLongLong(&ok);
        // A value that does not convert, such as 'abc' in an integer column, is kept as text.
        if (ok)
            return Value::integer(i);
        return Value::text(var.toString());
    }
    case FieldType::Float: {
        bool ok = false;
        const double d = var.toDouble(&ok);
        return ok ? Value::number(d) : Value::text(var.toString());
    }
    case FieldType::Boolean: {
        // Any other value is false only when, trimmed and lowered, it is empty, '0', 'false' or
        // 'f'; ' No ' therefore reads as true.
        if (var.typeId() == QMetaType::Bool)
            return Value::boolean(var.toBool());
        const QString s = var.toString().trimmed().toLower();
        return Value::boolean(!(s.isEmpty() || s == QLatin1String("0") || s == QLatin1String("false")
                                || s == QLatin1String("f")));
    }
    case FieldType::DateTime: {
        if (var.typeId() == QMetaType::QDateTime)
            return Value::dateTime(oleDateOf(var.toDateTime()));
        // A date alone is a whole day number with no time fraction.
        if (var.typeId() == QMetaType::QDate)
            return Value::dateTime(static_cast<double>(oleEpoch.daysTo(var.toDate())));
        double ole = 0;
        if (parseDateTime(var.toString(), &ole))
            return Value::dateTime(ole);
        return Value::text(var.toString());
    }
    default: break;
    }
    // Text, Variant and any other field type take the variant's own type.
    switch (var.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return Value::integer(var.toLongLong());
    case QMetaType::Double: return Value::number(var.toDouble());
    case QMetaType::Bool: return Value::boolean(var.toBool());
    case QMetaType::QByteArray: return Value::binary(var.toByteArray());
    default: return Value::text(var.toString());
    }
}

FieldType fieldTypeOfMeta(int metaTypeId)
{
    switch (metaTypeId) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort: return FieldType::Integer;
    case QMetaType::Double:
    case QMetaType::Float: return FieldType::Float;
    case QMetaType::Bool: return FieldType::Boolean;
    case QMetaType::QDate:
    case QMetaType::QDateTime: return FieldType::DateTime;
    case QMetaType::QString: return FieldType::Text;
    // Every meta type not listed, byte arrays among them, becomes Variant.
    default: return FieldType::Variant;
    }
}

} // namespace data
