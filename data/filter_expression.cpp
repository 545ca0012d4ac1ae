#include "data/filter_expression.h"

#include "data/messages.h"
#include "data/row_store.h"

#include <QRegularExpression>
#include <cmath>

namespace data {

namespace {

enum class Op { Eq, Ne, Lt, Gt, Le, Ge, Like, NotLike, IsNull, IsNotNull };

struct Literal {
    enum class Kind { Text, Number, Null } kind = Kind::Null;
    QString text;
    double number = 0;
};

} // namespace

struct FilterExpression::Node {
    enum class Kind { And, Or, Not, Compare } kind = Kind::Compare;
    std::unique_ptr<Node> left, right; // Not uses left
    int field = -1;
    Op op = Op::Eq;
    Literal literal;
    Qt::CaseSensitivity textCase = Qt::CaseInsensitive;
    QRegularExpression like;
};

namespace {

using Node = FilterExpression::Node;

class Parser {
public:
    Parser(const QString& text, const std::vector<FieldInfo>& fields, Qt::CaseSensitivity textCase)
        : s_(text), fields_(fields), textCase_(textCase)
    {
    }

    std::unique_ptr<Node> parseAll()
    {
        auto node = parseOr();
        skipBlanks();
        if (pos_ < s_.size())
            fail(QStringLiteral("unexpected text '%1'").arg(s_.mid(pos_, 20)));
        return node;
    }

    // Where the last quoted text began.
    qsizetype quoteAt() const { return quoteAt_; }

private:
    [[noreturn]] void fail(const QString& what) const
    {
        throw invalidFilter(s_, what);
    }

    void skipBlanks()
    {
        while (pos_ < s_.size() && s_[pos_].isSpace())
            ++pos_;
    }

    bool keyword(const char* word)
    {
        skipBlanks();
        const QLatin1StringView w(word);
        if (s_.mid(pos_, w.size()).compare(w, Qt::CaseInsensitive) != 0)
            return false;
        const qsizetype end = pos_ + w.size();
        if (end < s_.size() && (s_[end].isLetterOrNumber() || s_[end] == QLatin1Char('_')))
            return false;
        pos_ = end;
        return true;
    }

    std::unique_ptr<Node> join(Node::Kind kind, std::unique_ptr<Node> l, std::unique_ptr<Node> r)
    {
        auto n = std::make_unique<Node>();
        n->kind = kind;
        n->left = std::move(l);
        n->right = std::move(r);
        return n;
    }

    std::unique_ptr<Node> parseOr()
    {
        auto left = parseAnd();
        while (keyword("or"))
            left = join(Node::Kind::Or, std::move(left), parseAnd());
        return left;
    }

    std::unique_ptr<Node> parseAnd()
    {
        auto left = parseNot();
        while (keyword("and"))
            left = join(Node::Kind::And, std::move(left), parseNot());
        return left;
    }

    std::unique_ptr<Node> parseNot()
    {
        // Each NOT and '(' parses one level deeper: a text of thousands of them must end in an
        // error, not in a stack overflow.
        if (++depth_ > kMaxNesting)
            fail(QStringLiteral("nested more than %1 levels deep").arg(kMaxNesting));
        std::unique_ptr<Node> node;
        skipBlanks();
        if (keyword("not")) {
            node = join(Node::Kind::Not, parseNot(), nullptr);
        } else if (pos_ < s_.size() && s_[pos_] == QLatin1Char('(')) {
            ++pos_;
            node = parseOr();
            skipBlanks();
            if (pos_ >= s_.size() || s_[pos_] != QLatin1Char(')'))
                fail(QStringLiteral("missing ')'"));
            ++pos_;
        } else {
            node = parseComparison();
        }
        --depth_;
        return node;
    }

    int parseField()
    {
        skipBlanks();
        QString name;
        if (pos_ < s_.size() && s_[pos_] == QLatin1Char('[')) {
            const qsizetype close = s_.indexOf(QLatin1Char(']'), pos_);
            if (close < 0)
                fail(QStringLiteral("missing ']'"));
            name = s_.mid(pos_ + 1, close - pos_ - 1);
            pos_ = close + 1;
        } else {
            const qsizetype start = pos_;
            while (pos_ < s_.size() && !s_[pos_].isSpace() && !QStringLiteral("=<>!()'").contains(s_[pos_]))
                ++pos_;
            name = s_.mid(start, pos_ - start);
        }
        if (name.isEmpty())
            fail(QStringLiteral("a field name is missing"));
        for (size_t i = 0; i < fields_.size(); ++i)
            if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return static_cast<int>(i);
        throw fieldNotFound(name);
    }

