/*
 * Holds the menu bar table as one constant array, grouped by menu title, with a separator before
 * Exit and before Auto-find.
 */
#include "MainMenu.h"

namespace velt::ui {

// Returns a span over static storage, so the entry views stay valid for the whole run. The menu
// builder starts a new menu each time the title changes.
std::span<const MenuEntry> mainMenuEntries()
{
    // Chinese menus show the mnemonic letter in brackets after the text.
    static constexpr MenuEntry kEntries[] = {
        {MenuCommand::SaveModuleProfile, "文件(&F)", "保存模块配置(&S)…", "actSaveModuleProfile", "Ctrl+S"},
        {MenuCommand::LoadProfileAndWrite, "文件(&F)", "载入配置并写入(&L)…", "actLoadProfileAndWrite", "Ctrl+O"},
        {MenuCommand::Exit, "文件(&F)", "退出(&X)", "actExit", "Ctrl+Q", true},
        {MenuCommand::ModuleOverview, "工具(&T)", "模块总览(&M)…", "actModuleOverview", "Ctrl+M"},
        {MenuCommand::Trend, "工具(&T)", "实时曲线(&C)…", "actTrend", "Ctrl+T"},
        {MenuCommand::BusScan, "工具(&T)", "总线扫描(&B)…", "actBusScan", "Ctrl+B"},
        {MenuCommand::Batch, "工具(&T)", "批量配置(&P)…", "actBatch", "Ctrl+P"},
        {MenuCommand::AutoFind, "工具(&T)", "自动查找(&A)", "actAutoFind", "F5", true},
        {MenuCommand::Help, "帮助(&H)", "使用说明(&U)", "actHelp", "F1"},
        {MenuCommand::About, "帮助(&H)", "关于(&A)", "actAbout", ""},
    };
    return kEntries;
}

} // namespace velt::ui
