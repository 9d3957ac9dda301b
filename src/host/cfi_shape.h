// CFIShape: one host shape and the tree it forms. Every drawing, picture,
// embedded object, text box and frame of a story becomes a tree of these:
// a group or canvas holds its child shapes, the top-level shapes of a story
// sit in its TextStore and travel with each written TBlock, and the shapes of
// a header or footer slot are laid out on its pages. The drawing import fills
// a shape, the text store moves its anchor, the text-box replay reads the
// captured w:txbxContent into the shape's own blocks, and the object writer
// and the header and footer layout place it; all of them use this one type.
// What only the drawing import needs (its DrawingML and VML models) hangs off
// `drawing`, a type that the drawing import defines. Whoever builds a tree
// bounds its depth (releasing a tree recurses through it).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mw {

struct TBlock;
struct ShapeDrawingState;
class CDocData;
class CFIShape;
class CObject;

using ShapeList = std::vector<std::shared_ptr<CFIShape>>;

class CFIShape {
  public:
    // Bits of `flags`.
    // A group or canvas: its children are shapes.
    static constexpr uint32_t kGroup = 0x1;
    // In the line of text.
    static constexpr uint32_t kInline = 0x2;
    // An anchored top-level shape; the text store keeps it when a deletion
    // starts at its anchor and the caller asks for that.
    static constexpr uint32_t kFloating = 0x4;
    // Placed against the page or its margins.
    static constexpr uint32_t kPageAnchored = 0x8;
    // Not placed: its subtree is skipped and its captured text never replayed.
    static constexpr uint32_t kIgnored = 0x10;
    // Anchored in a table.
    static constexpr uint32_t kInTable = 0x20;
    // Placed like an inline object (VML).
    static constexpr uint32_t kPlacedInline = 0x40;
    static constexpr uint32_t kBehindText = 0x80;
    // Has a line (a drawn border).
    static constexpr uint32_t kHasLine = 0x100;
    static constexpr uint32_t kLayoutInCell = 0x200;
    static constexpr uint32_t kHasFill = 0x400;
    static constexpr uint32_t kGrowsWithText = 0x1000;
    // Written as an inline record.
    static constexpr uint32_t kWrittenInline = 0x2000;
    // The text-block list is to be replaced.
    static constexpr uint32_t kReplaceBlocks = 0x4000;
    // nameId is an id of the block's string table.
    static constexpr uint32_t kBlockNameId = 0x8000;
    // Name state: 0x20000 the name was tested for the ignore marker.
    static constexpr uint32_t kNameState = 0x10000;
    static constexpr uint32_t kNameTested = 0x20000;
    static constexpr uint32_t kStackedAtAnchor = 0x40000;
    static constexpr uint32_t kNoMove = 0x80000;
    static constexpr uint32_t kNoResize = 0x100000;
    // A VML OLE object.
    static constexpr uint32_t kVmlOle = 0x400000;
    // Holds captured w:txbxContent.
    static constexpr uint32_t kHasTextBox = 0x800000;
    // A child of a group or canvas.
    static constexpr uint32_t kInGroup = 0x1000000;
    // A top-level graphic frame.
    static constexpr uint32_t kTopGraphicFrame = 0x2000000;
    static constexpr uint32_t kWrapGiven = 0x4000000;
    // Found by its name id rather than its numeric id (FindShapeById).
    static constexpr uint32_t kSecondIdKey = 0x8000000;
    // A drawing canvas (with kGroup).
    static constexpr uint32_t kCanvas = 0x10000000;

    // Bits of `anchorFlags`.
    // The anchor character of a text frame was written.
    static constexpr uint32_t kAnchorWritten = 0x1;
    // A block of the text-box story holding form-field placeholders was
    // attached; the layout limits their widths.
    static constexpr uint32_t kBlockWithAnchors = 0x2;

    static constexpr int32_t kNotGiven = int32_t(0x80000000);
    // A relative-from code or an alignment that the document does not give.
    static constexpr uint32_t kUnsetReference = 0xFFFFFFFFu;
    static constexpr int32_t kUnsetAlignment = -1;

    // ---- identity and kind
    uint32_t kind = 0;    // host object type (0 until known)
    uint32_t vmlShapeType = 0;  // VML shape type number; 75 picture frame, 202 text box
    uint32_t id = 0;      // numeric id of the drawing
    uint32_t nameId = 0;  // string-table id of the object's name
    uint32_t flags = 0;
    uint32_t anchorFlags = 0;
    uint32_t secondNameId = 0;  // id of the object's second name (signature text)

