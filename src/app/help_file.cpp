/*
 * Maps a packed help file into the Qt resource tree and turns its pages into one list of topics,
 * built in the constructor and not changed afterwards. The lookups by context, page, URL and text
 * walk that list, so its order also decides which of several matches comes first. The topic
 * pointers they hand out point into the list and are good only while the tHelpFile lives.
 */
#include "app/help_file.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QResource>

namespace fv {

namespace {

// A file that cannot be opened reads as empty text, so without contents.txt the pages simply end
// up sorted by title.
QString ReadText(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// Matches only when name stands directly before content and both values are in double quotes;
// otherwise the result is empty.
QString MetaOf(const QString &html, const QString &name) {
    const QRegularExpression re(
        QStringLiteral("<meta\\s+name=\"%1\"\\s+content=\"([^\"]*)\"").arg(name),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(html);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString TitleOf(const QString &html) {
    static const QRegularExpression re(QStringLiteral("<title>([^<]*)</title>"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(html);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

} // namespace

// The object's address in the root keeps two help files that are open together apart. When the
// file is missing or cannot be registered, Open stays false and the list stays empty.
tHelpFile::tHelpFile(const QString &fileName)
    : Name(fileName)
    , Root(QStringLiteral("/help-%1").arg(reinterpret_cast<quintptr>(this), 0, 16)) {
    if (!QFile::exists(fileName) || !QResource::registerResource(fileName, Root))
        return;
    Open = true;
    const QString base = ":" + Root + "/";
    std::vector<tHelpTopic> pages;
    for (const QString &page : QDir(base).entryList({"*.html"}, QDir::Files, QDir::Name)) {
        const QString html = ReadText(base + page);
        tHelpTopic t;
        t.Page = page;
        t.Title = TitleOf(html);
        if (t.Title.isEmpty())
            t.Title = page;
        t.Context = MetaOf(html, "context").toInt();
        for (const QString &k : MetaOf(html, "keywords").split(';', Qt::SkipEmptyParts))
            if (!k.trimmed().isEmpty())
                t.Keywords << k.trimmed();
        pages.push_back(t);
    }
    // The contents tree first, in its order; what it leaves out at the end.
    for (const QString &line : ReadText(base + "contents.txt").split('\n')) {
        if (line.trimmed().isEmpty() || line.trimmed().startsWith('#'))
            continue;
        // The leading blanks give the level: four blanks before the page name make indent 4 and
        // Depth 2, and an odd blank is rounded away.
        const int indent = static_cast<int>(line.indexOf(line.trimmed()));
        const auto at = std::find_if(pages.begin(), pages.end(),
                                     [&](const tHelpTopic &t) { return t.Page == line.trimmed(); });
        if (at == pages.end())
            continue;
        at->Depth = indent / 2;
        List.push_back(*at);
        // Taking the page out leaves only unlisted pages for the sort below, and a second line
        // with the same name finds nothing.
        pages.erase(at);
    }
    std::sort(pages.begin(), pages.end(), [](const tHelpTopic &a, const tHelpTopic &b) {
        return a.Title.compare(b.Title, Qt::CaseInsensitive) < 0;
    });
    List.insert(List.end(), pages.begin(), pages.end());
}

tHelpFile::~tHelpFile() {
    if (Open)
        QResource::unregisterResource(Name, Root);
}

// Pages without a number carry context 0, so 0 must not be looked up: it would find the first of
// those.
const tHelpTopic *tHelpFile::TopicOfContext(int context) const {
    if (context <= 0)
        return nullptr;
    for (const tHelpTopic &t : List)
        if (t.Context == context)
            return &t;
    return nullptr;
}

const tHelpTopic *tHelpFile::TopicOfPage(const QString &page) const {
    for (const tHelpTopic &t : List)
        if (t.Page == page)
            return &t;
    return nullptr;
}

QUrl tHelpFile::UrlOf(const tHelpTopic &topic) const {
    return QUrl("qrc:" + Root + "/" + topic.Page);
}

const tHelpTopic *tHelpFile::TopicOfUrl(const QUrl &url) const {
    const QString path = url.path();
    // The slash after the root keeps a root that merely begins with the same characters from
    // matching.
    if (!path.startsWith(Root + "/"))
        return nullptr;
    return TopicOfPage(path.mid(Root.size() + 1));
}

// Of spellings that differ only in case, the first one in topic order is kept.
QStringList tHelpFile::Keywords() const {
    QStringList all;
    for (const tHelpTopic &t : List)
        for (const QString &k : t.Keywords)
            if (!all.contains(k, Qt::CaseInsensitive))
                all << k;
    std::sort(all.begin(), all.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return all;
}

// A topic takes the rank of its best keyword: for "tab", the keyword "table" gives 2 and "stable"
// gives 1. The title counts only when no keyword matches, with rank 0. The stable sort keeps topic
// order within a rank. Blank text matches every topic.
std::vector<const tHelpTopic *> tHelpFile::Search(const QString &text) const {
    const QString wanted = text.trimmed();
    std::vector<std::pair<int, const tHelpTopic *>> found;
    for (const tHelpTopic &t : List) {
        int rank = -1;
        for (const QString &k : t.Keywords) {
            if (k.compare(wanted, Qt::CaseInsensitive) == 0)
                rank = std::max(rank, 3);
            else if (k.startsWith(wanted, Qt::CaseInsensitive))
                rank = std::max(rank, 2);
            else if (k.contains(wanted, Qt::CaseInsensitive))
                rank = std::max(rank, 1);
        }
        if (rank < 0 && t.Title.contains(wanted, Qt::CaseInsensitive))
            rank = 0;
        if (rank >= 0)
            found.emplace_back(rank, &t);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto &a, const auto &b) { return a.first > b.first; });
    std::vector<const tHelpTopic *> out;
    for (const auto &f : found)
        out.push_back(f.second);
    return out;
}

} // namespace fv
