/*
 * Builds, queries and tears down the model document. The list in tScreen owns the elements, while
 * connectors, compounds, clone links and RunNodes hold bare pointers to them, so an element must
 * be unhooked before it is freed. That is the job of Destroy, which drops attached connectors,
 * closes the clone ring and leaves the owner; Delete only takes the element off the list, and
 * DestroyAt runs both in the right order. Bounds and centres are asked of the outermost owner, so
 * a member of a compound answers with the compound's place.
 */
#include "model/document.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "model/errors.h"
#include "model/text.h"

namespace fv {

namespace {

constexpr std::size_t NameCapacity = 20;
// Owner chains are one level deep in any model the editor makes; a file could hold a cycle.
constexpr int MaxOwnerDepth = 64;

// Without an owner this is the element itself. In a cycle of owners the walk ends after 64 steps
// on whichever element it has reached, so callers still get a valid reference.
const tElement &Outermost(const tElement &e) {
    const tElement *p = &e;
    for (int depth = 0; p->Owner != nullptr && depth < MaxOwnerDepth; ++depth)
        p = p->Owner;
    return *p;
}

// Narrows to the 16 bits a coordinate is stored in; values outside the range wrap instead of being
// clamped, so 40000 becomes -25536.
std::int16_t Coord(long long v) {
    return static_cast<std::int16_t>(v);
}

// Days from 1 January of year 1 (proleptic Gregorian), that day counting as 1.
long long DayNumber(long long year, unsigned month, unsigned day) {
    // January and February count as the last months of the year before, which puts the leap day at
    // the very end of the shifted year.
    year -= month <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are shifted by 399 first to round down to
    // their 400-year era.
    long long era = (year >= 0 ? year : year - 399) / 400;
    long long yoe = year - era * 400;
    long long mp = (month + 9) % 12;
    // With March as month 0, (153 * mp + 2) / 5 gives the days before the month: 31 for April (mp
    // 1), 61 for May (mp 2).
    long long doy = (153 * mp + 2) / 5 + day - 1;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the shifted year is 1969: era 4, yoe 369, doy 306, doe 135080. 4 * 146097 +
    // 135080 - 719468 is 0, so the function returns 719163.
    long long sinceEpoch = era * 146097 + doe - 719468; // days since 1970-01-01
    return sinceEpoch + 719163;                         // 1970-01-01 is day 719163 from 0001-01-01
}

// The names joined with ", ", ending in "..." before the name that would reach 247 characters.
std::string JoinNames(const std::vector<tElement *> &elements) {
    std::string text;
    bool first = true;
    for (const tElement *e : elements) {
        if (e->Name.size() + text.size() >= 247) {
            text += "...";
            break;
        }
        if (!first)
            text += ", ";
        text += e->Name;
        first = false;
    }
    return text;
}

// Destroys every element of a document that is emptied at once. The elements leave the list
// first, so no Destroy finds a connector or clone link to repair in it (each would search the
// whole list, and start over after every connector it removes); compounds go before the other
// elements, so that a member does not search its owner's member list. Every element is still
// destroyed once before any is freed, so the links between them are cut as DestroyAt cuts them.
void DestroyAll(std::vector<std::unique_ptr<tElement>> &elements, tScreen &doc) {
    std::vector<std::unique_ptr<tElement>> leaving = std::move(elements);
    elements.clear();
    for (const auto &e : leaving)
        if (e->Kind == kindCompound)
            e->Destroy(doc);
    for (const auto &e : leaving)
        if (e->Kind != kindCompound)
            e->Destroy(doc);
}

} // namespace

const char *KindName(int kind) {
    // Indexed by the tKind value, so the order here must match the enum; a new kind needs a name
    // here and a higher limit in the check below.
    static const char *const names[] = {"Image",     "Label",    "Process", "Split",
                                        "Sync",      "Start",    "Stop",    "Line",
                                        "Connector", "Assemble", "Compound"};
    if (kind < 0 || kind > 10)
        return "";
    return names[kind];
}

// The day and the time are local, not UTC; at noon the fraction is 0.5.
double DateNow() {
    std::timespec ts{};
    std::timespec_get(&ts, TIME_UTC);
    std::time_t now = ts.tv_sec;
    std::tm local{};
    localtime_r(&now, &local);
    long long day = DayNumber(local.tm_year + 1900LL, static_cast<unsigned>(local.tm_mon + 1),
                              static_cast<unsigned>(local.tm_mday));
    double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
                     static_cast<double>(ts.tv_nsec) / 1e9;
    // A leap second (23:59:60) would make the fraction reach 1 and show the next day; the cap
    // keeps it within today.
    return static_cast<double>(day) + std::min(seconds, 86399.999) / 86400.0;
}

// ---- tElement

tElement::tElement(int left, int top, int right, int bottom, std::string_view name)
    : Name(fv::Left(name, NameCapacity)) {
    Left = Coord(left);
    Top = Coord(top);
    Right = Coord(right);
    Bottom = Coord(bottom);
}

// An element outside a document has no Screen, so the hide setting does not apply to it.
bool tElement::ShowsPicture() const {
    return PictureLoaded && !(Screen && Screen->HidePictures) && Owner == nullptr;
}

tWorldRect tElement::Bounds() const {
    const tElement &e = Outermost(*this);
    if (e.ShowsPicture()) {
        // Magnification scales the area, so the sides grow by its square root: a 200 x 100 picture
        // at 4 has s = 2, half sides 200 and 100, and covers 400 x 200 around the centre.
        long double s = std::sqrt(static_cast<long double>(e.Magnification));
        // A file may hold any magnification; the half sides stay within the world's range.
        long long h = std::clamp(RoundHalfEven(s * e.Picture.Height / 2.0L), 0LL, 65535LL);
        long long w = std::clamp(RoundHalfEven(s * e.Picture.Width / 2.0L), 0LL, 65535LL);
        int cx = e.CentreX();
        int cy = e.CentreY();
        return {static_cast<int>(cx - w), static_cast<int>(cy - h), static_cast<int>(cx + w),
                static_cast<int>(cy + h)};
    }
    // Returned as stored: a line drawn leftwards or upwards has Left > Right or Top > Bottom, so
    // callers must not assume an order.
    return {e.Left, e.Top, e.Right, e.Bottom};
}

// Taken from the stored rectangle, not from Bounds, which itself calls this to place a picture.
int tElement::CentreX() const {
    const tElement &e = Outermost(*this);
    return (e.Left + e.Right) / 2;
}

int tElement::CentreY() const {
    const tElement &e = Outermost(*this);
    return (e.Top + e.Bottom) / 2;
}

// Shifts only this element's stored rectangle. Members of a compound keep theirs, but while owned
// they report the compound's bounds and so appear to follow.
void tElement::Move(int dx, int dy) {
    Left = Coord(Left + dx);
    Right = Coord(Right + dx);
    Top = Coord(Top + dy);
    Bottom = Coord(Bottom + dy);
}

// The edges count as inside, and min and max accept a rectangle whose sides are swapped.
bool tElement::HitTest(int worldX, int worldY) const {
    tWorldRect b = Bounds();
    return std::min(b.Left, b.Right) <= worldX && worldX <= std::max(b.Left, b.Right) &&
           std::min(b.Top, b.Bottom) <= worldY && worldY <= std::max(b.Top, b.Bottom);
}

std::string tElement::Describe() const {
    return KindName(Kind);
}

void tElement::RemoveConnectors(tScreen &doc) {
    bool found = true;
    while (found) {
        found = false;
        for (int i = 0; i < doc.Count(); ++i) {
            auto *c = dynamic_cast<tConnector *>(doc.At(i));
            if (c != nullptr && c != this && (c->Source == this || c->Target == this)) {
                // Off the list first, so that the connector's own cleanup cannot find it again.
                // That cleanup may remove further connectors, which makes the index stale; hence
                // the scan starts over until a pass finds none.
                std::unique_ptr<tElement> gone = doc.Delete(i);
                gone->Destroy(doc);
                found = true;
                break;
            }
        }
    }
}

// Cuts the links to this element but neither takes it off the list nor frees it; DestroyAt does
// that afterwards.
void tElement::Destroy(tScreen &doc) {
    RemoveConnectors(doc);
    if (tBlock *self = AsBlock()) {
        // Leave any clone ring still pointing here: the member linked to this block takes over
        // its link, and a member left linked to itself is no clone any more.
        for (int i = 0; i < doc.Count(); ++i) {
            tBlock *other = doc.At(i)->AsBlock();
            if (other == nullptr || other == self || other->Node().CloneLink != self)
                continue;
            // In a ring A, B, C, destroying B links A to C. In a ring of two, A would get a link
            // to itself, so it is cleared instead.
            tBlock *next = self->Node().CloneLink;
            other->Node().CloneLink = next == other ? nullptr : next;
        }
        // Only after the loop, which hands this link on to each block that points here.
        self->Node().CloneLink = nullptr;
    }
    if (Owner != nullptr)
        Owner->RemoveMember(this);
    Picture = tBitmap{};
    PictureLoaded = false;
}

// ---- tLabel, tLine, tConnector

tLabel::tLabel(int x, int y, std::string_view text, const tFontRecord &font)
    : tElement(x, y, x + 120, y + 60, ""), Font(font), Text(fv::Left(text, 255)) {
    Kind = kindLabel;
}

tLine::tLine(int left, int top, int right, int bottom) : tElement(left, top, right, bottom, "") {
    Kind = kindLine;
}

// Uses the line's own end points rather than Bounds, since the box around a slanted line is mostly
// empty space.
bool tLine::HitTest(int worldX, int worldY) const {
    constexpr int probe = 5;
    tPointR a{static_cast<long double>(Left), static_cast<long double>(Top)};
    tPointR b{static_cast<long double>(Right), static_cast<long double>(Bottom)};
    long double x = worldX, y = worldY;
    tPointR p;
    // Two probes are needed because one parallel to the line does not cross it. For a level line
    // at y = 100 and a click at y = 103, the vertical probe from 108 to 98 is the one that hits.
    if (Intersect({x + probe, y}, {x - probe, y}, a, b, p) == isHit)
        return true;
    return Intersect({x, y + probe}, {x, y - probe}, a, b, p) == isHit;
}

tConnector::tConnector(tElement *source, tElement *target)
    : tLine(0, 0, 0, 0), Source(source), Target(target) {
    Kind = kindConnector;
}

// ---- tCompound

tCompound::tCompound(int x, int y) : tElement(x, y, x + 120, y + 60, "Compound") {
    Kind = kindCompound;
}

void tCompound::AddMember(tElement *e) {
    if (e == nullptr || e == this)
        return;
    // Leaving the former owner first keeps an element in one compound at a time. Adding a present
    // member again just moves it to the front, without a duplicate.
    if (e->Owner != nullptr)
        e->Owner->RemoveMember(e);
    Members.insert(Members.begin(), e);
    e->Owner = this;
}

// The owner is cleared only if it is this compound, so a stale entry cannot detach an element that
// now belongs to another.
void tCompound::RemoveMember(tElement *e) {
    std::erase(Members, e);
    if (e != nullptr && e->Owner == this)
        e->Owner = nullptr;
}

std::string tCompound::Describe() const {
    return std::string(KindName(Kind)) + ": '" + Name + "' " + CutTo(JoinNames(Members), 60);
}

// The members stay in the document as free elements; only the grouping ends. Calling RemoveMember
// here would change the list while it is being walked.
void tCompound::Destroy(tScreen &doc) {
    // What RemoveMember does for each member, in one pass.
    for (tElement *e : Members)
        if (e != nullptr && e->Owner == this)
            e->Owner = nullptr;
    Members.clear();
    MemberPositions.clear();
    tElement::Destroy(doc);
}

// ---- tBlock and its kinds

tBlock::tBlock(int left, int top, int right, int bottom, std::string_view name,
               std::unique_ptr<tNode> node)
    : tElement(left, top, right, bottom, name), NodePtr(std::move(node)) {
    // The node must not be null. It receives the name already cut to 20 characters; this is a
    // one-time copy, and a later change of the element's Name does not reach it from here.
    NodePtr->Element = this;
    NodePtr->Name = Name;
}

// A null record is ignored, so Node() stays valid. The new record must be of the type this block
// class expects, because Process(), Start() and the like cast without a check. Its name and clone
// link are kept as they come.
void tBlock::SetNode(std::unique_ptr<tNode> node) {
    if (!node)
        return;
    NodePtr = std::move(node);
    NodePtr->Element = this;
}

std::string tBlock::Describe() const {
    std::string text = std::string(KindName(Kind)) + ": '" + Name + "'";
    if (Kind != kindProcess)
        return text;
    const tNode &n = Node();
    if (n.CloneLink != nullptr)
        text = "Cloned " + text;
    if (!n.Needs.Empty())
        text += std::string("  ") + DispositionName(n.Disposition) + ": " +
                CutTo(n.Needs.ListText(), 60);
    return text;
}

tProcessBlock::tProcessBlock(int x, int y, int scheduleLength)
    : tBlock(x, y, x + 120, y + 60, "Process", std::make_unique<tProcess>(scheduleLength)) {
    Kind = kindProcess;
    tProcess &p = Process();
    p.NextQueue = nqShortest;
    p.Mean = 5.0f;
    p.Variance = 1.0f;
    p.InChart = true;
}

tSyncBlock::tSyncBlock(int x, int y, int scheduleLength)
    : tBlock(x, y, x + 120, y + 60, "ReSync", std::make_unique<tSyncPoint>(scheduleLength)) {
    Kind = kindSync;
    Sync().Gather = 0;
}

tStartBlock::tStartBlock(int x, int y, int scheduleLength)
    : tBlock(x, y, x + 120, y + 60, "Start", std::make_unique<tStartPoint>(scheduleLength)) {
    Kind = kindStart;
    tStartPoint &s = Start();
    s.Priority = 15;
    s.StartCount = 1;
    s.MinCargo = 0;
    s.MaxCargo = 0;
    s.Mean = 5.0f;
    s.Variance = 1.0f;
}

tStopBlock::tStopBlock(int x, int y, int scheduleLength)
    : tBlock(x, y, x + 120, y + 60, "Stop", std::make_unique<tEndPoint>(scheduleLength)) {
    Kind = kindStop;
}

tAssembleBlock::tAssembleBlock(int x, int y, int scheduleLength)
    : tBlock(x, y, x + 120, y + 60, "Assemble", std::make_unique<tAssemblePoint>(scheduleLength)) {
    Kind = kindAssemble;
    tAssemblePoint &a = Assemble();
    a.Priority = 15;
    a.StartCount = 1;
    a.Mean = 0.0f;
    a.Variance = 0.0f;
}

// ---- tScreen

tScreen::tScreen() {
    // Clear leaves the selection and the modified flag alone, so they are set here as well.
    Clear();
    Selected = -1;
    Modified = false;
}

// Done in the body, while the other members still exist, because each Destroy is handed this
// document.
tScreen::~tScreen() {
    RunNodes.clear();
    DestroyAll(Elements, *this);
}

void tScreen::Clear() {
    FileName = "NONAME.FVG";
    Pool.Clear();
    PoolUse = tPoolUse{};
    TimeUnit = 2;
    BlockLength = 15;
    BlocksPerCycle = 32;
    ComputeTick = true;
    ClockTick = 0.1L;
    RefreshInterval = 30;
    CyclesToRun = 5;
    IgnoreTimeLine = false;
    Randomize = true;
    Seed = 314159;
    // DefaultFont must hold the wanted font before Clear is called; a later change to it does not
    // reach these four.
    GraphFont = TableFont = SummaryFont = TimeLineFont = DefaultFont;
    // DestroyAll bypasses Delete, which otherwise drops blocks from RunNodes, so the run order has
    // to be emptied by hand.
    RunNodes.clear();
    DestroyAll(Elements, *this);
}

void tScreen::SetNewModelFonts() {
    tFontRecord graph;
    graph.FaceName = "Arial";
    graph.Size = 8;
    tFontRecord table = graph;
    table.FaceName = "Courier New";
    table.Size = 10;
    table.Style = 1;
    // The colour is stored as 0x00BBGGRR, so 0x80 in the lowest byte is a half-bright red.
    table.Colour = 0x000080;
    DefaultFont = GraphFont = TimeLineFont = SummaryFont = graph;
    TableFont = table;
}

// A position equal to Count() appends. On a bad position the exception also frees the element,
// since it was passed in by value.
void tScreen::Insert(int position, std::unique_ptr<tElement> e) {
    if (position < 0 || position > Count())
        throw ListIndexError("List index out of bounds (" + std::to_string(position) + ")");
    if (e)
        e->Screen = this;
    Elements.insert(Elements.begin() + position, std::move(e));
}

void tScreen::Append(std::unique_ptr<tElement> e) {
    if (e)
        e->Screen = this;
    Elements.push_back(std::move(e));
}

std::unique_ptr<tElement> tScreen::Delete(int position) {
    if (position < 0 || position >= Count())
        throw ListIndexError("List index out of bounds (" + std::to_string(position) + ")");
    auto at = Elements.begin() + position;
    std::unique_ptr<tElement> e = std::move(*at);
    Elements.erase(at);
    // Elements outside the document no longer follow its hide setting, and RunNodes must not keep
    // a block the caller may free.
    e->Screen = nullptr;
    if (tBlock *b = e->AsBlock())
        std::erase(RunNodes, b);
    return e;
}

int tScreen::IndexOf(const tElement *e) const {
    for (std::size_t i = 0; i < Elements.size(); ++i)
        if (Elements[i].get() == e)
            return static_cast<int>(i);
    return -1;
}

// A position outside the list makes At throw before anything is changed.
void tScreen::DestroyAt(int position) {
    tElement *e = At(position);
    e->Destroy(*this);
    // Destroy removed connectors, which moves the positions after them.
    int now = IndexOf(e);
    // The pointer Delete returns is dropped, which frees the element.
    if (now >= 0)
        Delete(now);
}

// With no connectors the result is Count(), which Insert accepts as a position, so callers need no
// special case.
int tScreen::FirstConnector() const {
    for (std::size_t i = 0; i < Elements.size(); ++i)
        if (Elements[i]->Kind == kindConnector)
            return static_cast<int>(i);
    return Count();
}

int tScreen::ElementAt(int wx, int wy) const {
    for (std::size_t i = 0; i < Elements.size(); ++i) {
        const tElement &e = *Elements[i];
        // Members are skipped because they report their owner's bounds and would otherwise be hit
        // in its place.
        if (e.Owner == nullptr && e.HitTest(wx, wy))
            return static_cast<int>(i);
    }
    return -1;
}

int tScreen::CompoundAt(int wx, int wy, const tElement *exclude) const {
    for (std::size_t i = 0; i < Elements.size(); ++i) {
        const tElement *e = Elements[i].get();
        // A null exclude leaves out nothing, as the list elements compared with it are real
        // objects.
        if (e != exclude && e->Owner == nullptr && dynamic_cast<const tCompound *>(e) != nullptr &&
            e->HitTest(wx, wy))
            return static_cast<int>(i);
    }
    return -1;
}

int tScreen::CountKind(tKind kind) const {
    int n = 0;
    for (const auto &e : Elements)
        n += e->Kind == kind ? 1 : 0;
    return n;
}

void SnapElement(tElement &e, const tViewState &view) {
    tWorldRect r{e.Left, e.Top, e.Right, e.Bottom};
    view.SnapToGrid(r);
    // Only the shift of the top-left corner is taken from the snapped rectangle, so the element
    // keeps its width and height.
    e.Move(r.Left - e.Left, r.Top - e.Top);
}

} // namespace fv
