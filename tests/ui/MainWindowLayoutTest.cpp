// Every control of the main window by name: kind, place and size in pixels
// at 96 dpi, caption or initial text, font and tooltip; the lists' entries;
// the window's own frame, icon and looks.

#include "MainWindowFixture.h"

#include "ui/AppInfo.h"

#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>

#include <string>

namespace velt::test {
namespace {

// One row per named control; rows are checked in order by
// EveryControlHasItsKindPlaceCaptionFontAndTooltip, and the text field is ignored for lists.
struct Expected {
    const char* name;
    // The label that kindOf returns for the widget: Group, List, Button, TextBox, Label or
    // Monitor.
    const char* kind;
    const char* parent; // "" for the window
    QRect geometry;     // pixels, relative to the parent
    const char* text;
    // Compared with pointSizeF and EXPECT_DOUBLE_EQ, so sizes such as 10.5 and 14.25 must match
    // exactly; the integer pointSize could not hold them.
    double fontPt;
    const char* tooltip;
    // "H": a group caption or button drawn in the highlight colour; "C" text
    // centred, "L" text left-aligned; "" none of these.
    const char* looks;
};

// Restated from the window's design in pixels (1/1440 inch / 15).
const Expected kControls[] = {
    {"Frame1", "Group", "", {16, 56, 262, 73}, "通迅口", 9, "", ""},
    {"Frame4", "Group", "", {344, 72, 105, 54}, "通道选择", 10.5, "", "H"},
    {"Frame15", "Group", "", {456, 72, 65, 54}, "地址", 10.5, "", ""},
    {"Frame5", "Group", "", {16, 144, 225, 57}, "站地址设置", 10.5, "", ""},
    {"Frame11", "Group", "", {248, 144, 209, 54}, "ID", 10.5, "", ""},
    {"Frame9", "Group", "", {464, 144, 225, 254}, "记录功能", 10.5, "", ""},
    {"Frame6", "Group", "", {16, 208, 225, 54}, "实时物理量值/温度值", 10.5, "", "H"},
    {"Frame16", "Group", "", {248, 208, 209, 51}, "设备温度", 10.5, "", ""},
    {"Frame2", "Group", "", {16, 272, 225, 54}, "满量程偏移值设置", 10.5, "(-12.8-12.7)", "H"},
    {"Frame3", "Group", "", {248, 272, 209, 57}, "转换速率（SPS)", 10.5, "", "H"},
    {"Frame8", "Group", "", {16, 336, 225, 89}, "物理量设置", 10.5, "", "H"},
    {"Frame12", "Group", "", {248, 336, 209, 57}, "输入类型", 10.5, "", "H"},
    {"Frame14", "Group", "", {248, 400, 209, 54}, "显示类型", 10.5, "", "H"},
    {"Frame7", "Group", "", {464, 400, 225, 57}, "波特率", 10.5, "", ""},
    {"Frame13", "Group", "", {16, 440, 225, 54}, "实时AD值（16Bit)协议1", 10.5, "", "H"},
    {"Frame24", "Group", "", {464, 464, 225, 57}, "停止位", 10.5, "", ""},
    {"Frame17", "Group", "", {16, 504, 225, 54}, "实时AD值（16Bit)协议2", 10.5, "", "H"},
    {"Frame19", "Group", "", {248, 504, 209, 54}, "实时AD值（16Bit)VORTAN协议", 10.5, "", "H"},
    {"Frame23", "Group", "", {464, 536, 225, 59}, "校验", 10.5, "", ""},
    {"Frame18", "Group", "", {16, 560, 441, 89}, "数据位置（年月日时分秒）", 10.5, "", ""},
    {"Frame10", "Group", "", {464, 600, 225, 54}, "错误输出值", 10.5, "(-12.8-12.7)", "H"},
    {"ComboPort", "List", "Frame1", {8, 16, 65, 20}, "", 9, "", ""},
    {"Combt", "List", "Frame1", {80, 16, 81, 22}, "", 10.5, "不支持43000", ""},
    {"StopBit", "List", "Frame1", {168, 16, 81, 22}, "", 10.5, "PC端停止位不支持1.5位", ""},
    {"Command1", "Button", "Frame1", {256, 16, 89, 49}, "自动查找", 14.25, "请先关闭串口", ""},
    {"cmdOpenPort", "Button", "Frame1", {96, 39, 39, 23}, "打开", 9, "", ""},
    {"cmdClosePort", "Button", "Frame1", {32, 40, 37, 23}, "关闭", 9, "", ""},
    {"Parity", "List", "Frame1", {168, 40, 81, 22}, "", 10.5, "校验", ""},
    {"CHx", "List", "Frame4", {8, 24, 81, 22}, "", 10.5, "请先选择通道", ""},
    {"Slaveaddr", "TextBox", "Frame15", {7, 21, 49, 25}, "0", 14.25, "需要配置的设备的站地址，广播请用0", "C"},
    {"Command21", "Button", "Frame5", {8, 24, 57, 25}, "设置", 14.25, "", ""},
    {"fhGPRSaddr", "TextBox", "Frame5", {72, 24, 65, 25}, "", 14.25, "1~254", "C"},
    {"Command20", "Button", "Frame5", {152, 24, 57, 25}, "读取", 14.25, "", ""},
    {"random_ID", "TextBox", "Frame11", {7, 21, 113, 25}, "", 14.25, "随机ID，会重复", "C"},
    {"Command29", "Button", "Frame11", {135, 21, 57, 25}, "读取", 14.25, "", ""},
    {"Command16", "Button", "Frame9", {80, 0, 97, 25}, "同步设备时间", 10.5, "", ""},
    {"Command14", "Button", "Frame9", {8, 32, 65, 25}, "记录AD值", 10.5, "", "H"},
    {"Command15", "Button", "Frame9", {80, 32, 97, 25}, "记录物理量", 10.5, "", "H"},
    {"Command17", "Button", "Frame9", {8, 64, 65, 25}, "记录开", 10.5, "", ""},
    {"Command18", "Button", "Frame9", {80, 64, 65, 25}, "记录关", 10.5, "", ""},
    {"Command22", "Button", "Frame9", {8, 96, 97, 25}, "记录间隔设置", 10.5, "", ""},
    {"baocuntime", "TextBox", "Frame9", {112, 104, 65, 39}, "1", 14.25, "时间单位为秒（1~65535）", "C"},
    {"Command19", "Button", "Frame9", {8, 128, 97, 25}, "记录间隔读取", 10.5, "", ""},
    {"Command33", "Button", "Frame9", {8, 160, 97, 25}, "读取设备时间", 10.5, "", ""},
    {"readtime", "TextBox", "Frame9", {8, 192, 209, 25}, "", 10.5, "设备当前时间", "C"},
    {"Command36", "Button", "Frame9", {8, 224, 129, 25}, "读取当前记录位置", 10.5, "", ""},
    {"listnum", "TextBox", "Frame9", {144, 224, 65, 25}, "", 10.5, "", "C"},
    {"Conversion_data", "TextBox", "Frame6", {7, 21, 113, 25}, "", 14.25, "由物理量上下限值转换后的值", "C"},
    {"Command9", "Button", "Frame6", {160, 21, 57, 25}, "读取", 14.25, "", ""},
    {"device_Temp", "TextBox", "Frame16", {7, 16, 113, 25}, "", 14.25, "模块的内部温度", "C"},
    {"Command37", "Button", "Frame16", {136, 21, 57, 25}, "读取", 14.25, "", ""},
    {"Command24", "Button", "Frame2", {156, 0, 52, 22}, "Reset", 9, "", ""},
    {"Command3", "Button", "Frame2", {8, 24, 65, 25}, "设置", 14.25, "", ""},
    {"Fullset", "TextBox", "Frame2", {80, 24, 57, 25}, "0", 14.25, "设置范围为(-12.8~12.7),电压电流为满量程偏移，输入值需除10，温度偏移直接输入", "C"},
    {"Command2", "Button", "Frame2", {152, 24, 65, 25}, "读取", 14.25, "", ""},
    {"Command8", "Button", "Frame3", {8, 24, 49, 25}, "设置", 14.25, "", ""},
    {"UP_speed", "List", "Frame3", {64, 24, 81, 22}, "", 10.5, "每通道可单独设置，速率过高会造成精度下降", ""},
    {"Command25", "Button", "Frame3", {152, 24, 49, 25}, "读取", 14.25, "", ""},
    {"Command11", "Button", "Frame8", {8, 24, 73, 25}, "上限设置", 10.5, "", ""},
    {"Conversion_H", "TextBox", "Frame8", {88, 24, 57, 25}, "", 14.25, "", "C"},
    {"Command10", "Button", "Frame8", {152, 24, 65, 25}, "上限读取", 10.5, "", ""},
    {"Command13", "Button", "Frame8", {8, 56, 73, 25}, "下限设置", 10.5, "", ""},
    {"Conversion_L", "TextBox", "Frame8", {88, 56, 57, 25}, "", 14.25, "", "C"},
    {"Command12", "Button", "Frame8", {152, 56, 65, 25}, "下限读取", 10.5, "", ""},
    {"Command31", "Button", "Frame12", {8, 24, 49, 25}, "设置", 14.25, "", ""},
    {"IN_Type", "List", "Frame12", {64, 24, 81, 22}, "", 10.5, "", ""},
    {"Command30", "Button", "Frame12", {152, 24, 49, 25}, "读取", 14.25, "", ""},
    {"Command34", "Button", "Frame14", {8, 24, 49, 25}, "设置", 14.25, "", ""},
    {"disp_Type", "List", "Frame14", {64, 24, 81, 22}, "", 10.5, "可设置为物理量或AD值显示", ""},
    {"Command35", "Button", "Frame14", {152, 24, 49, 25}, "读取", 14.25, "", ""},
    {"Command6", "Button", "Frame7", {8, 24, 49, 25}, "设置", 14.25, "", ""},
    {"bt", "List", "Frame7", {64, 24, 81, 22}, "", 10.5, "", ""},
    {"Command7", "Button", "Frame7", {160, 24, 49, 25}, "读取", 14.25, "", ""},
    {"CH_data16Bit", "TextBox", "Frame13", {7, 21, 113, 25}, "", 14.25, "", "C"},
    {"Command32", "Button", "Frame13", {160, 21, 57, 25}, "读取", 14.25, "", ""},
    {"Command64", "Button", "Frame24", {8, 24, 49, 25}, "设置", 14.25, "", ""},
    {"usart_stop", "List", "Frame24", {64, 24, 97, 22}, "", 10.5, "PC端不支持1.5，可使用2.0停止位测试", ""},
    {"Command65", "Button", "Frame24", {168, 24, 49, 25}, "读取", 14.25, "", ""},
    {"CH_data16BitX2", "TextBox", "Frame17", {7, 21, 113, 25}, "", 14.25, "", "C"},
    {"Command39", "Button", "Frame17", {160, 21, 57, 25}, "读取", 14.25, "", ""},
    {"CH_data16BitVORTAN", "TextBox", "Frame19", {7, 21, 113, 25}, "", 14.25, "", "C"},
    {"Command40", "Button", "Frame19", {144, 21, 57, 25}, "读取", 14.25, "", ""},
    {"Command60", "Button", "Frame23", {8, 24, 49, 25}, "设置", 14.25, "", ""},
    {"usart_PS", "List", "Frame23", {64, 24, 97, 22}, "", 10.5, "", ""},
    {"Command55", "Button", "Frame23", {168, 24, 49, 25}, "读取", 14.25, "", ""},
    {"Command63", "Button", "Frame18", {8, 24, 89, 25}, "设置日期", 14.25, "", ""},
    {"date1", "TextBox", "Frame18", {104, 24, 33, 27}, "17", 14.25, "", "L"},
    {"date2", "TextBox", "Frame18", {144, 24, 33, 27}, "1", 14.25, "", "L"},
    {"date3", "TextBox", "Frame18", {184, 24, 33, 27}, "1", 14.25, "", "L"},
    {"date4", "TextBox", "Frame18", {224, 24, 33, 27}, "1", 14.25, "", "L"},
    {"date5", "TextBox", "Frame18", {264, 24, 33, 27}, "1", 14.25, "", "L"},
    {"date6", "TextBox", "Frame18", {304, 24, 33, 27}, "0", 14.25, "", "L"},
    {"Command61", "Button", "Frame18", {344, 24, 89, 25}, "现在时间", 14.25, "", ""},
    {"Command62", "Button", "Frame18", {8, 56, 89, 25}, "读取位置", 14.25, "", ""},
    {"dateaddr", "TextBox", "Frame18", {112, 56, 105, 27}, "0", 14.25, "", "C"},
    {"Command26", "Button", "Frame10", {156, 0, 52, 22}, "Reset", 9, "", ""},
    {"Command27", "Button", "Frame10", {8, 24, 57, 25}, "设置", 14.25, "", ""},
    {"ERRoutdata", "TextBox", "Frame10", {72, 24, 81, 25}, "0", 14.25, "设置值不应当在测量范围内的值", "C"},
    {"Command28", "Button", "Frame10", {160, 24, 57, 25}, "读取", 14.25, "", ""},
    {"Label5", "Label", "", {15, 8, 688, 41}, "VELT4630调试软件", 27.75, "", "C"},
    {"Command38", "Button", "", {536, 80, 89, 41}, "重启模块", 14.25, "", ""},
    {"MAV", "Label", "", {248, 464, 209, 33}, "0", 21.75, "", "C"},
    {"Command23", "Button", "", {608, 656, 55, 22}, "CLR", 14.25, "", ""},
    {"txtMonitor", "Monitor", "", {16, 664, 678, 107}, "本软件不支持43000波特率\n自动查找功能只能接一个设备\n", 9, "", ""},
};

// MonitorBox is tested first, ahead of the generic Qt kinds, so it is classed as Monitor. Any
// other widget falls back to its Qt class name, which fails the kind comparison and names the
// class in the failure message.
QString kindOf(const QWidget* w)
{
    if (qobject_cast<const ui::MonitorBox*>(w)) return QStringLiteral("Monitor");
    if (qobject_cast<const QGroupBox*>(w)) return QStringLiteral("Group");
    if (qobject_cast<const QPushButton*>(w)) return QStringLiteral("Button");
    if (qobject_cast<const QLineEdit*>(w)) return QStringLiteral("TextBox");
    if (qobject_cast<const QComboBox*>(w)) return QStringLiteral("List");
    if (qobject_cast<const QLabel*>(w)) return QStringLiteral("Label");
    return QString::fromUtf8(w->metaObject()->className());
}

// Returns the caption of a group, the text of a button, line edit or label, and the plain text of
// the monitor; combo boxes and anything else give an empty string, which is why the layout test
// skips the text check for lists.
QString textOf(const QWidget* w)
{
    if (auto* m = qobject_cast<const ui::MonitorBox*>(w)) return m->toPlainText();
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
    if (auto* b = qobject_cast<const QPushButton*>(w)) return b->text();
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    return {};
}

// Sums the absolute RGB channel differences and ignores alpha; for example (0,120,215) against
// (10,130,230) gives 10+10+15=35, under 60, so the two count as near.
bool nearColour(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 60;
}

// Pixels of the highlight colour in a group's caption strip.
int captionPixels(QWidget* group, const QColor& highlight)
{
    // Renders the group, children included, into an image at its current size.
    const QImage image = group->grab().toImage();
    int n = 0;
    // Only the top 14 rows are scanned, taken as the caption strip, across the full width;
    // anything near the highlight colour in those rows counts, not just caption glyphs.
    for (int y = 0; y < 14; ++y) {
        for (int x = 0; x < image.width(); ++x) n += nearColour(image.pixelColor(x, y), highlight) ? 1 : 0;
    }
    return n;
}

// Dispatches on the widget's kind. A group counts caption pixels, and a button's Button palette
// colour must equal the highlight exactly when looks is "H". A line edit must be centred for "C"
// and otherwise merely include AlignLeft, so "L" and "" test the same thing. A label must be
// exactly AlignCenter for "C" and anything else otherwise.
void expectLooks(QWidget* w, const std::string& looks, const QColor& highlight)
{
    const bool highlighted = looks == "H";
    if (auto* group = qobject_cast<QGroupBox*>(w)) {
        if (highlighted) {
            // The thin strokes of the Song face leave few pixels of the pure colour.
            EXPECT_GT(captionPixels(group, highlight), 0) << "caption in the highlight colour";
        } else {
            // A caption in the default colour must have not a single near-highlight pixel in its
            // strip.
            EXPECT_EQ(captionPixels(group, highlight), 0) << "caption in the default colour";
        }
    }
    if (auto* button = qobject_cast<QPushButton*>(w)) {
        // This is an exact colour comparison, unlike the tolerance used for group captions.
        EXPECT_EQ(button->palette().color(QPalette::Button) == highlight, highlighted) << "button colour";
    }
    if (auto* box = qobject_cast<QLineEdit*>(w)) {
        if (looks == "C") {
            EXPECT_EQ(box->alignment(), Qt::AlignCenter);
        } else {
            // The bit test lets vertical alignment flags be combined with AlignLeft.
            EXPECT_TRUE(box->alignment() & Qt::AlignLeft) << "left-aligned";
        }
    }
    if (auto* label = qobject_cast<QLabel*>(w)) {
        EXPECT_EQ(label->alignment() == Qt::AlignCenter, looks == "C");
    }
}

} // namespace

// Reuses the fixture unchanged; the name only groups these tests.
class MainWindowLayout : public MainWindowTest {};

TEST_F(MainWindowLayout, EveryControlHasItsKindPlaceCaptionFontAndTooltip)
{
    load();
    // Counts the table rows checked, so the scan below can prove that the table covers every
    // control.
    int checked = 0;
    for (const Expected& e : kControls) {
        SCOPED_TRACE(e.name);
        auto* w = window->findChild<QWidget*>(QString::fromUtf8(e.name));
        // ASSERT leaves the whole test, not just this row, when a named control is missing,
        // because the lookups below would dereference null.
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(kindOf(w), QString::fromUtf8(e.kind));
        // An empty parent string, tested through its first character, means the client area;
        // otherwise the parent is found by name anywhere under the window.
        const QWidget* parent = *e.parent ? window->findChild<QWidget*>(QString::fromUtf8(e.parent)) : window->clientArea();
        EXPECT_EQ(w->parentWidget(), parent);
        EXPECT_EQ(w->geometry(), e.geometry);
        if (kindOf(w) != QStringLiteral("List")) {
            EXPECT_EQ(textOf(w), QString::fromUtf8(e.text));
        }
        // The family is compared as set on the font, not as resolved; which installed face it maps
        // to is checked through QFont::substitutes and QFontInfo in other tests.
        EXPECT_EQ(w->font().family(), QStringLiteral("宋体"));
        EXPECT_DOUBLE_EQ(w->font().pointSizeF(), e.fontPt);
        EXPECT_EQ(w->toolTip(), QString::fromUtf8(e.tooltip));
        // The highlight colour comes from the window's palette, the same source
        // ColoursOfTitleCaptionsAndGraphicalButtons uses.
        expectLooks(w, e.looks, window->palette().color(QPalette::Highlight));
        ++checked;
    }
    // Nothing in the window that the table does not name.
    int named = 0;
    // findChildren recurses, but only widgets whose direct parent is a group box or the client
    // area are counted; inner parts of combo boxes or line edits have those widgets as parent and
    // are skipped. Every table row passed the parent check above, so equal counts mean nothing
    // extra is placed there.
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (qobject_cast<const QGroupBox*>(w->parentWidget()) || w->parentWidget() == window->clientArea()) ++named;
    }
    EXPECT_EQ(named, checked);
}