    Op parseOp()
    {
        skipBlanks();
        static const struct { const char* text; Op op; } symbols[] = {
            {"<>", Op::Ne}, {"!=", Op::Ne}, {"<=", Op::Le}, {">=", Op::Ge},
            {"=", Op::Eq},  {"<", Op::Lt},  {">", Op::Gt},
        };
        for (const auto& sym : symbols) {
            const QLatin1StringView t(sym.text);
            if (s_.mid(pos_, t.size()) == t) {
                pos_ += t.size();
                return sym.op;
            }
        }
        if (keyword("like"))
            return Op::Like;
        if (keyword("not")) {
            if (keyword("like"))
                return Op::NotLike;
            fail(QStringLiteral("LIKE expected after NOT"));
        }
        if (keyword("is")) {
            const bool negated = keyword("not");
            if (!keyword("null"))
                fail(QStringLiteral("NULL expected after IS"));
            return negated ? Op::IsNotNull : Op::IsNull;
        }
        fail(QStringLiteral("a comparison operator is missing"));
    }

    Literal parseLiteral()
    {
        skipBlanks();
        Literal lit;
        if (pos_ < s_.size() && s_[pos_] == QLatin1Char('\'')) {
            quoteAt_ = pos_;
            ++pos_;
            for (;;) {
                if (pos_ >= s_.size())
                    fail(QStringLiteral("unterminated quoted value"));
                if (s_[pos_] == QLatin1Char('\'')) {
                    if (pos_ + 1 < s_.size() && s_[pos_ + 1] == QLatin1Char('\'')) {
                        lit.text += QLatin1Char('\'');
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                lit.text += s_[pos_++];
            }
            lit.kind = Literal::Kind::Text;
            return lit;
        }
        if (keyword("null"))
            return lit;
        const qsizetype start = pos_;
        while (pos_ < s_.size() && !s_[pos_].isSpace() && s_[pos_] != QLatin1Char(')'))
            ++pos_;
        const QString word = s_.mid(start, pos_ - start);
        bool ok = false;
        lit.number = word.toDouble(&ok);
        if (!ok)
            fail(QStringLiteral("'%1' is neither a quoted value nor a number").arg(word));
        lit.kind = Literal::Kind::Number;
        lit.text = word;
        return lit;
    }

    std::unique_ptr<Node> parseComparison()
    {
        auto n = std::make_unique<Node>();
        n->textCase = textCase_;
        n->field = parseField();
        n->op = parseOp();
        if (n->op == Op::IsNull || n->op == Op::IsNotNull)
            return n;
        n->literal = parseLiteral();
        if (n->op == Op::Like || n->op == Op::NotLike) {
            QString pattern;
            for (const QChar c : n->literal.text) {
                if (c == QLatin1Char('%') || c == QLatin1Char('*'))
                    pattern += QStringLiteral(".*");
                else if (c == QLatin1Char('_') || c == QLatin1Char('?'))
                    pattern += QLatin1Char('.');
                else
                    pattern += QRegularExpression::escape(QString(c));
            }
            QRegularExpression::PatternOptions options = QRegularExpression::DotMatchesEverythingOption;
            if (textCase_ == Qt::CaseInsensitive)
                options |= QRegularExpression::CaseInsensitiveOption;
            n->like = QRegularExpression(QRegularExpression::anchoredPattern(pattern), options);
        }
        return n;
    }

    const QString& s_;
    const std::vector<FieldInfo>& fields_;
    const Qt::CaseSensitivity textCase_;
    qsizetype pos_ = 0;
    qsizetype quoteAt_ = -1;
    static constexpr int kMaxNesting = 200;
    int depth_ = 0;
};

int compareNumbers(double a, double b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

bool holds(Op op, int cmp)
{
    switch (op) {
    case Op::Eq: return cmp == 0;
    case Op::Ne: return cmp != 0;
    case Op::Lt: return cmp < 0;
    case Op::Gt: return cmp > 0;
    case Op::Le: return cmp <= 0;
    case Op::Ge: return cmp >= 0;
    default: return false;
    }
}

// `valueOf(field)` reads one value of the row under test.
template <class ValueOf>
bool evaluate(const Node& n, const ValueOf& valueOf)
{
    switch (n.kind) {
    case Node::Kind::And: return evaluate(*n.left, valueOf) && evaluate(*n.right, valueOf);
    case Node::Kind::Or: return evaluate(*n.left, valueOf) || evaluate(*n.right, valueOf);
    case Node::Kind::Not: return !evaluate(*n.left, valueOf);
    case Node::Kind::Compare: break;
    }
    const Value v = valueOf(n.field);
    if (n.op == Op::IsNull)
        return v.isNull();
    if (n.op == Op::IsNotNull)
        return !v.isNull();
    if (n.literal.kind == Literal::Kind::Null)
        return n.op == Op::Eq ? v.isNull() : (n.op == Op::Ne ? !v.isNull() : false);
    if (v.isNull())
        return false; // a missing value compares with nothing, as in SQL
    if (n.op == Op::Like || n.op == Op::NotLike)
        return n.like.match(v.toText()).hasMatch() == (n.op == Op::Like);
    if (n.literal.kind == Literal::Kind::Number) {
        double d = 0;
        if (v.isNumeric() || v.kind() == ValueKind::Boolean)
            return holds(n.op, compareNumbers(v.toFloat(), n.literal.number));
        if (parseNumber(v.toText(), &d))
            return holds(n.op, compareNumbers(d, n.literal.number));
        return holds(n.op, v.toText().compare(n.literal.text, n.textCase));
    }
    // A quoted text: equality compares the text forms; ordering compares numbers as numbers.
    if (n.op != Op::Eq && n.op != Op::Ne && v.isNumeric()) {
        double d = 0;
        if (v.kind() == ValueKind::DateTime ? parseDateTime(n.literal.text, &d) : parseNumber(n.literal.text, &d))
            return holds(n.op, compareNumbers(v.toFloat(), d));
    }
    return holds(n.op, v.toText().compare(n.literal.text, n.textCase));
}

} // namespace

FilterExpression::FilterExpression(std::unique_ptr<Node> root) : root_(std::move(root)) {}
FilterExpression::~FilterExpression() = default;

std::unique_ptr<FilterExpression> FilterExpression::parse(const QString& text, const std::vector<FieldInfo>& fields,
                                                          Qt::CaseSensitivity textCase)
{
    Parser parser(text, fields, textCase);
    std::unique_ptr<FilterExpression> expr(new FilterExpression(parser.parseAll()));
    const Node& root = *expr->root_;
    if (root.kind == Node::Kind::Compare && root.op == Op::Eq && root.literal.kind == Literal::Kind::Text)
        expr->quoteAt_ = parser.quoteAt();
    return expr;
}

std::unique_ptr<FilterExpression> FilterExpression::withOtherQuotedText(const QString& ownText, const QString& text) const
{
    if (quoteAt_ < 0 || text.size() <= quoteAt_ || QStringView(text).left(quoteAt_) != QStringView(ownText).left(quoteAt_)
        || text[quoteAt_] != QLatin1Char('\''))
        return nullptr;
    // The quoted text, '' inside for a quote, must close at the end of `text`; anything else
    // is left to the parser and its errors.
    QString literal;
    literal.reserve(text.size() - quoteAt_);
    qsizetype i = quoteAt_ + 1;
    for (;; ++i) {
        if (i >= text.size())
            return nullptr;
        if (text[i] == QLatin1Char('\'')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\'')) {
                literal += QLatin1Char('\'');
                ++i;
                continue;
            }
            break;
        }
        literal += text[i];
    }
    if (i + 1 != text.size())
        return nullptr;
    auto node = std::make_unique<Node>();
    node->field = root_->field;
    node->op = Op::Eq;
    node->textCase = root_->textCase;
    node->literal.kind = Literal::Kind::Text;
    node->literal.text = std::move(literal);
    std::unique_ptr<FilterExpression> expr(new FilterExpression(std::move(node)));
    expr->quoteAt_ = quoteAt_;
    return expr;
}

bool FilterExpression::matches(const std::vector<Value>& row) const
{
    return evaluate(*root_, [&row](int field) -> const Value& { return row[static_cast<size_t>(field)]; });
}

bool FilterExpression::matches(const RowStore& rows, std::uint32_t row) const
{
    return evaluate(*root_, [&rows, row](int field) { return rows.value(row, field); });
}

std::optional<FilterExpression::Equality> FilterExpression::simpleEquality() const
{
    if (root_->kind == Node::Kind::Compare && root_->op == Op::Eq && root_->literal.kind == Literal::Kind::Text
        && root_->textCase == Qt::CaseInsensitive)
        return Equality{root_->field, root_->literal.text.toCaseFolded()};
    return std::nullopt;
}

QString FilterExpression::equalityKey(const Value& v)
{
    return v.toText().toCaseFolded();
}

} // namespace data