    // ---- the tree
    CFIShape* parent = nullptr;  // not owning; null for a top-level shape
    ShapeList children;          // the child shapes of a group or canvas, in order
    uint32_t indexInParent = 0;  // 1-based position among the parent's children
    uint32_t level = 0;          // 1 for a top-level shape, parent's level + 1 below

    // ---- anchor story (the same on a shape and all its descendants)
    uint32_t storyKind = 0;
    uint32_t storyNumber = 0;
    uint32_t sectionIndex = 0;    // 0-based index of the section of the anchor
    uint32_t anchorPosition = 0;  // 1-based character position of the anchor

    // ---- placement, twips
    // The rectangle: horizontally from the left edge of the text area,
    // vertically from the top of the page.
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    // The offsets the document gives relative to the shape's references.
    int32_t offsetX = 0, offsetY = 0;
    // Horizontal reference (0 text area, 1 page, 2 column, 3 character, 4 left
    // margin, 5 right margin, 6 outside margin, 7 inside margin), alignment (0
    // own offset, 1 left, 2 centre, 3 right, 4 inside, 5 outside, other
    // values: the percentage offset) and percentage offset (thousandths of a
    // percent, kNotGiven when none).
    uint32_t horizontalReference = kUnsetReference;
    int32_t horizontalAlignment = kUnsetAlignment;
    int32_t horizontalPercent = kNotGiven;
    // Vertical reference (0 body, 1 page, 4 top area, 5 bottom area, 6 inside,
    // 7 outside; others keep the position), alignment and percentage offset.
    uint32_t verticalReference = kUnsetReference;
    int32_t verticalAlignment = kUnsetAlignment;
    int32_t verticalPercent = kNotGiven;
    // Relative width: base (0 text width, 1 page, 2 left margin, 3 right
    // margin, 4 inside margin, 5 outside margin) and size in thousandths of a
    // percent (kNotGiven: none). Relative height: base 0 body height, 1 page,
    // 2 top margin, 3 bottom margin, 4 inside, 5 outside.
    uint32_t relativeWidthBase = 1;
    int32_t relativeWidth = kNotGiven;
    uint32_t relativeHeightBase = 1;
    int32_t relativeHeight = kNotGiven;
    // 1-based index of the shape's object record in its header or footer
    // slot (0: none).
    uint32_t slotRecordIndex = 0;

    // ---- host fields of the object writer and the layout, twips
    uint32_t horizontalScale = 1000, verticalScale = 1000;  // thousandths
    // A group's own child coordinate space (left, top, right, bottom).
    int32_t contentRect[4] = {0, 0, 0, 0};
    int32_t textInsets[4] = {144, 72, 144, 72};   // left, top, right, bottom
    int32_t wrapDistances[4] = {180, 0, 180, 0};  // left, top, right, bottom
    int32_t textAreaWidth = 0, textAreaHeight = 0;
    uint32_t fillColour = 0x80000000u;  // none
    uint32_t extraColours[2] = {0xFFFFFF, 0xFFFFFF};
    uint32_t fillType = 0;  // the VML fill type
    uint32_t lineWidth = 15;
    uint32_t lineColour = 0;
    uint32_t lineCompound = 0;   // 0 single, 1 double, 2 thick-thin, 3 thin-thick, 4 triple
    uint32_t opacity = 0x10000;  // 16.16 fixed point, opaque; the fill alpha
    uint32_t wrapType = 3;       // 1 top and bottom, 2 square, 3 none, 4 tight, 5 through
    int32_t drawingOrder = 0;    // z-order key (wp:anchor relativeHeight)
    int32_t pageX = 0, pageY = 0;
    uint32_t positionValue = 0;
    uint16_t horizontalCode = 0, verticalCode = 0;
    uint32_t alignmentFlags = 0;  // 2 left, 4 right, 8 centre
    // Bit 0: the anchor character is a U+FDD0 placeholder that the inline
    // record replaces. (Text-box blocks with form-field placeholders are
    // marked by kBlockWithAnchors of anchorFlags.)
    uint32_t placeholderWord = 0;
    // VML: the child coordinate origin and size a group's style and children
    // are given in (coordorigin, coordsize), and the signature text id of a
    // signature line (an id of the story's string table, 0 none).
    int32_t coordOrigin[2] = {0, 0};
    int32_t coordSize[2] = {0, 0};
    uint32_t signatureTextId = 0;

