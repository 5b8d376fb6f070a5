// The batch window's pictures for the README: a batch of six simulated
// modules on virtual time, the fourth falling silent midway, and page 1 of
// its report as poppler draws it.
// Skipped unless VELT_SCREENSHOT_DIR names the folder to write them to:
//   VELT_SCREENSHOT_DIR=docs QT_QPA_PLATFORM=offscreen build/dev/tests/tools/test_batchwindow --gtest_filter='Doc*'

#include "tools/ToolFixture.h"
#include "support/ScreenshotFolder.h"

#include "profile/Profile.h"
#include "tools/commission/BatchWindow.h"

#include <QCheckBox>
#include <QFile>
#include <QProcess>
#include <QSpinBox>

namespace velt::test {

class DocBatchScreenshots : public ToolTest {
protected:
    DocBatchScreenshots() : ToolTest({}) {}
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running at all when no folder is named.
        if (!pictures.wanted()) GTEST_SKIP() << "VELT_SCREENSHOT_DIR is not set";
    }
    void save(const QImage& image, const char* name) { pictures.save(image, name); }
    ScreenshotFolder pictures;
};

TEST_F(DocBatchScreenshots, BatchWindowAndReport)
{
    loadWithTools();
    openPort();
    batchwindow::BatchWindow& batch = tools->batch();
    // The seams stand in for the report's file dialog, the document viewer and the printed-at
    // text, so the run needs no operator and its report text stays fixed.
    batch.seams().chooseReport = [this] { return dir.filePath(QStringLiteral("batch.pdf")); };
    batch.seams().openDocument = [](const QString&) { return true; };
    batch.seams().now = [] { return std::string("2026-12-14 10:45"); };
    batch.seams().timestamp = [this] {
        // The time of day starts at 10:31:00 and moves with virtual time: after 65 000 ticks s is
        // 37 925, printed as 10:32:05.
        const unsigned s = 10 * 3600 + 31 * 60 + clock.GetTickCount() / 1000;
        char text[40];
        std::snprintf(text, sizeof text, "2026-12-14T%02u:%02u:%02u+08:00", s / 3600, s / 60 % 60, s % 60);
        return std::string(text);
    };
    batch.findChild<QLineEdit*>("batchRecord")->setText(dir.filePath(QStringLiteral("commissioning.sqlite")));
    batch.findChild<QCheckBox*>("batchAssign")->setChecked(true);
    batch.findChild<QSpinBox*>("batchAssignFrom")->setValue(17);
    batch.findChild<QSpinBox*>("batchAssignTo")->setValue(40);
    profile::Profile p;
    for (int ch = 0; ch < 8; ++ch) {
        // Sixteen values, an upper and a lower limit for each of the eight channels; -100 is kept
        // as its 16-bit two's-complement pattern.
        p.values.push_back({"upper-limit", ch, 2500});
        p.values.push_back({"lower-limit", ch, static_cast<std::uint16_t>(-100)});
    }
    const QString profilePath = dir.filePath(QStringLiteral("泵站进口压力.json"));
    {
        QFile file(profilePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(profile::writeProfile(p)));
    }
    ASSERT_TRUE(batch.loadProfile(profilePath));
    auto* status = batch.findChild<QLabel*>("batchStatus");
    const auto runUntil = [&](const std::function<bool()>& done) {
        // Steps virtual time in 5 ms increments for at most 60 s, stopping as soon as the
        // condition holds.
        for (int t = 0; t < 60'000 && !done(); t += 5) clock.advance(5);
        ASSERT_TRUE(done()) << status->text().toStdString();
    };
    batch.findChild<QPushButton*>("batchStart")->click();
    for (std::uint32_t module = 0; module < 6; ++module) {
        runUntil([&] { return status->text() == QStringLiteral("等待模块…"); });
        // Set to -1 at the start of each round, which clears the value that module 3's hook pins.
        bus.answerLimit = -1;
        bus.modules.emplace_back(sim::ModuleConfig{1, 5, 7100 + 37 * module}, LocalTime{});
        int writes = 0;
        bus.afterServe = [&, module](const std::vector<std::uint8_t>& request) {
            // Only for module index 3: the ninth request whose second byte is function code 0x06
            // pins answerLimit to the number of requests served at that moment.
            if (module == 3 && request.size() > 1 && request[1] == 0x06 && ++writes == 9) bus.answerLimit = bus.requests;
        };
        // Waits until the status starts with 完成 or 失败, the two ways a module's turn ends.
        runUntil([&] { return status->text().startsWith(QStringLiteral("完成")) || status->text().startsWith(QStringLiteral("失败")); });
        // The last module stays on the bus, so the window is grabbed with its result still shown.
        if (module == 5) break;
        clock.advance(20'000); // the operator takes it off and puts the next one on
        bus.modules.clear();
    }
    batch.resize(900, 640);
    batch.show();
    save(batch.grab().toImage(), "batch-window.png");

    // Printing goes through the chooseReport seam, so the PDF lands at batch.pdf in the test
    // folder.
    batch.findChild<QPushButton*>("printReport")->click();
    QProcess pdftoppm;
    // First page only, at 110 dpi; -singlefile leaves the page number out of the output name,
    // giving page.png.
    pdftoppm.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("110"),
                                               QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                               QStringLiteral("1"), QStringLiteral("-singlefile"),
                                               dir.filePath(QStringLiteral("batch.pdf")), dir.filePath(QStringLiteral("page"))});
    ASSERT_TRUE(pdftoppm.waitForFinished(60'000));
    const QImage page(dir.filePath(QStringLiteral("page.png")));
    ASSERT_FALSE(page.isNull());
    // The upper part, where six rows and the totals stand.
    save(page.copy(0, 0, page.width(), page.height() * 2 / 5), "batch-report.png");
}

} // namespace velt::test
