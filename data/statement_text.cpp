#include "data/statement_text.h"

#include <QRegularExpression>
#include <vector>

namespace data {

QString quoteIdentifier(const QString& name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

namespace {

// A ":name" parameter in a statement: where its colon stands, and its length with the colon.
struct ParameterMark {
    qsizetype start;
    qsizetype length;
};

// The parameters of a statement in order of use. Quoted text holds none, and "::" is a cast.
std::vector<ParameterMark> parameterMarks(const QString& statement)
{
    std::vector<ParameterMark> marks;
    QChar quote;
    for (qsizetype i = 0; i < statement.size(); ++i) {
        const QChar c = statement[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            continue;
        }
        if (c != QLatin1Char(':'))
            continue;
        if (i + 1 < statement.size() && statement[i + 1] == QLatin1Char(':')) {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < statement.size() && (statement[j].isLetterOrNumber() || statement[j] == QLatin1Char('_')))
            ++j;
        if (j > i + 1) {
            marks.push_back({i, j - i});
            i = j - 1;
        }
    }
    return marks;
}

QString nameAt(const QString& statement, const ParameterMark& mark)
{
    return statement.mid(mark.start + 1, mark.length - 1);
}

} // namespace

QStringList parameterNames(const QString& statement)
{
    QStringList names;
    for (const ParameterMark& mark : parameterMarks(statement)) {
        const QString name = nameAt(statement, mark);
        if (!names.contains(name, Qt::CaseInsensitive))
            names.append(name);
    }
    return names;
}

QString positionalStatement(const QString& statement, QStringList* namesInOrder)
{
    QString out;
    out.reserve(statement.size());
    qsizetype copied = 0;
    for (const ParameterMark& mark : parameterMarks(statement)) {
        out += QStringView(statement).sliced(copied, mark.start - copied);
        out += QLatin1Char('?');
        namesInOrder->append(nameAt(statement, mark));
        copied = mark.start + mark.length;
    }
    out += QStringView(statement).sliced(copied);
    return out;
}

QString selectedTable(const QString& statement)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*select\\s+(?:(?!\\bfrom\\b).)+?\\bfrom\\s+(\"[^\"]+\"|\\[[^\\]]+\\]|[\\w.]+)"
                       "\\s*(?:$|where\\b|order\\b)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = pattern.match(statement);
    if (!m.hasMatch())
        return {};
    QString name = m.captured(1);
    if (name.startsWith(QLatin1Char('"')) || name.startsWith(QLatin1Char('[')))
        name = name.mid(1, name.size() - 2);
    return name;
}

} // namespace data
