#pragma once

#include <QString>
#include <functional>
#include <string>
#include <string_view>

namespace workbook::xlsx {

// A forward-only tokenizer over one XML part, held in memory or read a piece at a time. It
// knows elements, attributes, text, comments, CDATA and processing instructions; a document
// type declaration is refused, so no entity can expand. Only the five predefined entities and
// character references are decoded. Names are compared without their namespace prefix.
class XmlScanner {
public:
    enum class Token { StartTag, EndTag, Text, End };
    // Appends the next piece of the text to `buffer`; false once the text has ended.
    using Refill = std::function<bool(std::string& buffer)>;

    explicit XmlScanner(std::string_view xml) : xml_(xml) {}
    // A text read piece by piece: only the token being read and what follows it are held, so a
    // name, attribute or text is valid until the next call of next() or skipElement(), and
    // offsets count from the start of what is held.
    explicit XmlScanner(Refill refill) : refill_(std::move(refill)) {}

    // Advances to the next token. Raises base::Error with a short reason on malformed input.
    Token next();

    // For StartTag / EndTag: the local name; for StartTag whether it closes itself ("<c/>").
    std::string_view name() const { return name_; }
    bool selfClosing() const { return selfClosing_; }
    // For StartTag: the raw value of an attribute (still escaped), or an empty view.
    std::string_view attribute(std::string_view localName) const;
    // For StartTag: the attributes one after another, each by its local name with its raw value;
    // namespace declarations are passed over. `at` starts at 0; false after the last one, or at
    // the first that is malformed. Reads several attributes of a tag in one pass.
    bool nextAttribute(size_t& at, std::string_view& localName, std::string_view& value) const;
    bool hasAttribute(std::string_view localName) const;
    // For Text: the raw text (still escaped).
    std::string_view rawText() const { return text_; }

    // Byte offsets of the current token in the part: [tokenBegin, tokenEnd).
    size_t tokenBegin() const { return tokenBegin_; }
    size_t tokenEnd() const { return pos_; }
    // Moves on to just after the end tag that matches the current start tag.
    void skipElement();
    // Repositions the scanner (an offset of a token start).
    void seek(size_t offset) { pos_ = offset; }
    // True when the whole text is held: names, attributes and texts stay valid as it moves on.
    bool holdsWholeText() const { return !refill_; }
    // Where what is held begins in the whole text: tokenBegin() + heldFrom() is a token's offset
    // in the text read piece by piece.
    size_t heldFrom() const { return dropped_; }
    // For StartTag / EndTag: the tag as it stands in the text.
    std::string_view token() const { return xml_.substr(tokenBegin_, pos_ - tokenBegin_); }

private:
    // Holds more of a text read piece by piece, dropping what lies before the current token.
    bool more();

    Refill refill_;
    std::string held_;
    std::string_view xml_;
    size_t pos_ = 0;
    size_t tokenBegin_ = 0;
    size_t dropped_ = 0;
    std::string_view name_;
    std::string_view attributes_;
    std::string_view text_;
    bool selfClosing_ = false;
};

// Decodes entities and character references of raw XML text (or an attribute value) into
// `out`, appended, with line ends read as LF. Returns false for a malformed reference.
bool appendXmlText(std::string_view raw, QString& out);
QString xmlText(std::string_view raw); // empty on malformed input
// Escapes text for an element's content or an attribute value (cell texts: escapeXmlString).
QString escapeXml(const QString& text);

// Strips the namespace prefix of a name.
inline std::string_view localName(std::string_view name)
{
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

} // namespace workbook::xlsx