    // ---- the host object of the shape: `object` while it is built,
    // `floatingObject` once a floating shape was emitted (a VML shape keeps
    // its fill picture there)
    std::shared_ptr<CObject> object;
    std::shared_ptr<CObject> floatingObject;
    // The text box's or frame's own document data.
    std::shared_ptr<CDocData> docData;

    // ---- the text-box story
    std::u16string textBoxContent;                // captured w:txbxContent, until replayed
    std::vector<std::shared_ptr<TBlock>> blocks;  // the blocks of its replayed story

    // ---- the drawing import's own state of the shape (null elsewhere)
    std::shared_ptr<ShapeDrawingState> drawing;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }

    // Appends child to this shape's children: the child's parent, 1-based
    // index and level follow, its subtree takes this shape's anchor story, and
    // it is marked kInGroup (and kPageAnchored when this shape is).
    // REQUIRES: child is not null and not already in a tree.
    void AttachToParent(std::shared_ptr<CFIShape> child);
    // Erases the empty entries of the child list and renumbers the children
    // 1, 2, ... with this shape as their parent.
    void RenumberChildren();
    // Sets the anchor story of this shape and all its descendants.
    void SetChildSpace(uint32_t kind, uint32_t number, uint32_t section, uint32_t position);
    // Sets the anchor position of this shape and all its descendants.
    void SetStoryIndex(uint32_t position);
    // Moves the anchor of this shape and all its descendants by delta.
    void ShiftAnchor(int64_t delta);

    // Stores the vertical relative-from code; a top-level shape (level 1)
    // then is page-anchored when the code is 0, 1 or 4..7 and text-anchored
    // otherwise, the flag following on its whole subtree.
    void SetWrapType(uint32_t verticalCode);
    // Sets or clears kPageAnchored on this shape and all its descendants.
    void SetPageAnchoredFlag(bool on);
    // Unset references become column (horizontal) and paragraph (vertical;
    // a top-level page-anchored shape then is text-anchored); a given
    // alignment drops the percentage, and neither gives alignment 0.
    void ApplyDefaults();
    // When kReplaceBlocks is set, clears it and empties the text blocks.
    void ClearPendingChildren();
    // Moves a group's content rectangle and, recursively, its children's
    // rectangles (and their content rectangles) by (dx, dy).
    void OffsetTree(int32_t dx, int32_t dy);
    // Copies the position value and both position codes to every descendant.
    void PropagatePosition();
    // The text area: the rectangle less the insets and a border allowance
    // (the larger of two device pixels at dpi and, with kHasLine, twice the
    // line width). Either dimension may be negative. dpi below 96 counts as 96.
    void UpdateTextArea(uint32_t dpi);
    // Completes the geometry of a top-level shape before its record is
    // written: page positions, a bordered text shape grown by its line, and
    // a group's children placed in page coordinates with the group's wrap
    // passed to its first content child.
    void FinishGeometry();
    // A bordered shape with text grows by its line: half (rounded down) on
    // the left and top, the rest on the right and bottom.
    void GrowByLine();
    // Adds dy to the page y of every descendant of this group.
    void ShiftPageY(int32_t dy);
    // Whether a text-anchored top-level shape of a header or footer fits:
    // its bottom and its height at most half of pageHeight. A shape that does
    // not fit is marked kIgnored. Ignored shapes give false; shapes of other
    // stories, page-anchored shapes and children give true.
    bool CheckAnchorFits(int32_t pageHeight);
    bool IsPageAnchoredInHeaderFooter() const;
    // Inline (kInline or kPlacedInline), a VML picture frame (75), a picture
    // or signature line.
    bool IsInlinePictureFrame() const;
    // Inline with text blocks, or an inline picture frame.
    bool IsInlineObject() const;
    bool IsInlineFlag() const { return (flags & (kInline | kPlacedInline)) != 0; }
};

// Depth-first search of a shape tree. Mode 0: id equals and kSecondIdKey
// clear (id 0 finds nothing); mode 1: name id equals and kSecondIdKey set;
// mode 2: id equals and kSecondIdKey set (the DrawingML shapes, which the
// drawing import marks so and finds by their numeric id).
std::shared_ptr<CFIShape> FindShapeById(const ShapeList& list, uint32_t id, uint8_t mode);

// The top-level shapes anchored in blocks, in block order (empty blocks and
// entries are passed over).
ShapeList ShapesOfBlocks(const std::vector<std::shared_ptr<TBlock>>& blocks);

}  // namespace mw
