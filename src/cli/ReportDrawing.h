#pragma once

// The report writer of the program with the window libraries: a Qt Gui application (offscreen
// when no platform is named) for the fonts, and the report's HTML and PDF forms.

#include "cli/Command.h"

namespace veltrane {

std::unique_ptr<ReportWriter> MakeReportDrawing(const std::string& program);

} // namespace veltrane
