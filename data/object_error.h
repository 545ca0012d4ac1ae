#pragma once

#include "base/error.h"

namespace data {

// Errors raised by a named data-access object read "<name>: <text>".
inline base::Error objectError(const QString& objectName, const QString& text)
{
    return base::Error(objectName.isEmpty() ? text : objectName + QStringLiteral(": ") + text);
}

} // namespace data