TEST_F(MainWindowLayout, ListsHoldTheirEntriesInOrder)
{
    load();
    // Each pair gives a list's object name and its full entries in display order.
    const std::pair<const char*, QStringList> lists[] = {
        {"IN_Type", {"K", "J", "R", "S", "T", "E", "B", "N", "0~100mV", "+-100mV", "0~1V", "+-1V", "0~2V", "+-2V",
                      "0~20mA", "+-20mA", "4~20mA"}},
        {"bt", {"不支持", "不支持", "1200", "2400", "4800", "9600", "19200", "38400", "43000", "56000", "57600", "115200"}},
        {"Combt", {"300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "43000", "56000", "57600", "115200"}},
        {"UP_speed", {"关闭", "8", "16", "32", "64", "128", "250", "475", "860"}},
        {"CHx", {"CH1", "CH2", "CH3", "CH4", "CH5", "CH6", "CH7", "CH8"}},
        {"usart_stop", {"1.0", "1.5", "2.0"}},
        {"usart_PS", {"NONE", "ODD", "EVEN"}},
        {"disp_Type", {"AD值", "物理量"}},
        {"StopBit", {"1", "2"}},
        {"Parity", {"None", "Odd", "Even"}},
    };
    for (const auto& [name, want] : lists) {
        SCOPED_TRACE(name);
        // entries() reads every item text through the fixture, so any missing, extra or reordered
        // entry fails.
        EXPECT_EQ(entries(name), want);
        // Non-editable lists let the user pick only the given entries.
        EXPECT_FALSE(list(name)->isEditable());
    }
    // Only the port panel and the channel get a selection at load.
    for (const char* name : {"IN_Type", "bt", "UP_speed", "usart_stop", "usart_PS", "disp_Type"}) {
        EXPECT_EQ(list(name)->currentIndex(), -1) << name;
    }
}

TEST_F(MainWindowLayout, WindowIsFixedCentredAndTitledWithACloseBoxOnly)
{
    load();
    // The client area keeps its size; the menu bar stands above it.
    EXPECT_EQ(window->clientArea()->size(), QSize(703, 777));
    // The menu bar's height depends on style and font, so only a lower bound and its placement are
    // fixed, and the window height is 777 plus that height.
    const int menuHeight = window->menuBar()->height();
    EXPECT_GT(menuHeight, 10);
    EXPECT_EQ(window->menuBar()->geometry(), QRect(0, 0, 703, menuHeight));
    EXPECT_EQ(window->clientArea()->geometry(), QRect(0, menuHeight, 703, 777));
    EXPECT_EQ(window->size(), QSize(703, 777 + menuHeight));
    // Equal minimum and maximum sizes make the window fixed-size.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    // The title is the product name and a space followed by ui::kMakerUrl.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("VELT4630 调试软件 ") + QString::fromUtf8(ui::kMakerUrl));
    // The centres of the window and the screen's available area are compared with a Manhattan
    // tolerance of 2, which allows for integer rounding of both centres.
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE((window->geometry().center() - centre).manhattanLength(), 2);

    const QIcon icon = window->windowIcon();
    // availableSizes lists sizes per mode, so the icon must provide a 24×24 image for Normal and
    // for Disabled.
    EXPECT_TRUE(icon.availableSizes(QIcon::Normal).contains(QSize(24, 24)));
    EXPECT_TRUE(icon.availableSizes(QIcon::Disabled).contains(QSize(24, 24)));
    // Qt keeps family names in lower case.
    EXPECT_EQ(QFont::substitutes(QStringLiteral("宋体")),
              (QStringList{"ar pl uming cn", "simsun", "noto serif cjk sc", "noto sans cjk sc"}));
}

TEST_F(MainWindowLayout, AutoFindStaysHiddenAndTheOverlappingButtonsStandInFront)
{
    load();
    window->show();
    // Command1 exists and is laid out but must stay hidden after show, while the open button
    // beside it is visible.
    EXPECT_FALSE(button("Command1")->isVisible());
    EXPECT_TRUE(button("cmdOpenPort")->isVisible());

    // Drawn later = in front: CLR over the monitor, Reset over its group's edge.
    const auto children = window->clientArea()->children();
    // Sibling widgets paint in child order, so a higher index draws on top; txtMonitor() returns a
    // reference, hence its address is taken.
    EXPECT_GT(children.indexOf(button("Command23")), children.indexOf(&window->txtMonitor()));
    for (const char* reset : {"Command24", "Command26"}) {
        const QObjectList siblings = button(reset)->parentWidget()->children();
        // Each Reset button must be the last child of its group so that it draws over the group's
        // frame line.
        EXPECT_EQ(siblings.indexOf(button(reset)), siblings.size() - 1) << reset;
    }
    const QRect clr = button("Command23")->geometry();
    // The CLR button really overlaps the monitor, so the drawing order checked above is visible.
    EXPECT_TRUE(clr.intersects(window->txtMonitor().geometry()));
    // Closes the window shown above.
    window->close();
}

TEST_F(MainWindowLayout, ColoursOfTitleCaptionsAndGraphicalButtons)
{
    load();
    auto* title = window->findChild<QLabel*>(QStringLiteral("Label5"));
    // The title label's WindowText colour must be exactly pure blue (0,0,255), and the label must
    // be bold and centred.
    EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_TRUE(title->font().bold());
    EXPECT_EQ(title->alignment(), Qt::AlignCenter);
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("MAV"))->alignment(), Qt::AlignCenter);

    const QColor highlight = window->palette().color(QPalette::Highlight);
    // The two record buttons marked "H" in the table carry the highlight as their Button colour;
    // Command17, unmarked, must not.
    for (const char* name : {"Command14", "Command15"}) {
        EXPECT_EQ(button(name)->palette().color(QPalette::Button), highlight) << name;
    }
    EXPECT_NE(button("Command17")->palette().color(QPalette::Button), highlight);

    // A highlight caption is drawn in the highlight colour, a default one not;
    // the controls inside keep their text colour.
    auto captionPixels = [&](const char* group) {
        // The same 14-row strip scan with the same tolerance of 60 as the namespace-scope helper,
        // applied to a group found by name.
        const QImage image = window->findChild<QWidget*>(QString::fromUtf8(group))->grab().toImage();
        int n = 0;
        for (int y = 0; y < 14; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - highlight.red()) + std::abs(c.green() - highlight.green())
                        + std::abs(c.blue() - highlight.blue()) < 60) ++n;
            }
        }
        return n;
    };
    // Frame6 is marked "H" in the table and Frame5 is not.
    EXPECT_GT(captionPixels("Frame6"), 0);
    EXPECT_EQ(captionPixels("Frame5"), 0);
    auto* inside = window->findChild<QLineEdit*>(QStringLiteral("Conversion_data"));
    // A line edit inside the highlighted Frame6 must keep a Text colour different from the
    // highlight, so the caption colouring does not reach the children's text.
    EXPECT_NE(inside->palette().color(QPalette::Text), highlight);
}

