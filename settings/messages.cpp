#include "settings/messages.h"

namespace settings {

base::Error conversionUnavailable(const char* from, const char* to)
{
    return base::Error(
        QStringLiteral("the conversion from %1 to %2 is not available").arg(QLatin1String(from), QLatin1String(to)));
}

base::Error noGbkCode(char32_t code)
{
    return base::Error(QStringLiteral("the character '%1' (U+%2) has no GBK code")
                           .arg(QString::fromUcs4(&code, 1),
                                QString::number(static_cast<uint>(code), 16).rightJustified(4, u'0').toUpper()));
}

base::Error zeroByteInValue(qsizetype position)
{
    return base::Error(QStringLiteral("the byte 0x00 at position %1 cannot be stored in a settings value").arg(position));
}

} // namespace settings
