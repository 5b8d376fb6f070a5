#pragma once
// 打印报告: the batch on A4 paper, as a PDF. A heading with the date, the
// profile and the SHA-256 of its text, then one table row per module and
// the totals; a long batch runs on over further pages, each with the
// table's head again and "第 n 页 / 共 m 页".

#include "base/Result.h"
#include "record/CommissionRecord.h"

#include <QString>

#include <string>
#include <vector>

namespace velt::batchwindow {

struct ReportContent {
    std::string printedAt;     // "2026-12-14 10:32"
    std::string batch;         // the batch's id
    std::string profileName;
    std::string profileSha256; // hex
    std::string port;          // "COM5"
    std::string line;          // "9600 8N1"
    std::vector<record::ModuleRow> rows;
};

// Writes the PDF; a failure in the window's words.
Result<void, std::string> writeBatchReport(const ReportContent& content, const QString& path);

} // namespace velt::batchwindow
