// The content controls of a story: one record per w:sdt made in the
// structure pass and matched by its element number in the content pass, the
// open levels, the state of the field a content control opens, and the
// stored markup of a content control as the host keeps it in its field's
// attribute record.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mw {

// One w:sdt of the story, made in the structure pass and matched by its
// element number in the content pass.
struct ContainerRecord {
    // How the control reaches the host (mode).
    static constexpr uint32_t kModeNone = 0, kModeStored = 1, kModeForm = 2, kModeInStored = 3,
                              kModeInForm = 4, kModeNotKept = 5;

    ContainerRecord(ContainerRecord* parentRecord, uint32_t kindOfLevel, uint32_t levelNumber,
                    uint32_t indexInList, uint32_t elementNumber);
    ContainerRecord* parent = nullptr;
    uint32_t typeElement = 406;  // ElementCode of the type child (richText)
    uint32_t kind = 4;           // 0 cell, 1 run, 2 block, 3 row
    uint32_t fieldType = 1;      // 98 + kind
    uint32_t level = 0;
    uint32_t index = 0;
    uint32_t element = 0;
    uint32_t mode = 0;  // 0 none, 1 stored markup, 2 form field, 3, 4 inside, 5 not kept
    uint8_t mayBeField = 1;
    uint8_t formType = 1;
    uint8_t textType = 1;
    uint8_t propertiesFinished = 0;
    int32_t lock = -1;
    uint8_t showingPlaceholder = 0;
    std::vector<std::pair<std::u16string, std::u16string>> listItems;
    char16_t checkedSymbol = 0;
    char16_t uncheckedSymbol = 0;
    std::u16string fullDate;
    std::u16string dateFormat;

    // The field flags of the control's field: 0x2 for "contentLocked", 0x3
    // for "sdtContentLocked", 0x1 for "sdtLocked"; 0x1 also inside a control
    // that is "sdtContentLocked" or "sdtLocked".
    uint8_t FieldFlags() const;
};

// The content controls of the story being read.
class ImportContentControls {
  public:
    // Field states of the field a content control opened.
    static constexpr uint32_t kFieldStoredOpen = 1, kFieldFormOpen = 2;

    // Structure pass: a record of a new w:sdt of `kind` (0 cell, 1 run,
    // 2 block, 3 row) at element number `element`, made current at the next
    // level.
    ContainerRecord& Enter(uint32_t kind, uint32_t element);
    // Ends the current level: its parent record becomes current.
    void Exit();
    // Decides the mode of the current record once its properties are read
    // (nothing when already decided). `formFields`: the host takes form
    // controls as form fields; keptByKind[k]: a content control of kind k is
    // kept as a host field. A form field inside kept controls makes them
    // plain again.
    void FinishProperties(bool formFields, const std::array<bool, 4>& keptByKind);
    // Content pass at a w:sdt with element number `element`: enters the next
    // level and gives the record made for it (null when none); it becomes
    // current.
    ContainerRecord* Match(uint32_t element);
    // Forgets every record and the open field.
    void Clear();

    std::vector<std::unique_ptr<ContainerRecord>> records;
    std::vector<ContainerRecord*> levels;  // open record by level
    ContainerRecord* current = nullptr;
    uint32_t level = 0;
    uint32_t matchCursor = 0;  // next record the content pass compares
    uint32_t fieldType = 0;    // field type of the open content-control field
    uint32_t fieldState = 0;   // 0, kFieldStoredOpen or kFieldFormOpen
    uint32_t openLevel = 0;    // level at which that field opened
};

// The StoredSdtMarkup payload: the field keyword, U+0000, the captured w:sdt
// markup without its content, U+0000, U+0000.
std::u16string MakeStoredSdtMarkup(std::u16string_view keyword, std::u16string_view markup);

// The markup part of a StoredSdtMarkup payload (between its first and second
// U+0000), from its first "<" on; empty when the payload has no such part.
std::u16string_view StoredSdtMarkupText(std::u16string_view payload);

// The index of a w:lock value among "contentLocked", "sdtContentLocked",
// "sdtLocked", "unlocked"; -1 when unknown.
int32_t SdtLockIndex(std::u16string_view value);

}  // namespace mw
