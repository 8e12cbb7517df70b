// The plain-text form of a listing, as the clipboard takes it: every line
// followed by a carriage return and a line feed, then one terminating zero
// byte. The Table window, the Parts on Hand list and the Resource Use list hand
// their lines over in this form.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace fv {

// A listing as a window or a list dialog shows it.
struct tListing {
    std::string Caption;
    std::vector<std::string> Lines;
};

// 1 + the sum of (line length + 2): the size of the text of a list dialog (also
// for no lines).
std::size_t ListTextSize(const std::vector<std::string> &lines);
// The Table window's size: as ListTextSize, but 0 when there are no lines
// (nothing is copied).
std::size_t TableTextSize(const std::vector<std::string> &lines);
// The lines, each ended by "\r\n", then the zero byte; size() is
// ListTextSize(lines).
std::string ClipboardText(const std::vector<std::string> &lines);

} // namespace fv
