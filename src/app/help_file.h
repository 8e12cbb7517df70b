// The help file "HELP.HLP": the written help of the program, one HTML page per topic, packed by
// the build into a Qt binary resource. A page names its help context, its title and its index
// keywords in its head:
//   <title>Table window</title>
//   <meta name="context" content="150">
//   <meta name="keywords" content="table; listing; parameters">
// and "contents.txt" lists the pages in the order of the contents tree, indented two blanks per
// level. The file is mapped under a root of its own for as long as the tHelpFile lives, so the
// pages' links and pictures resolve as "qrc:" URLs.
#pragma once

#include <vector>

#include <QString>
#include <QStringList>
#include <QUrl>

namespace fv {

struct tHelpTopic {
    QString Page;         // "table_window.html"
    QString Title;        // from <title>
    int Context = 0;      // 0: a page without a context number
    int Depth = 0;        // level in the contents tree
    QStringList Keywords; // index entries
};

class tHelpFile {
public:
    explicit tHelpFile(const QString &fileName);
    ~tHelpFile();
    tHelpFile(const tHelpFile &) = delete;
    tHelpFile &operator=(const tHelpFile &) = delete;

    bool IsOpen() const { return Open; }
    const QString &FileName() const { return Name; }
    // The pages in contents order (pages missing from contents.txt follow, by title).
    const std::vector<tHelpTopic> &Topics() const { return List; }
    const tHelpTopic *TopicOfContext(int context) const;
    const tHelpTopic *TopicOfPage(const QString &page) const;
    QUrl UrlOf(const tHelpTopic &topic) const;
    // The page a URL of this file shows, or none.
    const tHelpTopic *TopicOfUrl(const QUrl &url) const;
    // Every index keyword once, sorted without regard to case.
    QStringList Keywords() const;
    // The topics a keyword leads to: those whose keywords or title contain the text (letter
    // case ignored), the ones with a keyword equal to it or starting with it first.
    std::vector<const tHelpTopic *> Search(const QString &text) const;

private:
    QString Name;
    QString Root;
    bool Open = false;
    std::vector<tHelpTopic> List;
};

} // namespace fv
