/*
 * Builds a BatchWindow whose seams use the real desktop: Qt file dialogs, the desktop URL handler
 * for the report, the SQL record, and the host, user and port name as the system reports them. The
 * three dialog seams share one QPointer. It is filled only after the window exists, so each dialog
 * is parented to the window. If the window has been destroyed, data() yields nullptr and the
 * dialog opens without a parent.
 */
#include "OpenBatch.h"

#include "BatchWindow.h"

#include "record/RecordTarget.h"
#include "record/SqlRecord.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QFileDialog>
#include <QPointer>
#include <QSysInfo>
#include <QUrl>

#include <memory>

namespace velt::batchwindow {

BatchWindow* makeBatchWindow(tools::ToolContext& context, const std::string& version, QWidget* parent)
{
    // The dialogs belong to the batch window, made just below.
    auto owner = std::make_shared<QPointer<QWidget>>();
    BatchWindow::Seams seams;
    seams.chooseProfile = [owner] {
        return QFileDialog::getOpenFileName(owner->data(), QStringLiteral("选择配置"), QString(),
                                            QStringLiteral("配置文件 (*.json);;所有文件 (*)"));
    };
    seams.chooseCsv = [owner] {
        return QFileDialog::getSaveFileName(owner->data(), QStringLiteral("导出CSV"), QStringLiteral("批量记录.csv"),
                                            QStringLiteral("CSV 文件 (*.csv)"));
    };
    // The suggested name carries the current minute in yyyyMMdd-HHmm form, so reports printed in
    // different minutes do not propose the same file.
    seams.chooseReport = [owner] {
        const QString name = QStringLiteral("批量报告-%1.pdf")
                                 .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmm")));
        return QFileDialog::getSaveFileName(owner->data(), QStringLiteral("打印报告"), name,
                                            QStringLiteral("PDF 文件 (*.pdf)"));
    };
    seams.openDocument = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    // Empty text means the default target. A parse failure or an open failure is handed back as
    // the error text, and no store is made.
    seams.openRecord = [](const std::string& text) -> Result<BatchWindow::Store, std::string> {
        auto target = text.empty() ? record::defaultRecordTarget() : record::parseRecordTarget(text);
        if (!target) return Unexpected(target.error());
        auto store = record::SqlRecord::open(*target);
        if (!store) return Unexpected(store.error());
        return BatchWindow::Store(std::move(*store));
    };
    // When there is no default target, defaultRecord stays empty.
    if (auto target = record::defaultRecordTarget()) seams.defaultRecord = target->display();
    seams.now = [] { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString(); };
    seams.host = QSysInfo::machineHostName().toStdString();
    // USER is read first, and USERNAME is used when USER is unset.
    seams.user = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME")).toStdString();
    seams.version = version;
    // context is captured by reference, so it must outlive every call of this seam.
    seams.portName = [&context] {
        return "COM" + std::to_string(context.port.PortNo());
    };
    // The window now exists, so the dialog lambdas above start using it as their parent.
    auto* window = new BatchWindow(context, std::move(seams), parent);
    *owner = window;
    return window;
}

} // namespace velt::batchwindow
