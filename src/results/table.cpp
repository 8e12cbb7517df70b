/*
 * Turns a document into column-aligned or wrapped text lines. BuildTable picks one of three
 * builders, and each fills NodeList from the document first and then walks it, so blocks appear in
 * the list's order. The Node Summary takes its line length from its header, while the two resource
 * listings wrap their items through WrapItems. TableBlockAt depends on the Node Summary starting
 * with exactly two lines before the first block, so those lines and its arithmetic must change
 * together.
 */
#include "results/table.h"

#include "engine/run_control.h"
#include "model/text.h"
#include "results/names.h"

namespace fv {

namespace {

// A column and the blank before it.
void AddColumn(std::string &line, const std::string &text) {
    line += ' ';
    line += text;
}

// An unset flag still adds its own column, because the marks carry no names and are told apart by
// position alone.
void AddMark(std::string &line, bool on) {
    AddColumn(line, Align(on ? "X" : "", 1, 1));
}

// Gives an empty text for a block that is not a start point. The cut at 14 keeps the column's
// width: with 10, 100 and 1000 the opening bracket and the three numbers with their commas take 13
// characters, so the closing bracket may be lost.
std::string GenerationText(const tNode &node) {
    const tStartPoint *start = AsStart(&node);
    if (!start)
        return {};
    std::string text = "[";
    text += SignedText("P", start->StartCount, "");
    // The braces give the three members one type for the list and refuse to compile if a member's
    // type could hold more than 32 bits.
    for (std::int32_t v : {std::int32_t{start->Priority}, std::int32_t{start->MinCargo},
                           std::int32_t{start->MaxCargo}}) {
        text += ',';
        text += IntText(v);
    }
    text += "] ";
    return Left(text, 14);
}

std::string NodeSummaryLine(const tBlock &block, int n, int lineLength) {
    const tNode &node = block.Node();
    std::string line = Align(block.Name, n, 0);
    AddColumn(line, Align(node.IsCarrier ? "Loading" : KindName(block.Kind), 10, 0));
    AddColumn(line, Align(GenerationText(node), 14, 0));
    bool finished = false;
    // The single texts are 22 wide because they stand in for three columns and their blanks: 6 + 1
    // + 6 + 1 + 8.
    switch (node.Kind) {
    case tNodeKind::AssemblePoint:
        AddColumn(line, Align("ASAP", 22, 1));
        break;
    case tNodeKind::SyncPoint:
        AddColumn(line, Align(IntText(AsSync(&node)->Gather) + " COPIES", 22, 1));
        break;
    case tNodeKind::EndPoint:
        AddColumn(line, Align("IMMEDIATE", 22, 1));
        finished = true;
        break;
    default:
        if (node.Distribution == distOneShot) {
            AddColumn(line, Align("ONE SHOT", 22, 1));
        } else {
            AddColumn(line, RealText(node.Mean, 6, 2));
            AddColumn(line, RealText(node.Variance, 6, 2));
            // Without a variance the distribution's name is left blank, but its 8 characters stay
            // so that the next column does not shift.
            AddColumn(line, Align(node.Variance == 0.0f ? "" : DistributionName(node.Distribution),
                                  8, 0));
        }
        break;
    }
    if (!finished) {
        AddColumn(line, Align(NextQueueName(node.NextQueue), 8, 0));
        if (node.IsProcess()) {
            // The heading is "Wait" but the stored flag is its opposite, hence the negation.
            AddMark(line, !node.NoQueue);
            AddMark(line, node.AlwaysAccept);
            AddMark(line, node.FinishWork);
            AddMark(line, node.CanInterrupt);
        }
    }
    return FixedWidth(line, lineLength);
}

// Adds the wrapped items without the separator after the last one.
void AddWrapped(std::vector<std::string> &lines, const std::vector<std::string> &items) {
    std::vector<std::string> wrapped = WrapItems(items, ", ", 80);
    if (wrapped.empty())
        return;
    std::string &last = wrapped.back();
    // WrapItems ends the last item with the two-character separator too; earlier lines keep
    // theirs.
    last.erase(last.size() >= 2 ? last.size() - 2 : 0);
    lines.insert(lines.end(), wrapped.begin(), wrapped.end());
}

} // namespace

std::vector<std::string> WrapItems(const std::vector<std::string> &items, std::string_view sep,
                                   int width) {
    std::vector<std::string> lines;
    for (const std::string &item : items) {
        // A line of 70 characters takes an item of 8 with a separator of 2, giving exactly 80; an
        // item of 9 starts a new line. The first item of a line is not measured. A negative width
        // is set to 0 before the unsigned comparison, where it would otherwise become huge.
        if (lines.empty() || static_cast<std::size_t>(width < 0 ? 0 : width) <
                                 lines.back().size() + item.size() + sep.size())
            lines.push_back(std::string("     ") + item + std::string(sep));
        else
            lines.back() += item + std::string(sep);
    }
    return lines;
}

tTableView BuildNodeSummary(const tScreen &doc) {
    tTableView view;
    view.Contents = tTableContents::NodeSummary;
    view.Caption = std::string("Table - ") + NodeSummaryCaption + " (Double click to edit)";
    view.NodeList = FillNodeList(doc);
    int n = 0;
    for (const tBlock *b : view.NodeList)
        if (static_cast<int>(b->Name.size()) > n)
            n = static_cast<int>(b->Name.size());
    std::string header = Align("Name", n, 0);
    AddColumn(header, Align("Type", 10, 0));
    AddColumn(header, Align("Ct,Pr,Min,Max", 14, 0));
    AddColumn(header, Align("Delay", 6, 2));
    AddColumn(header, Align("+/-", 6, 2));
    AddColumn(header, Align("Dist", 8, 0));
    AddColumn(header, Align("Next", 8, 0));
    for (const char *flag : {"Wait", "Acc", "Fin", "Intr"})
        AddColumn(header, Align(flag, 1, 1));
    const int lineLength = static_cast<int>(header.size());
    view.Lines.push_back(header);
    // TableBlockAt subtracts 2 for the header and this empty line.
    view.Lines.emplace_back();
    for (const tBlock *b : view.NodeList)
        view.Lines.push_back(NodeSummaryLine(*b, n, lineLength));
    return view;
}

tTableView BuildResourcesByNode(const tScreen &doc) {
    tTableView view;
    view.Contents = tTableContents::ResourcesByNode;
    view.Caption = std::string("Table - ") + ResourcesByNodeCaption;
    view.NodeList = FillNodeList(doc);
    for (const tBlock *b : view.NodeList) {
        const tNode &node = b->Node();
        if (!node.IsProcess())
            continue;
        if (node.Needs.Empty()) {
            view.Lines.push_back(node.Name + ": (none)");
            continue;
        }
        view.Lines.push_back(node.Name + ": " + DispositionName(node.Disposition));
        std::vector<std::string> items;
        for (const tResource &need : node.Needs.Items)
            items.push_back(Left(need.Name, 20));
        AddWrapped(view.Lines, items);
    }
    return view;
}

tTableView BuildResourcesByResource(const tScreen &doc) {
    tTableView view;
    view.Contents = tTableContents::ResourcesByResource;
    view.Caption = std::string("Table - ") + ResourcesByResourceCaption;
    view.NodeList = FillNodeList(doc);
    for (const tResource &resource : doc.Pool.Items) {
        const std::string name = Left(resource.Name, 20);
        view.Lines.push_back(name + ":");
        std::vector<std::string> items;
        for (const tBlock *b : view.NodeList) {
            const tNode &node = b->Node();
            if (!node.IsProcess())
                continue;
            // Both names are compared after the cut to 20 characters. The break lists a process
            // once even if several of its needs match.
            for (const tResource &need : node.Needs.Items)
                if (Left(need.Name, 20) == name && need.Current != 0) {
                    items.push_back(node.Name);
                    break;
                }
        }
        AddWrapped(view.Lines, items);
    }
    return view;
}

tTableView BuildTable(const tScreen &doc, tTableContents contents) {
    switch (contents) {
    case tTableContents::ResourcesByNode:
        return BuildResourcesByNode(doc);
    case tTableContents::ResourcesByResource:
        return BuildResourcesByResource(doc);
    case tTableContents::NodeSummary:
        break;
    }
    return BuildNodeSummary(doc);
}

tBlock *TableBlockAt(const tTableView &view, int mouseY, int scrollY, int textHeight) {
    if (textHeight <= 0)
        return nullptr;
    const long long row = (static_cast<long long>(mouseY) + scrollY) / textHeight - 2;
    if (row < 0 || row >= static_cast<long long>(view.NodeList.size()))
        return nullptr;
    return view.NodeList[static_cast<std::size_t>(row)];
}

} // namespace fv
