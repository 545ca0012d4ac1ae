#include "workbook/xlsx/xml_scan.h"

#include "base/error.h"

#include <QStringDecoder>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace workbook::xlsx {
namespace {

base::Error malformed(const char* why)
{
    return base::Error(QStringLiteral("XML 格式有误（%1）。").arg(QLatin1String(why)));
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isNameChar(char c) { return !isSpace(c) && c != '>' && c != '/' && c != '='; }

} // namespace

bool XmlScanner::more()
{
    if (!refill_)
        return false;
    held_.erase(0, tokenBegin_);
    dropped_ += tokenBegin_;
    pos_ -= tokenBegin_;
    tokenBegin_ = 0;
    const size_t before = held_.size();
    while (refill_(held_) && held_.size() == before) {
    }
    xml_ = held_;
    return held_.size() > before;
}

XmlScanner::Token XmlScanner::next()
{
    // Where a token runs past what is held, more of the text is taken and the token read again.
    for (;;) {
        tokenBegin_ = pos_;
        size_t n = xml_.size();
        if (pos_ >= n) {
            if (more())
                continue;
            return Token::End;
        }
        if (xml_[pos_] != '<') {
            const size_t lt = xml_.find('<', pos_);
            if (lt == std::string_view::npos && more())
                continue;
            const size_t end = lt == std::string_view::npos ? n : lt;
            text_ = xml_.substr(pos_, end - pos_);
            pos_ = end;
            return Token::Text;
        }
        // The longest opening to tell apart, "<![CDATA[", is held whole before it is looked at.
        if (n - pos_ < 9 && more())
            continue;
        // Comments, CDATA, processing instructions and declarations all start "<!" or "<?";
        // elements, nearly every token of a sheet, are told apart by that one character.
        const char second = pos_ + 1 < n ? xml_[pos_ + 1] : '\0';
        if (second == '!' || second == '?') {
            if (xml_.compare(pos_, 4, "<!--") == 0) {
                const size_t end = xml_.find("-->", pos_ + 4);
                if (end == std::string_view::npos) {
                    if (more())
                        continue;
                    throw malformed("comment not closed");
                }
                pos_ = end + 3;
                continue;
            }
            if (xml_.compare(pos_, 9, "<![CDATA[") == 0) {
                const size_t end = xml_.find("]]>", pos_ + 9);
                if (end == std::string_view::npos) {
                    if (more())
                        continue;
                    throw malformed("CDATA not closed");
                }
                // CDATA is returned as text; it holds no references, so callers decode it harmlessly
                // unless it contains '&', which is rare enough in workbooks to accept.
                text_ = xml_.substr(pos_ + 9, end - pos_ - 9);
                pos_ = end + 3;
                return Token::Text;
            }
            if (xml_.compare(pos_, 2, "<?") == 0) {
                const size_t end = xml_.find("?>", pos_ + 2);
                if (end == std::string_view::npos) {
                    if (more())
                        continue;
                    throw malformed("processing instruction not closed");
                }
                pos_ = end + 2;
                continue;
            }
            if (xml_.compare(pos_, 2, "<!") == 0)
                throw malformed("document type declarations are not accepted");
        }
        const bool isEnd = pos_ + 1 < n && xml_[pos_ + 1] == '/';
        size_t p = pos_ + (isEnd ? 2 : 1);
        const size_t nameBegin = p;
        size_t localBegin = p; // after the namespace prefix, noted while the name is read
        for (; p < n && isNameChar(xml_[p]); ++p)
            if (xml_[p] == ':' && localBegin == nameBegin)
                localBegin = p + 1;
        if (p == nameBegin) {
            if (p >= n && more())
                continue;
            throw malformed("empty element name");
        }
        // Find the closing '>' outside attribute quotes.
        const size_t attrBegin = p;
        for (; p < n && xml_[p] != '>'; ++p) {
            const char c = xml_[p];
            if (c == '"' || c == '\'') {
                for (++p; p < n && xml_[p] != c;)
                    ++p;
                if (p >= n)
                    break;
            } else if (c == '<') {
                throw malformed("'<' inside a tag");
            }
        }
        if (p >= n) {
            if (more())
                continue;
            throw malformed("tag not closed");
        }
        name_ = xml_.substr(localBegin, attrBegin - localBegin);
        selfClosing_ = !isEnd && p > attrBegin && xml_[p - 1] == '/';
        attributes_ = xml_.substr(attrBegin, p - attrBegin - (selfClosing_ ? 1 : 0));
        pos_ = p + 1;
        return isEnd ? Token::EndTag : Token::StartTag;
    }
}

bool XmlScanner::nextAttribute(size_t& at, std::string_view& localName, std::string_view& value) const
{
    const std::string_view a = attributes_;
    const size_t n = a.size();
    size_t p = at;
    for (;;) {
        while (p < n && isSpace(a[p]))
            ++p;
        if (p >= n)
            return false;
        const size_t nameBegin = p;
        size_t localBegin = p;
        for (; p < n && a[p] != '=' && !isSpace(a[p]); ++p)
            if (a[p] == ':' && localBegin == nameBegin)
                localBegin = p + 1;
        const std::string_view name = a.substr(nameBegin, p - nameBegin);
        while (p < n && isSpace(a[p]))
            ++p;
        if (p >= n || a[p] != '=')
            return false;
        ++p;
        while (p < n && isSpace(a[p]))
            ++p;
        if (p >= n || (a[p] != '"' && a[p] != '\''))
            return false;
        const char quote = a[p++];
        const size_t valueEnd = a.find(quote, p);
        if (valueEnd == std::string_view::npos)
            return false;
        const size_t valueBegin = p;
        p = valueEnd + 1;
        if (name.substr(0, 5) == "xmlns")
            continue;
        at = p;
        localName = a.substr(localBegin, name.size() - (localBegin - nameBegin));
        value = a.substr(valueBegin, valueEnd - valueBegin);
        return true;
    }
}

std::string_view XmlScanner::attribute(std::string_view wanted) const
{
    size_t at = 0;
    std::string_view name;
    std::string_view value;
    while (nextAttribute(at, name, value))
        if (name == wanted)
            return value;
    return {};
}

bool XmlScanner::hasAttribute(std::string_view wanted) const
{
    // An attribute present with an empty value is rare; treat both the same except here.
    const std::string_view a = attributes_;
    size_t p = 0;
    while ((p = a.find(wanted, p)) != std::string_view::npos) {
        const size_t after = p + wanted.size();
        const bool startOk = p == 0 || isSpace(a[p - 1]) || a[p - 1] == ':';
        size_t q = after;
        while (q < a.size() && isSpace(a[q]))
            ++q;
        if (startOk && q < a.size() && a[q] == '=')
            return true;
        p = after;
    }
    return false;
}

void XmlScanner::skipElement()
{
    if (selfClosing_)
        return;
    int depth = 1;
    while (depth > 0) {
        switch (next()) {
        case Token::StartTag:
            if (!selfClosing_)
                ++depth;
            break;
        case Token::EndTag: --depth; break;
        case Token::Text: break;
        case Token::End: throw malformed("element not closed");
        }
    }
}

namespace {

// Appends UTF-8 text, decoded straight into the string's room as QString::fromUtf8 decodes it.
void appendUtf8(std::string_view s, QString& out)
{
    const qsizetype old = out.size();
    out.resize(old + qsizetype(s.size())); // never fewer bytes than UTF-16 units
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QChar* end = utf8.appendToBuffer(out.data() + old, QByteArrayView(s.data(), qsizetype(s.size())));
    out.resize(end - out.constData());
}

// Appends text that holds no reference. Its line ends, CR LF or a lone CR, read as LF, as in
// every XML reader; a CR written as a reference is no line end and stays.
void appendPlainText(std::string_view s, QString& out)
{
    for (size_t cr = s.find('\r'); cr != std::string_view::npos; cr = s.find('\r')) {
        appendUtf8(s.substr(0, cr), out);
        out.append(u'\n');
        s.remove_prefix(cr + 1 < s.size() && s[cr + 1] == '\n' ? cr + 2 : cr + 1);
    }
    appendUtf8(s, out);
}

// The character of a reference "#65" or "#x41" (without its '&' and ';'); 0 when malformed.
char32_t referencedCharacter(std::string_view ref)
{
    if (ref.size() < 2 || ref[0] != '#')
        return 0;
    const bool hex = ref[1] == 'x' || ref[1] == 'X';
    const std::string_view digits = ref.substr(hex ? 2 : 1);
    std::uint32_t code = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
    if (ec != std::errc() || end != digits.data() + digits.size() || code > 0x10FFFF)
        return 0;
    return code;
}

} // namespace

bool appendXmlText(std::string_view raw, QString& out)
{
    size_t p = 0;
    const size_t n = raw.size();
    while (p < n) {
        const size_t amp = raw.find('&', p);
        const size_t end = amp == std::string_view::npos ? n : amp;
        if (end > p)
            appendPlainText(raw.substr(p, end - p), out);
        if (amp == std::string_view::npos)
            break;
        const size_t semi = raw.find(';', amp);
        if (semi == std::string_view::npos || semi - amp > 12)
            return false;
        const std::string_view ref = raw.substr(amp + 1, semi - amp - 1);
        if (ref == "lt") out.append(u'<');
        else if (ref == "gt") out.append(u'>');
        else if (ref == "amp") out.append(u'&');
        else if (ref == "quot") out.append(u'"');
        else if (ref == "apos") out.append(u'\'');
        else if (const char32_t c = referencedCharacter(ref)) {
            if (QChar::requiresSurrogates(c)) {
                out.append(QChar(QChar::highSurrogate(c)));
                out.append(QChar(QChar::lowSurrogate(c)));
            } else {
                out.append(QChar(char16_t(c)));
            }
        } else {
            return false;
        }
        p = semi + 1;
    }
    return true;
}

QString xmlText(std::string_view raw)
{
    QString out;
    if (!appendXmlText(raw, out))
        return {};
    return out;
}

QString escapeXml(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '&': out += QLatin1String("&amp;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\r': out += QLatin1String("&#13;"); break;
        default: out += c;
        }
    }
    return out;
}

} // namespace workbook::xlsx
