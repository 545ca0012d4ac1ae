/*
 * Parses a semicolon-separated list of key=value pairs into ordered items, and quotes values so
 * that parse reads them back unchanged. parse walks the text once with a single index. A key runs
 * to '=' or ';'. A value is either quoted, with a doubled quote as an escape, or runs to the next
 * ';' and is trimmed. Segments without '=' go to a separate bare list. Repeated keys, compared
 * without regard to case, keep the first key's place and the last value; value and contains look
 * keys up the same way.
 */
#include "data/connection_string.h"

namespace data {

ConnectionString ConnectionString::parse(const QString& text)
{
    ConnectionString cs;
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Each pass consumes one segment together with its closing ';'.
    while (i < n) {
        // Key: up to '=' or ';'. "==" inside a key stands for one '='.
        QString key;
        while (i < n && text[i] != QLatin1Char(';')) {
            if (text[i] == QLatin1Char('=')) {
                // For example, "a==b=c" yields the key "a=b" with the value "c".
                if (i + 1 < n && text[i + 1] == QLatin1Char('=')) {
                    key += QLatin1Char('=');
                    i += 2;
                    continue;
                }
                break;
            }
            key += text[i++];
        }
        // No '=' was reached, so "Trusted;" becomes the bare entry "Trusted". Empty segments such
        // as ";;" are dropped, and ++i steps over the ';' or past the end.
        if (i >= n || text[i] == QLatin1Char(';')) {
            const QString bare = key.trimmed();
            if (!bare.isEmpty())
                cs.bare_.append(bare);
            ++i;
            continue;
        }
        ++i; // '='
        // Only spaces are skipped here, so a quote after "= " still opens a quoted value.
        while (i < n && text[i] == QLatin1Char(' '))
            ++i;
        QString value;
        if (i < n && (text[i] == QLatin1Char('"') || text[i] == QLatin1Char('\''))) {
            const QChar quote = text[i++];
            bool closed = false;
            while (i < n) {
                if (text[i] == quote) {
                    // A doubled quote stands for one: 'it''s' gives it's.
                    if (i + 1 < n && text[i + 1] == quote) {
                        value += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += text[i++];
            }
            // Whatever follows the closing quote up to the ';' is tolerated and ignored.
            while (i < n && text[i] != QLatin1Char(';'))
                ++i;
            // With no closing quote the loop has read to the end, ';' included, so "Pwd='a;X=1"
            // gives the value "'a;X=1" with its quote kept.
            if (!closed)
                value = quote + value;
        } else {
            while (i < n && text[i] != QLatin1Char(';'))
                value += text[i++];
            value = value.trimmed();
        }
        ++i; // ';'
        key = key.trimmed();
        if (key.isEmpty())
            continue;
        // "A=1;a=2" leaves one item, keyed "A", with the value "2".
        bool replaced = false;
        for (Item& item : cs.items_) {
            if (item.key.compare(key, Qt::CaseInsensitive) == 0) {
                item.value = value;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            cs.items_.append({key, value});
    }
    return cs;
}

QString ConnectionString::value(const QString& key) const
{
    for (const Item& item : items_)
        if (item.key.compare(key, Qt::CaseInsensitive) == 0)
            return item.value;
    // A missing key and an empty value both give an empty string; contains tells them apart.
    return {};
}

bool ConnectionString::contains(const QString& key) const
{
    for (const Item& item : items_)
        if (item.key.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString ConnectionString::quoteValue(const QString& value)
{
    // A leading '=' would join the key: "Password==x" reads as the key "Password=x".
    const bool plain = !value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('"'))
                       && !value.contains(QLatin1Char('\'')) && !value.startsWith(QLatin1Char('='))
                       && value == value.trimmed();
    if (plain)
        return value;
    // Only '"' is doubled, because a single quote inside double quotes does not close the value:
    // 'say "hi"' becomes "say ""hi""" in quotes.
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace data
