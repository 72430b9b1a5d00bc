#pragma once

// The report's two forms: one self-contained HTML file, or a PDF.

#include "report/ReportContent.h"

#include <string>

namespace veltrane {

// The HTML document: inline styles, charts as inline SVG, the logo as a data: address, every
// text from the web escaped, and the data as JSON in <script id="veltrane-report">.
std::string ReportHtml(const ReportContent& content, const ReportLook& look);

// Writes the PDF; returns why it could not, empty when written.
std::string WriteReportPdf(const ReportContent& content, const ReportLook& look, const std::string& path);

// The form the path's extension names; needs a QGuiApplication (for fonts). Returns why it
// could not write, empty when written.
std::string WriteReport(const ReportContent& content, const ReportLook& look, const std::string& path);

} // namespace veltrane
