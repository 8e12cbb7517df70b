/*
 * Sizes and joins a listing's lines for the clipboard; ListTextSize and ClipboardText both count
 * two line-end characters per line and one closing zero, so they must change together.
 */
#include "results/text_export.h"

namespace fv {

std::size_t ListTextSize(const std::vector<std::string> &lines) {
    std::size_t size = 1;
    for (const std::string &line : lines)
        size += line.size() + 2;
    return size;
}

std::size_t TableTextSize(const std::vector<std::string> &lines) {
    return lines.empty() ? 0 : ListTextSize(lines);
}

std::string ClipboardText(const std::vector<std::string> &lines) {
    std::string text;
    text.reserve(ListTextSize(lines));
    for (const std::string &line : lines) {
        text += line;
        text += "\r\n";
    }
    text += '\0';
    return text;
}

} // namespace fv
