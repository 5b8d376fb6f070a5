/*
 * Holds the window's groups first, then the controls of each group, then the window-level controls
 * with an empty parent: the title label, the restart button, MAV, CLR and the monitor. A row's
 * position is relative to its group; for example, Slaveaddr at 105, 315 inside Frame15 at 6840,
 * 1080 sits at 6945, 1395 in the window, which is 463, 93 px. Table order is also stacking order.
 * For this reason, Command16, Command24 and Command26 sit at top 0 on their group's caption line,
 * and Command23 (CLR) overlaps txtMonitor; all four carry InFront.
 */
#include "MainWindowLayout.h"

#include "protocol/ModuleSchema.h"

namespace velt::ui {
namespace {

using sv = std::string_view;
using enum ControlKind;

// name, kind, parent group, left, top, width, height, text, font pt, tooltip, flags
constexpr ControlRow kLayout[] = {
    {"Frame1", Group, "", 240, 840, 3930, 1095, "通迅口", 9, "", 0},
    {"Frame4", Group, "", 5160, 1080, 1575, 810, "通道选择", 10.5, "", HighlightCaption},
    {"Frame15", Group, "", 6840, 1080, 975, 810, "地址", 10.5, "", 0},
    {"Frame5", Group, "", 240, 2160, 3375, 855, "站地址设置", 10.5, "", 0},
    {"Frame11", Group, "", 3720, 2160, 3135, 810, "ID", 10.5, "", 0},
    {"Frame9", Group, "", 6960, 2160, 3375, 3810, "记录功能", 10.5, "", 0},
    {"Frame6", Group, "", 240, 3120, 3375, 810, "实时物理量值/温度值", 10.5, "", HighlightCaption},
    {"Frame16", Group, "", 3720, 3120, 3135, 765, "设备温度", 10.5, "", 0},
    {"Frame2", Group, "", 240, 4080, 3375, 810, "满量程偏移值设置", 10.5, "(-12.8-12.7)", HighlightCaption},
    {"Frame3", Group, "", 3720, 4080, 3135, 855, "转换速率（SPS)", 10.5, "", HighlightCaption},
    {"Frame8", Group, "", 240, 5040, 3375, 1335, "物理量设置", 10.5, "", HighlightCaption},
    {"Frame12", Group, "", 3720, 5040, 3135, 855, "输入类型", 10.5, "", HighlightCaption},
    {"Frame14", Group, "", 3720, 6000, 3135, 810, "显示类型", 10.5, "", HighlightCaption},
    {"Frame7", Group, "", 6960, 6000, 3375, 855, "波特率", 10.5, "", 0},
    {"Frame13", Group, "", 240, 6600, 3375, 810, "实时AD值（16Bit)协议1", 10.5, "", HighlightCaption},
    {"Frame24", Group, "", 6960, 6960, 3375, 855, "停止位", 10.5, "", 0},
    {"Frame17", Group, "", 240, 7560, 3375, 810, "实时AD值（16Bit)协议2", 10.5, "", HighlightCaption},
    {"Frame19", Group, "", 3720, 7560, 3135, 810, "实时AD值（16Bit)VORTAN协议", 10.5, "", HighlightCaption},
    {"Frame23", Group, "", 6960, 8040, 3375, 885, "校验", 10.5, "", 0},
    {"Frame18", Group, "", 240, 8400, 6615, 1335, "数据位置（年月日时分秒）", 10.5, "", 0},
    {"Frame10", Group, "", 6960, 9000, 3375, 810, "错误输出值", 10.5, "(-12.8-12.7)", HighlightCaption},
    {"ComboPort", List, "Frame1", 120, 240, 975, 300, "", 9, "", 0},
    {"Combt", List, "Frame1", 1200, 240, 1215, 330, "", 10.5, "不支持43000", 0},
    {"StopBit", List, "Frame1", 2520, 240, 1215, 330, "", 10.5, "PC端停止位不支持1.5位", 0},
    {"Command1", Button, "Frame1", 3840, 240, 1335, 735, "自动查找", 14.25, "请先关闭串口", Hidden},
    {"cmdOpenPort", Button, "Frame1", 1440, 585, 585, 345, "打开", 9, "", 0},
    {"cmdClosePort", Button, "Frame1", 480, 600, 555, 345, "关闭", 9, "", 0},
    {"Parity", List, "Frame1", 2520, 600, 1215, 330, "", 10.5, "校验", 0},
    {"CHx", List, "Frame4", 120, 360, 1215, 330, "", 10.5, "请先选择通道", 0},
    {"Slaveaddr", TextBox, "Frame15", 105, 315, 735, 375, "0", 14.25, "需要配置的设备的站地址，广播请用0", Centred},
    {"Command21", Button, "Frame5", 120, 360, 855, 375, "设置", 14.25, "", 0},
    {"fhGPRSaddr", TextBox, "Frame5", 1080, 360, 975, 375, "", 14.25, "1~254", Centred},
    {"Command20", Button, "Frame5", 2280, 360, 855, 375, "读取", 14.25, "", 0},
    {"random_ID", TextBox, "Frame11", 105, 315, 1695, 375, "", 14.25, "随机ID，会重复", Centred},
    {"Command29", Button, "Frame11", 2025, 315, 855, 375, "读取", 14.25, "", 0},
    {"Command16", Button, "Frame9", 1200, 0, 1455, 375, "同步设备时间", 10.5, "", InFront},
    {"Command14", Button, "Frame9", 120, 480, 975, 375, "记录AD值", 10.5, "", GraphicalHighlight},
    {"Command15", Button, "Frame9", 1200, 480, 1455, 375, "记录物理量", 10.5, "", GraphicalHighlight},
    {"Command17", Button, "Frame9", 120, 960, 975, 375, "记录开", 10.5, "", 0},
    {"Command18", Button, "Frame9", 1200, 960, 975, 375, "记录关", 10.5, "", 0},
    {"Command22", Button, "Frame9", 120, 1440, 1455, 375, "记录间隔设置", 10.5, "", 0},
    {"baocuntime", TextBox, "Frame9", 1680, 1560, 975, 585, "1", 14.25, "时间单位为秒（1~65535）", Centred},
    {"Command19", Button, "Frame9", 120, 1920, 1455, 375, "记录间隔读取", 10.5, "", 0},
    {"Command33", Button, "Frame9", 120, 2400, 1455, 375, "读取设备时间", 10.5, "", 0},
    {"readtime", TextBox, "Frame9", 120, 2880, 3135, 375, "", 10.5, "设备当前时间", Centred},
    {"Command36", Button, "Frame9", 120, 3360, 1935, 375, "读取当前记录位置", 10.5, "", 0},
    {"listnum", TextBox, "Frame9", 2160, 3360, 975, 375, "", 10.5, "", Centred},
    {"Conversion_data", TextBox, "Frame6", 105, 315, 1695, 375, "", 14.25, "由物理量上下限值转换后的值", Centred},
    {"Command9", Button, "Frame6", 2400, 315, 855, 375, "读取", 14.25, "", 0},
    {"device_Temp", TextBox, "Frame16", 105, 240, 1695, 375, "", 14.25, "模块的内部温度", Centred},
    {"Command37", Button, "Frame16", 2040, 315, 855, 375, "读取", 14.25, "", 0},
    {"Command24", Button, "Frame2", 2340, 0, 780, 330, "Reset", 9, "", InFront},
    {"Command3", Button, "Frame2", 120, 360, 975, 375, "设置", 14.25, "", 0},
    {"Fullset", TextBox, "Frame2", 1200, 360, 855, 375, "0", 14.25, "设置范围为(-12.8~12.7),电压电流为满量程偏移，输入值需除10，温度偏移直接输入", Centred},
    {"Command2", Button, "Frame2", 2280, 360, 975, 375, "读取", 14.25, "", 0},
    {"Command8", Button, "Frame3", 120, 360, 735, 375, "设置", 14.25, "", 0},
    {"UP_speed", List, "Frame3", 960, 360, 1215, 330, "", 10.5, "每通道可单独设置，速率过高会造成精度下降", 0},
    {"Command25", Button, "Frame3", 2280, 360, 735, 375, "读取", 14.25, "", 0},
    {"Command11", Button, "Frame8", 120, 360, 1095, 375, "上限设置", 10.5, "", 0},
    {"Conversion_H", TextBox, "Frame8", 1320, 360, 855, 375, "", 14.25, "", Centred},
    {"Command10", Button, "Frame8", 2280, 360, 975, 375, "上限读取", 10.5, "", 0},
    {"Command13", Button, "Frame8", 120, 840, 1095, 375, "下限设置", 10.5, "", 0},
    {"Conversion_L", TextBox, "Frame8", 1320, 840, 855, 375, "", 14.25, "", Centred},
    {"Command12", Button, "Frame8", 2280, 840, 975, 375, "下限读取", 10.5, "", 0},
    {"Command31", Button, "Frame12", 120, 360, 735, 375, "设置", 14.25, "", 0},
    {"IN_Type", List, "Frame12", 960, 360, 1215, 330, "", 10.5, "", 0},
    {"Command30", Button, "Frame12", 2280, 360, 735, 375, "读取", 14.25, "", 0},
    {"Command34", Button, "Frame14", 120, 360, 735, 375, "设置", 14.25, "", 0},
    {"disp_Type", List, "Frame14", 960, 360, 1215, 330, "", 10.5, "可设置为物理量或AD值显示", 0},
    {"Command35", Button, "Frame14", 2280, 360, 735, 375, "读取", 14.25, "", 0},
    {"Command6", Button, "Frame7", 120, 360, 735, 375, "设置", 14.25, "", 0},
    {"bt", List, "Frame7", 960, 360, 1215, 330, "", 10.5, "", 0},
    {"Command7", Button, "Frame7", 2400, 360, 735, 375, "读取", 14.25, "", 0},
    {"CH_data16Bit", TextBox, "Frame13", 105, 315, 1695, 375, "", 14.25, "", Centred},
    {"Command32", Button, "Frame13", 2400, 315, 855, 375, "读取", 14.25, "", 0},
    {"Command64", Button, "Frame24", 120, 360, 735, 375, "设置", 14.25, "", 0},
    {"usart_stop", List, "Frame24", 960, 360, 1455, 330, "", 10.5, "PC端不支持1.5，可使用2.0停止位测试", 0},
    {"Command65", Button, "Frame24", 2520, 360, 735, 375, "读取", 14.25, "", 0},
    {"CH_data16BitX2", TextBox, "Frame17", 105, 315, 1695, 375, "", 14.25, "", Centred},
    {"Command39", Button, "Frame17", 2400, 315, 855, 375, "读取", 14.25, "", 0},
    {"CH_data16BitVORTAN", TextBox, "Frame19", 105, 315, 1695, 375, "", 14.25, "", Centred},
    {"Command40", Button, "Frame19", 2160, 315, 855, 375, "读取", 14.25, "", 0},
    {"Command60", Button, "Frame23", 120, 360, 735, 375, "设置", 14.25, "", 0},
    {"usart_PS", List, "Frame23", 960, 360, 1455, 330, "", 10.5, "", 0},
    {"Command55", Button, "Frame23", 2520, 360, 735, 375, "读取", 14.25, "", 0},
    {"Command63", Button, "Frame18", 120, 360, 1335, 375, "设置日期", 14.25, "", 0},
    {"date1", TextBox, "Frame18", 1560, 360, 495, 405, "17", 14.25, "", 0},
    {"date2", TextBox, "Frame18", 2160, 360, 495, 405, "1", 14.25, "", 0},
    {"date3", TextBox, "Frame18", 2760, 360, 495, 405, "1", 14.25, "", 0},
    {"date4", TextBox, "Frame18", 3360, 360, 495, 405, "1", 14.25, "", 0},
    {"date5", TextBox, "Frame18", 3960, 360, 495, 405, "1", 14.25, "", 0},
    {"date6", TextBox, "Frame18", 4560, 360, 495, 405, "0", 14.25, "", 0},
    {"Command61", Button, "Frame18", 5160, 360, 1335, 375, "现在时间", 14.25, "", 0},
    {"Command62", Button, "Frame18", 120, 840, 1335, 375, "读取位置", 14.25, "", 0},
    {"dateaddr", TextBox, "Frame18", 1680, 840, 1575, 405, "0", 14.25, "", Centred},
    {"Command26", Button, "Frame10", 2340, 0, 780, 330, "Reset", 9, "", InFront},
    {"Command27", Button, "Frame10", 120, 360, 855, 375, "设置", 14.25, "", 0},
    {"ERRoutdata", TextBox, "Frame10", 1080, 360, 1215, 375, "0", 14.25, "设置值不应当在测量范围内的值", Centred},
    {"Command28", Button, "Frame10", 2400, 360, 855, 375, "读取", 14.25, "", 0},
    {"Label5", Label, "", 225, 120, 10320, 615, "VELT4630调试软件", 27.75, "", Centred | BlueText | Bold},
    {"Command38", Button, "", 8040, 1200, 1335, 615, "重启模块", 14.25, "", 0},
    {"MAV", Label, "", 3720, 6960, 3135, 495, "0", 21.75, "", Centred},
    {"Command23", Button, "", 9120, 9840, 825, 330, "CLR", 14.25, "", InFront},
    {"txtMonitor", Monitor, "", 240, 9960, 10170, 1605, "本软件不支持43000波特率\r\n自动查找功能只能接一个设备\r\n", 9, "", 0},
};

} // namespace

// Gives the builder the whole table in its fixed order. The same span is returned on every call,
// because the array is a namespace-scope constant with static storage, so it never needs copying
// or freeing.
std::span<const ControlRow> mainWindowLayout()
{
    // The array converts to a span covering every row; adding a row to the table is enough to make
    // the builder create it.
    return kLayout;
}

// Builds a new vector on each call, keeping the schema's entry order, so combo index i stands for
// schema entry i. The vector holds views of the schema's text, not copies.
std::vector<std::string_view> listEntries(std::string_view control)
{
    std::vector<std::string_view> out;
    // Entries are taken only when the schema returns a list whose control name equals the
    // requested name exactly. A null result, or a list for a different control, leaves the vector
    // empty, and the builder then makes an empty combo box.
    if (const protocol::schema::List* list = protocol::schema::findList(control); list && list->control == control) {
        // Only each entry's display text is kept; any other fields of the schema entry are not
        // passed to the widget.
        for (const protocol::schema::ListEntry& e : list->entries) out.push_back(e.text);
    }
    // An empty result is normal for controls that are not lists, as well as for lists the schema
    // does not hold.
    return out;
}

// Looks up a control's row by name, for example to read its original text, flags or tooltip after
// the widgets exist.
const ControlRow* findControlSpec(std::string_view name)
{
    // A linear scan in table order; each call costs up to one full pass over the table, with no
    // index kept.
    for (const ControlRow& c : kLayout) {
        // Returns the first row with that name. The pointer refers to the static table, so it
        // never dangles. An unknown or empty name ends in nullptr, since every row has a non-empty
        // name.
        if (c.name == name) return &c;
    }
    return nullptr;
}

} // namespace velt::ui
