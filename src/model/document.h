// The model document and its elements. Exactly one tScreen holds the model while the program
// runs: the ordered element list (position 0 is on top: painting goes from the last position down
// to 0, hit tests from 0 up), the resource pool and its usage table, the run settings, four window
// fonts, two dates, the file name and the editing state. New and Open clear and refill it.
//
// The document owns its elements. Order rules: new blocks, labels and clones go to position 0,
// new connectors to the end, a new compound node just before the first connector; so every
// connector comes after both blocks it joins, which the model file relies on. A block owns its
// run-time record (tNode); connectors and compound nodes only refer to elements.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/geometry.h"
#include "model/lists.h"
#include "model/node.h"
#include "model/real.h"
#include "model/resources.h"

namespace fv {

class tScreen;
class tBlock;
class tCompound;

enum tKind : std::uint8_t {
    kindImage = 0,
    kindLabel = 1,
    kindProcess = 2,
    kindSplit = 3,
    kindSync = 4,
    kindStart = 5,
    kindStop = 6,
    kindLine = 7,
    kindConnector = 8,
    kindAssemble = 9,
    kindCompound = 10
};

// "Image", "Label", "Process", ... "Compound"; empty outside 0..10.
const char *KindName(int kind);

// Font record (41 bytes in a file).
struct tFontRecord {
    std::uint32_t Colour = 0; // 0x00BBGGRR
    std::int16_t Size = 8;
    std::string FaceName = "Arial"; // at most 31 characters
    std::int16_t PixelsPerInch = 96;
    std::uint8_t Style = 0; // bit 0 bold, 1 italic, 2 underline, 3 strike-out
    bool operator==(const tFontRecord &) const = default;
};

// An element's picture. The core knows only its size; the GUI keeps the image itself.
struct tBitmap {
    int Width = 0;
    int Height = 0;
    std::shared_ptr<void> Image;
};

// Dates are days since 1 January of year 1 (day 1) with the time of day as fraction.
double DateNow();

class tElement;

// Moves the element (a compound with its members) so that its centre lies on the grid, when the
// view's grid snap is on.
void SnapElement(tElement &e, const tViewState &view);

class tElement {
public:
    // Name cut to 20 characters; the rectangle as given (a command that creates an element snaps
    // it to its view's grid); kind 0.
    tElement(int left, int top, int right, int bottom, std::string_view name);
    virtual ~tElement() = default;
    tElement(const tElement &) = delete;
    tElement &operator=(const tElement &) = delete;

    tKind Kind = kindImage;
    std::string Name;
    std::int16_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    std::uint32_t Colour = 255;
    float Magnification = 1.0f;
    std::string PictureFile; // at most 80 characters
    tCompound *Owner = nullptr;
    std::int16_t CaptionWidth = 0, CaptionHeight = 0;
    std::int16_t TextWidth = 0, TextHeight = 0;
    bool PictureLoaded = false;
    tBitmap Picture;

    virtual bool HitTest(int worldX, int worldY) const;
    virtual std::string Describe() const;
    // Cleanup before the element leaves the document: removes its connectors, leaves its owner.
    virtual void Destroy(tScreen &doc);
    virtual tBlock *AsBlock() { return nullptr; }
    const tBlock *AsBlock() const { return const_cast<tElement *>(this)->AsBlock(); }

