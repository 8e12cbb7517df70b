/*
 * Converts between Qt's UTF-16 strings and the model's texts of one byte per character, leaving
 * the lookup to ModelCharToUnicode and UnicodeToModelChar. Both conversions out of Qt walk the
 * text with ForEachCharacter and differ in how they treat a character without a byte: FromQString
 * writes a question mark, CheckedModelText gives up the whole text.
 */
#include "editor/model_text.h"

#include <QList>

#include "model/text.h"

namespace fv {

QString ToQString(std::string_view modelText) {
    QString out;
    out.reserve(static_cast<qsizetype>(modelText.size()));
    // Goes through unsigned char because a plain char may be signed, and bytes from 128 up would
    // then turn negative.
    for (char ch : modelText)
        out += QChar(static_cast<char16_t>(ModelCharToUnicode(static_cast<unsigned char>(ch))));
    return out;
}

namespace {

// The characters of the text one by one (a surrogate pair is one character).
template<class F> void ForEachCharacter(const QString &text, F &&visit) {
    // A surrogate without its partner is visited as a character of its own.
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        qsizetype length = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            length = 2;
        }
        if (!visit(c, text.mid(i, length)))
            return;
        i += length - 1;
    }
}

} // namespace

std::string FromQString(const QString &text) {
    std::string out;
    ForEachCharacter(text, [&](char32_t c, const QString &) {
        const int b = UnicodeToModelChar(c);
        out += static_cast<char>(b < 0 ? '?' : b);
        return true;
    });
    return out;
}

QString tModelText::RefusalMessage() const {
    // Named by its code: the message itself is a model text and cannot show it either.
    const char32_t c = Refused.toUcs4().value(0);
    // At least four hex digits, filled with zeros: 0x3B1 gives 03B1.
    const QString code = QString("%1").arg(static_cast<uint>(c), 4, 16, QChar('0')).toUpper();
    return QString("The character U+%1 cannot be stored in a model: names and texts hold "
                   "Western European letters, digits and signs only.")
        .arg(code);
}

tModelText CheckedModelText(const QString &text, std::size_t maxChars) {
    tModelText out;
    ForEachCharacter(text, [&](char32_t c, const QString &shown) {
        const int b = UnicodeToModelChar(c);
        if (b < 0) {
            out.Ok = false;
            out.Refused = shown;
            out.Text.clear();
            return false;
        }
        // A full text does not end the walk, so an unstorable character is refused even when it
        // lies beyond maxChars.
        if (out.Text.size() < maxChars)
            out.Text += static_cast<char>(b);
        return true;
    });
    return out;
}

} // namespace fv
