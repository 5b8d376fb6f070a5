/*
 * Runs a bus scan from one window. The user ticks ports and baud rates, types an address range and
 * picks parity and stop bits, and plan() turns these into a ScanPlan. start() takes the port lease
 * and runs a BusScan whose three callbacks drive the progress bar, add one result row per hit and
 * report the summary. hits_ and the results table grow together, so a table row indexes hits_
 * directly in choose(). The lease is held from start() until finished(), and closing or destroying
 * the window cancels a running scan.
 */
#include "ScanWindow.h"

#include "base/QtText.h"
#include "protocol/ModuleSchema.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velt::scanwindow {
namespace {

// Used both as the window title and as the name the port lease is taken under.
constexpr char kUser[] = "总线扫描";
constexpr long kDefaultBaud = 9600;

QString portText(int port)
{
    // A port number 3 shows as "COM3".
    return QStringLiteral("COM%1").arg(port);
}

QString typesText(const scan::ScanHit& hit)
{
    QStringList types;
    // The input types are joined by spaces into the single last column.
    for (const std::string& t : hit.inputTypes) types << qs(t);
    return types.join(QLatin1Char(' '));
}

} // namespace

ScanWindow::ScanWindow(tools::ToolContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window), context_(context), messages_(context.messages, this)
{
    setObjectName(QStringLiteral("frmBusScan"));
    setWindowTitle(QString::fromUtf8(kUser));

    buildChoices();
    buildButtons();
    buildResults();
    layOut();
    connect(startButton_, &QPushButton::clicked, this, [this] { start(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancel(); });
    // currentRow() is -1 with nothing selected, and choose() ignores that.
    connect(chooseButton_, &QPushButton::clicked, this, [this] { choose(results_->currentRow()); });
    connect(results_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { choose(row); });
    resize(720, 560);
    // Runs after buildChoices() so that ports_ already exists.
    fillPorts();
}

// What to scan: ports, rates, addresses, parity and stop bits.
void ScanWindow::buildChoices()
{
    ports_ = new QListWidget(this);
    ports_->setObjectName(QStringLiteral("scanPorts"));
    bauds_ = new QListWidget(this);
    bauds_->setObjectName(QStringLiteral("scanBauds"));
    for (const protocol::schema::ListEntry& rate : protocol::schema::findList("line-baud")->entries) {
        auto* item = new QListWidgetItem(qs(rate.text), bauds_);
        // Each rate keeps its code in UserRole, and plan() reads it back as a long.
        item->setData(Qt::UserRole, static_cast<qlonglong>(rate.code));
        // Only an entry whose code equals 9600 starts ticked.
        item->setCheckState(rate.code == kDefaultBaud ? Qt::Checked : Qt::Unchecked);
    }
    // The default range covers every address from 1 to 247.
    addresses_ = new QLineEdit(QStringLiteral("1-247"), this);
    addresses_->setObjectName(QStringLiteral("scanAddresses"));
    parity_ = new QComboBox(this);
    parity_->setObjectName(QStringLiteral("scanParity"));
    // plan() casts the index straight to engine::Parity, so this item order maps to the enum
    // values 0, 1 and 2.
    parity_->addItems({QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even")});
    stopBits_ = new QComboBox(this);
    stopBits_->setObjectName(QStringLiteral("scanStopBits"));
    // plan() adds 1 to the index, giving 1 or 2 stop bits.
    stopBits_->addItems({QStringLiteral("1"), QStringLiteral("2")});
}

void ScanWindow::buildButtons()
{
    startButton_ = new QPushButton(QStringLiteral("开始扫描"), this);
    startButton_->setObjectName(QStringLiteral("startScan"));
    cancelButton_ = new QPushButton(QStringLiteral("取消"), this);
    cancelButton_->setObjectName(QStringLiteral("cancelScan"));
    // Enabled only while a scan runs; start() and finished() toggle it.
    cancelButton_->setEnabled(false);
    chooseButton_ = new QPushButton(QStringLiteral("选用"), this);
    chooseButton_->setObjectName(QStringLiteral("chooseResult"));
    chooseButton_->setToolTip(QStringLiteral("在主窗口中选择该模块的串口、波特率和站地址"));
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("scanProgress"));
    // A 0..1 range at value 0 shows an empty bar before any scan.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("scanStatus"));
    status_->setWordWrap(true);
}

// The modules found, one row each.
void ScanWindow::buildResults()
{
    // The five columns match the five cells found() writes per hit.
    results_ = new QTableWidget(0, 5, this);
    results_->setObjectName(QStringLiteral("scanResults"));
    results_->setHorizontalHeaderLabels(
        {QStringLiteral("串口"), QStringLiteral("波特率"), QStringLiteral("站地址"), QStringLiteral("ID"),
         QStringLiteral("输入类型 CH1~CH8")});
    results_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    results_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One selected row, so currentRow() names a single hit.
    results_->setSelectionMode(QAbstractItemView::SingleSelection);
    results_->horizontalHeader()->setStretchLastSection(true);
    // Eight input types do not fit a narrow column: they wrap, the row grows.
    results_->setWordWrap(true);
    results_->setTextElideMode(Qt::ElideNone);
    results_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

void ScanWindow::layOut()
{
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("站地址范围"), addresses_);
    form->addRow(QStringLiteral("校验"), parity_);
    form->addRow(QStringLiteral("停止位"), stopBits_);
    auto* lists = new QHBoxLayout;
    auto* portColumn = new QVBoxLayout;
    portColumn->addWidget(new QLabel(QStringLiteral("串口"), this));
    portColumn->addWidget(ports_);
    auto* baudColumn = new QVBoxLayout;
    baudColumn->addWidget(new QLabel(QStringLiteral("波特率"), this));
    baudColumn->addWidget(bauds_);
    lists->addLayout(portColumn);
    lists->addLayout(baudColumn);
    lists->addLayout(form);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {startButton_, cancelButton_, chooseButton_}) buttons->addWidget(b);
    buttons->addStretch();
    auto* column = new QVBoxLayout(this);
    // Stretch factors 2 and 3 split spare height between the choice lists and the results.
    column->addLayout(lists, 2);
    column->addLayout(buttons);
    column->addWidget(progress_);
    column->addWidget(status_);
    column->addWidget(results_, 3);
}

ScanWindow::~ScanWindow()
{
    // Stops a scan still running; does nothing otherwise.
    cancel();
}

void ScanWindow::fillPorts()
{
    ports_->clear();
    // Without a ports callback the list stays empty, and plan() then refuses to scan. Every listed
    // port starts ticked.
    const std::vector<int> ports = context_.ports ? context_.ports() : std::vector<int>{};
    for (int port : ports) {
        auto* item = new QListWidgetItem(portText(port), ports_);
        item->setData(Qt::UserRole, port);
        item->setCheckState(Qt::Checked);
    }
}

void ScanWindow::closeEvent(QCloseEvent* event)
{
    cancel();
    event->accept();
}

std::optional<scan::ScanPlan> ScanWindow::plan()
{
    scan::ScanPlan plan;
    for (int i = 0; i < ports_->count(); ++i) {
        if (ports_->item(i)->checkState() == Qt::Checked) plan.ports.push_back(ports_->item(i)->data(Qt::UserRole).toInt());
    }
    for (int i = 0; i < bauds_->count(); ++i) {
        if (bauds_->item(i)->checkState() == Qt::Checked)
            plan.bauds.push_back(static_cast<long>(bauds_->item(i)->data(Qt::UserRole).toLongLong()));
    }
    // The range is parsed here but checked only after ports and rates, so a missing port or rate
    // is reported first.
    const auto range = scan::parseAddressRange(addresses_->text().toStdString());
    if (plan.ports.empty() || plan.bauds.empty()) {
        messages_.showMessage("请先选择串口和波特率", MessageIcon::Information, "");
        return std::nullopt;
    }
    if (!range) {
        messages_.showMessage("站地址范围应为1~247，如 1-247", MessageIcon::Warning, "");
        return std::nullopt;
    }
    plan.addresses.clear();
    // Expands the inclusive range: first 1 and second 3 give addresses 1, 2 and 3.
    for (int a = range->first; a <= range->second; ++a) plan.addresses.push_back(a);
    plan.parity = static_cast<engine::Parity>(parity_->currentIndex());
    plan.stopBits = stopBits_->currentIndex() + 1;
    // A network line is scanned once, whatever rates are ticked.
    for (const int port : plan.ports)
        if (context_.isNetworkPort && context_.isNetworkPort(port)) plan.oneRatePorts.push_back(port);
    return plan;
}

void ScanWindow::start()
{
    // A second start while scanning is ignored.
    if (running()) return;
    if (context_.autoFindRunning && context_.autoFindRunning()) {
        messages_.showMessage(tools::kAutoFindBusyText, MessageIcon::Information, "");
        return;
    }
    // The scan opens ports itself, so the main window's port must be closed first.
    if (context_.port.PortOpen()) {
        messages_.showMessage("请先关闭串口", MessageIcon::Information, "");
        return;
    }
    auto wanted = plan();
    if (!wanted) return;
    // If the port is taken back, the lease's callback cancels the scan. If the lease can't be had,
    // the message names the current user.
    lease_ = context_.portUse.take(kUser, [this] { cancel(); });
    if (!lease_) {
        messages_.showMessage(serial::portBusyText(context_.portUse.user()), MessageIcon::Information, "");
        return;
    }
    hits_.clear();
    results_->setRowCount(0);
    // The floor of 1 keeps the range non-empty when the plan's total is 0.
    progress_->setRange(0, std::max(wanted->total(), 1));
    progress_->setValue(0);
    status_->setText(QStringLiteral("扫描中…"));
    startButton_->setEnabled(false);
    cancelButton_->setEnabled(true);
    // A fresh BusScan replaces the previous one, which has already finished since running() was
    // false.
    scan_ = std::make_unique<scan::BusScan>(context_.clock, context_.library, *wanted);
    scan_->start(
        [this](int done, int total, int port) {
            // The range is reset on every report, because the total the scan gives may differ from
            // the plan's.
            progress_->setRange(0, std::max(total, 1));
            progress_->setValue(done);
            status_->setText(QStringLiteral("扫描中… %1").arg(portText(port)));
        },
        [this](const scan::ScanHit& hit) { found(hit); }, [this](const scan::ScanSummary& summary) { finished(summary); });
}

void ScanWindow::cancel()
{
    // Only asks the scan to stop; finished() later releases the lease and restores the buttons,
    // and it handles cancelled summaries too.
    if (scan_ && scan_->running()) scan_->cancel();
}

void ScanWindow::found(const scan::ScanHit& hit)
{
    hits_.push_back(hit);
    const int row = results_->rowCount();
    results_->insertRow(row);
    // A hit without an id shows the refusal text in the ID column.
    const QString id = hit.id ? QString::number(*hit.id) : QStringLiteral("拒绝");
    const QStringList cells{portText(hit.port), QString::number(hit.baud), QString::number(hit.address), id, typesText(hit)};
    for (int c = 0; c < cells.size(); ++c) results_->setItem(row, c, new QTableWidgetItem(cells[c]));
    // Each find is also written to the monitor box.
    context_.monitor.AppendMonitor(QStringLiteral("总线扫描: %1, 波特率 = %2, 站地址 = %3, ID = %4")
                                       .arg(portText(hit.port)).arg(hit.baud).arg(hit.address).arg(id)
                                       .toStdString());
}

void ScanWindow::finished(const scan::ScanSummary& summary)
{
    // The lease goes first, so the main window can open its port again.
    lease_.reset();
    startButton_->setEnabled(true);
    cancelButton_->setEnabled(false);
    QString text = summary.cancelled ? QStringLiteral("扫描已取消，找到 %1 个模块").arg(summary.found)
                                     : QStringLiteral("扫描完成，找到 %1 个模块").arg(summary.found);
    for (const scan::ScanProblem& p : summary.problems) {
        // Each port and rate that could not be opened, or that disconnected, is appended to the
        // status text.
        text += QStringLiteral("；%1 %2 %3").arg(portText(p.port)).arg(p.baud).arg(
            p.kind == scan::ScanProblem::Kind::NotOpened ? QStringLiteral("无法打开") : QStringLiteral("串口已断开"));
    }
    status_->setText(text);
    // A cancelled scan leaves the bar where it stopped.
    if (!summary.cancelled) progress_->setValue(progress_->maximum());
}

void ScanWindow::choose(int row)
{
    // Guards against -1 and against rows beyond hits_.
    if (row < 0 || row >= static_cast<int>(hits_.size())) return;
    const scan::ScanHit& hit = hits_[static_cast<std::size_t>(row)];
    // The main-window callback is optional; the status text is set either way.
    if (context_.selectInMainWindow) context_.selectInMainWindow({hit.port, hit.baud, hit.address});
    status_->setText(QStringLiteral("已在主窗口中选择 %1, %2, 站地址 %3").arg(portText(hit.port)).arg(hit.baud).arg(hit.address));
}

} // namespace velt::scanwindow