    // The owner's bounds when owned; the picture's rectangle around the centre when it shows a
    // picture; else the stored rectangle.
    tWorldRect Bounds() const;
    int CentreX() const;
    int CentreY() const;
    // A loaded picture, on an element without owner, in a document that does not hide pictures.
    bool ShowsPicture() const;
    void Move(int dx, int dy);
    void RemoveConnectors(tScreen &doc);

private:
    friend class tScreen;
    const tScreen *Screen = nullptr; // the document it is in, set while it is there
};

class tLabel : public tElement {
public:
    tLabel(int x, int y, std::string_view text, const tFontRecord &font = {});
    tFontRecord Font;
    std::string Text; // at most 255 characters
};

class tLine : public tElement {
public:
    tLine(int left, int top, int right, int bottom);
    // The segment against horizontal and vertical probes of half-length 5; only "hit" counts.
    bool HitTest(int worldX, int worldY) const override;
};

class tConnector : public tLine {
public:
    tConnector(tElement *source, tElement *target);
    tElement *Source = nullptr; // the block the work leaves
    tElement *Target = nullptr; // the block it enters
    std::int16_t Weight = 1;
    std::int16_t AssemblyCount = 1; // zero or less: the master connector of an assembly
    std::int16_t LoadUnload = -1;   // zero or more: a carrier stop, the percent to unload
};

class tCompound : public tElement {
public:
    tCompound(int x, int y);
    std::vector<tElement *> Members;           // member order; not owned
    std::vector<std::int16_t> MemberPositions; // only while a file is read
    void AddMember(tElement *e);               // at the front; e's owner := this
    void RemoveMember(tElement *e);            // clears e's owner
    std::string Describe() const override;
    void Destroy(tScreen &doc) override; // releases every member
};

class tBlock : public tElement {
public:
    tBlock(int left, int top, int right, int bottom, std::string_view name,
           std::unique_ptr<tNode> node);
    tBlock *AsBlock() override { return this; }
    tNode &Node() { return *NodePtr; }
    const tNode &Node() const { return *NodePtr; }
    // Replaces the record (loading, templates); the new record points back to this block.
    void SetNode(std::unique_ptr<tNode> node);
    std::string Describe() const override;

private:
    std::unique_ptr<tNode> NodePtr;
};

// The five block classes. The point is the top-left corner of a new 120 x 60 box; the record
// gets the factory defaults and an all-on schedule of scheduleLength marks.
class tProcessBlock : public tBlock {
public:
    tProcessBlock(int x, int y, int scheduleLength);
    tProcess &Process() { return static_cast<tProcess &>(Node()); }
};
class tSyncBlock : public tBlock {
public:
    tSyncBlock(int x, int y, int scheduleLength);
    tSyncPoint &Sync() { return static_cast<tSyncPoint &>(Node()); }
};
class tStartBlock : public tBlock {
public:
    tStartBlock(int x, int y, int scheduleLength);
    tStartPoint &Start() { return static_cast<tStartPoint &>(Node()); }
};
class tStopBlock : public tBlock {
public:
    tStopBlock(int x, int y, int scheduleLength);
};
class tAssembleBlock : public tBlock {
public:
    tAssembleBlock(int x, int y, int scheduleLength);
    tAssemblePoint &Assemble() { return static_cast<tAssemblePoint &>(Node()); }
};

class tScreen {
public:
    tScreen(); // an empty new model
    ~tScreen();
    tScreen(const tScreen &) = delete;
    tScreen &operator=(const tScreen &) = delete;

    // Run settings.
    std::uint8_t TimeUnit = 2; // 0 "MS" .. 5 "Weeks"
    std::int16_t BlockLength = 15;
    std::int16_t BlocksPerCycle = 32;
    bool ComputeTick = true;
    tReal ClockTick = 0.1L; // 99999: not set
    std::int16_t RefreshInterval = 30;
    std::int16_t CyclesToRun = 5;
    bool IgnoreTimeLine = false;
    bool Randomize = true;
    std::int32_t Seed = 314159;

    tResourceList Pool;
    tPoolUse PoolUse;
    tFontRecord GraphFont, TableFont, SummaryFont, TimeLineFont;
    // The font a cleared model gives its four fonts: the Graph window's font as New, Open or
    // start-up last set it. Clear keeps it.
    tFontRecord DefaultFont;
    double Created = 0.0;
    double Saved = 0.0;
    bool ReservedFlag = false;
    bool Modified = false;
    std::int16_t Selected = -1;
    // "Hide Pictures": elements show their boxes instead of their pictures. A display choice, not
    // stored in the file; Clear keeps it.
    bool HidePictures = false;
    std::string FileName = "NONAME.FVG";

    // The blocks in run order, rebuilt by the network build; not owned. Clear and Delete keep it
    // free of elements that leave the document.
    std::vector<tBlock *> RunNodes;

    // The new-model state: file name, empty pool and usage, default settings, default fonts, no
    // elements. Dates, the reserved flag, modified and selected are left to the callers.
    void Clear();
    // The window fonts a new model gets (File > New, the examples, the start): graph, time line
    // and summary "Arial" 8; the table "Courier New" 10, bold and maroon, so that its columns
    // line up. The default font becomes the graph font.
    void SetNewModelFonts();

    int Count() const { return static_cast<int>(Elements.size()); }
    tElement *At(int position) const {
        return Elements.at(static_cast<std::size_t>(position)).get();
    }
    void Insert(int position, std::unique_ptr<tElement> e);
    void Append(std::unique_ptr<tElement> e);
    // Takes the element out of the list and hands it to the caller; it is not destroyed.
    std::unique_ptr<tElement> Delete(int position);
    int IndexOf(const tElement *e) const;
    // Destroy (connectors, owner, members) and delete the element at a position.
    void DestroyAt(int position);
    // Position of the first connector, or Count() when there is none.
    int FirstConnector() const;

    // Topmost element without owner under a world point, or -1.
    int ElementAt(int worldX, int worldY) const;
    // First compound node without owner, other than exclude, under a world point, or -1.
    int CompoundAt(int worldX, int worldY, const tElement *exclude) const;
    int CountKind(tKind kind) const;

private:
    std::vector<std::unique_ptr<tElement>> Elements;
};

} // namespace fv
