// The one crossing between Qt's Unicode text and the model's single-byte texts (the code page of
// model/text.h). Every dialog, painter and window converts here and nowhere else. File paths on
// disk are not model texts: they stay UTF-8 through QString::fromStdString/toStdString.
#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

namespace fv {

QString ToQString(std::string_view modelText);
// Every character the code page cannot hold becomes "?" (hints and captions; typed input goes
// through CheckedModelText).
std::string FromQString(const QString &text);

// Typed text as a model text of at most maxChars characters (cut by characters, never inside
// one). Ok is false when a character has no place in the code page: Refused is it, and the
// dialog refuses the input with RefusalMessage.
struct tModelText {
    std::string Text;
    bool Ok = true;
    QString Refused;
    QString RefusalMessage() const;
};
tModelText CheckedModelText(const QString &text, std::size_t maxChars);

} // namespace fv
