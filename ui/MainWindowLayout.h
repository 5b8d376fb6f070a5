#pragma once
// The main window as data: every group and control with its kind, place
// and size in 1/1440 inch, caption or initial text, font size, tooltip
// and looks; list entries come from the module schema. LayoutBuilder
// makes the widgets from it.

#include <span>
#include <string_view>
#include <vector>

namespace velt::ui {

enum class ControlKind { Group, Button, TextBox, List, Label, Monitor };

// Looks and behaviour beyond the kind.
enum ControlFlag : unsigned {
    Centred = 1u << 0,            // text box or label text centred
    Hidden = 1u << 1,             // never shown
    HighlightCaption = 1u << 2,   // group caption in the highlight colour
    GraphicalHighlight = 1u << 3, // button drawn on the highlight colour
    BlueText = 1u << 4,
    Bold = 1u << 5,
    InFront = 1u << 6,            // raised over the controls it overlaps
};

struct ControlRow {
    std::string_view name;   // the widget's objectName
    ControlKind kind;
    std::string_view parent; // the group it sits in; empty for the window
    int left, top, width, height; // 1/1440 inch, relative to the parent
    std::string_view text;   // caption, or the initial text of a box
    double fontPt;
    std::string_view tooltip;
    unsigned flags = 0;
};

inline constexpr int kTwipsPerPixel = 15; // at 96 dots per inch
inline constexpr int kClientWidthTwips = 10545;
inline constexpr int kClientHeightTwips = 11655;
inline constexpr double kDefaultFontPt = 14.25;

constexpr int twipsToPixels(int twips)
{
    return (twips + (twips >= 0 ? kTwipsPerPixel / 2 : -kTwipsPerPixel / 2)) / kTwipsPerPixel;
}

// Groups come before the controls inside them.
std::span<const ControlRow> mainWindowLayout();

// The entries of a drop-down list, from 0, as the module schema holds them;
// none for ComboPort, which is filled at load.
std::vector<std::string_view> listEntries(std::string_view control);

// The row of a control, or nullptr.
const ControlRow* findControlSpec(std::string_view name);

} // namespace velt::ui
