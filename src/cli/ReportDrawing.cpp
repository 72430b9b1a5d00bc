/*
 * Supplies the report writer that passes content on to WriteReport, after making sure a Qt
 * application exists for as long as the writer lives.
 */
#include "cli/ReportDrawing.h"

#include "report/ReportWriter.h"

#include <QGuiApplication>

namespace veltrane {

namespace {

class ReportDrawing final : public ReportWriter {
public:
    explicit ReportDrawing(const std::string& program) : program_(program) {
        // An application that already runs is used as it is, and app_ then stays null.
        if (QCoreApplication::instance()) return;
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        argv_[0] = program_.data();
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }
    std::string Write(const ReportContent& content, const ReportLook& look, const std::string& path) override {
        return WriteReport(content, look, path);
    }

private:
    std::string program_;
    // QGuiApplication keeps references to these, so they are members declared before app_, which
    // is destroyed first.
    int argc_ = 1;
    char* argv_[2] = {nullptr, nullptr};
    std::unique_ptr<QGuiApplication> app_;
};

} // namespace

std::unique_ptr<ReportWriter> MakeReportDrawing(const std::string& program) {
    return std::make_unique<ReportDrawing>(program);
}

} // namespace veltrane
