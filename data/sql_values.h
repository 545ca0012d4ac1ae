#pragma once

#include "data/provider.h"

#include <QVariant>

namespace data {

// A value as Qt SQL binds it.
QVariant toVariant(const Value& v);

// A value read by Qt SQL, as a field of that type holds it.
Value fromVariant(const QVariant& var, FieldType type);

// The field type of a column Qt SQL reports with that meta type.
FieldType fieldTypeOfMeta(int metaTypeId);

} // namespace data