TEST_F(MainWindowLayout, TextBoxesAlignAsLaidOut)
{
    load();
    // These boxes must be centred, matching the "C" rows of the table.
    for (const char* centred : {"Slaveaddr", "fhGPRSaddr", "baocuntime", "Fullset", "dateaddr", "ERRoutdata"}) {
        EXPECT_EQ(window->findChild<QLineEdit*>(QString::fromUtf8(centred))->alignment(), Qt::AlignCenter) << centred;
    }
    // The first and last date boxes, marked "L", must include AlignLeft.
    for (const char* left : {"date1", "date6"}) {
        EXPECT_TRUE(window->findChild<QLineEdit*>(QString::fromUtf8(left))->alignment() & Qt::AlignLeft) << left;
    }
}

} // namespace velt::test

namespace velt::test {

// With the fonts the program really uses, no caption, list entry or initial
// text is cut off by its control.
TEST_F(MainWindowLayout, EveryCaptionEntryAndInitialTextFitsItsControl)
{
    load();
    window->show();
    // QFontInfo reports the face actually resolved, which must be the first substitute for the
    // requested family, so the fit checks below measure the font really in use.
    EXPECT_EQ(QFontInfo(list("IN_Type")->font()).family(), QStringLiteral("AR PL UMing CN"));

    // Measures the text with the widget's own font metrics and requires the advance to be no wider
    // than room; on failure it prints the object name and the text.
    auto expectFits = [](const QWidget* w, const QString& text, int room) {
        const int width = w->fontMetrics().horizontalAdvance(text);
        EXPECT_LE(width, room) << w->objectName().toStdString() << ": \"" << text.toStdString() << "\"";
    };
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        // The option is initialised from the button and given its text, so the style computes the
        // contents rect the button would paint into.
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        const QRect contents = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
        expectFits(b, b->text(), contents.width());
    }
    for (QComboBox* c : window->findChildren<QComboBox*>()) {
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        // Non-editable and framed, as every list here is; the edit field rect is the room that
        // each entry must fit.
        opt.editable = false;
        opt.frame = true;
        const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
        // Every entry must fit, not just the current one, since any entry can be selected.
        for (int i = 0; i < c->count(); ++i) expectFits(c, c->itemText(i), field.width());
    }
    for (QLineEdit* e : window->findChildren<QLineEdit*>()) {
        QStyleOptionFrame opt;
        opt.initFrom(e);
        // Gives the option the style's default frame width, so the contents rect accounts for the
        // frame.
        opt.lineWidth = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e);
        const QRect contents = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
        const QMargins margins = e->textMargins();
        constexpr int kLineEditSideMargin = 1; // the line edit's own inner margin on each side
        // The room is the contents width minus the text margins and the one-pixel inner margin on
        // each side; for example, 57 px of contents with no text margins leaves 55 px.
        expectFits(e, e->text(), contents.width() - margins.left() - margins.right() - 2 * kLineEditSideMargin);
    }
    // contentsRect already excludes the label's frame and margins.
    for (QLabel* l : window->findChildren<QLabel*>()) expectFits(l, l->text(), l->contentsRect().width());
    for (QGroupBox* g : window->findChildren<QGroupBox*>()) {
        // The caption starts 4 px in, with a pixel of padding each side, and
        // must end before the right border line.
        expectFits(g, g->title(), g->width() - 4 - 2 - 1);
    }
    const auto& monitor = window->txtMonitor();
    // The monitor does not wrap, so each line of its text must fit the viewport width; the empty
    // piece after the trailing line break measures 0.
    for (const QString& line : monitor.toPlainText().split('\n'))
        expectFits(&monitor, line, monitor.viewport()->width());
    window->close();
}

} // namespace velt::test
