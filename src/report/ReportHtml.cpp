/*
 * Turns a gathered report into one HTML page that carries its style, logo, charts and data inside
 * itself, and writes it to a file. WriteReport picks the form from the path and hands PDF paths
 * on; otherwise ReportHtml appends the header, summary, charts, tables and a JSON copy of the data
 * to one string, in that order. Plain text passes through Escaped on its way in, while the charts
 * and the JSON bring their own escaping.
 */
#include "report/ReportCharts.h"
#include "report/ReportRankings.h"
#include "report/ReportWriter.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgGenerator>

namespace veltrane {

namespace {

// Replaces in a single pass, so the "&" of an entity just written is not escaped again: "a<b & c"
// becomes "a&lt;b &amp; c". Working by bytes is fine for UTF-8, because the bytes of a multi-byte
// character never equal one of these ASCII characters.
std::string Escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// The chart as an <svg> element that scales to its box. QSvgGenerator writes the texts as SVG
// text, escaped, and nothing outside the element.
std::string ChartSvg(const ReportChart& chart) {
    QBuffer buffer;
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(QSize(static_cast<int>(kChartWidth), static_cast<int>(chart.height)));
    generator.setViewBox(QRectF(0, 0, kChartWidth, chart.height));
    // At 72 dots per inch a font size in points equals the same number of view box units, as in
    // the PDF, so both forms draw a chart with the same proportions.
    generator.setResolution(72);
    generator.setTitle(chart.title);
    {
        // The inner block ends the painter before the buffer is read; QSvgGenerator writes the
        // document out when painting ends.
        QPainter painter(&generator);
        chart.draw(painter, QRectF(0, 0, kChartWidth, chart.height));
    }
    QString svg = QString::fromUtf8(buffer.data());
    // Drops the XML declaration and doctype in front of the element, which have no place inside an
    // HTML body.
    svg = svg.mid(svg.indexOf("<svg"));
    // The box's width decides the size; the view box keeps the proportions.
    svg.replace(QRegularExpression(R"(<svg([^>]*?) width="[^"]*" height="[^"]*")"),
                R"(<svg\1 width="100%" style="max-width:720px;height:auto" role="img")");
    return svg.toStdString();
}

// Embeds the logo as a data URI, so the page needs no second file. An empty path or a file that
// cannot be opened gives an empty string, and the report goes out without a logo. The type comes
// from the extension alone: "logo.SVG" is SVG, any other name is taken as PNG.
std::string LogoImage(const std::string& path) {
    if (path.empty()) return {};
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const bool svg = QString::fromStdString(path).endsWith(".svg", Qt::CaseInsensitive);
    const std::string type = svg ? "image/svg+xml" : "image/png";
    return "<img alt=\"\" style=\"max-height:56px;max-width:200px;float:right\" src=\"data:" + type + ";base64," +
           file.readAll().toBase64().toStdString() + "\">";
}

// The class names must match those written by ReportHtml, AddSummary and AddTable. The
// table-header-group and break-inside rules serve printing: they repeat a table's header on each
// sheet and keep rows and charts whole.
constexpr const char* kStyle =
    "body{font-family:'DejaVu Sans',Helvetica,Arial,sans-serif;color:#222;margin:0;padding:16px;line-height:1.4}"
    "main{max-width:960px;margin:0 auto}h1{font-size:1.6em;margin:0 0 4px}h2{font-size:1.2em;margin:28px 0 8px;"
    "border-bottom:1px solid #ccc}.figures{display:grid;grid-template-columns:repeat(auto-fit,minmax(180px,1fr));"
    "gap:8px}.figure{border:1px solid #ddd;border-radius:4px;padding:8px}.figure b{display:block;font-size:1.4em}"
    ".figure.wide{grid-column:span 2}.figure.wide b{font-size:1.05em}table.domains{margin-top:12px}"
    "table.domains td+td{text-align:right}"
    ".chart{margin:12px 0;break-inside:avoid}.chart h3{font-size:1em;margin:0 0 4px}"
    ".table{overflow-x:auto}table{border-collapse:collapse;width:100%;font-size:.9em}"
    "th,td{border:1px solid #ddd;padding:4px 6px;text-align:left;vertical-align:top;overflow-wrap:break-word}"
    "td:first-child{overflow-wrap:anywhere}"
    "th{background:#f2f2f2}thead{display:table-header-group}tr{break-inside:avoid}.missing{color:#8a5a00}"
    "@media print{body{padding:0}.chart svg{max-width:100%}}";

// A table without rows keeps its heading and says so in a sentence. The surrounding div lets a
// wide table scroll sideways by itself instead of widening the page.
void AddTable(std::string& html, const ReportTable& table) {
    html += "<h2>" + Escaped(table.title) + "</h2>";
    if (table.rows.empty()) {
        html += "<p>None in this period.</p>";
        return;
    }
    html += "<div class=\"table\"><table><thead><tr>";
    for (const std::string& title : table.titles)
        html += "<th>" + Escaped(title) + "</th>";
    html += "</tr></thead><tbody>";
    for (const auto& row : table.rows) {
        html += "<tr>";
        for (const std::string& cell : row)
            html += "<td>" + Escaped(cell) + "</td>";
        html += "</tr>";
    }
    html += "</tbody></table></div>";
}

// Tied to the wording of the labels from SummaryFigures: if that changes, these figures turn up as
// cards as well as in the table.
bool IsDomainFigure(const std::string& label) {
    return label.starts_with("Visibility of ") || label.starts_with("Share of voice of ");
}

// The figures as cards, but each domain's visibility and share of voice (four for every domain)
// as one table of the same figures, which reads better than a wall of cards.
void AddSummary(std::string& html, const ReportContent& content) {
    html += "<div class=\"figures\">";
    for (const auto& [label, value] : SummaryFigures(content)) {
        if (IsDomainFigure(label)) continue;
        std::string shown = Escaped(value);
        // The movers are rebuilt from the rankings rather than taken from value. Each one is
        // escaped before the <br> is put between them, as escaping the joined text would show the
        // tag itself.
        if (label == "Biggest movers" && content.rankings && !content.rankings->BiggestMovers().empty()) {
            shown.clear(); // one mover a line
            for (const RankChange& move : content.rankings->BiggestMovers())
                shown += (shown.empty() ? "" : "<br>") + Escaped(MoverText(move));
        }
        // The width depends on the plain value, not on the escaped markup: 12 bytes still make a
        // normal card, 13 a wide one.
        html += std::string("<div class=\"figure") + (value.size() > 12 ? " wide" : "") + "\">" + Escaped(label) +
                "<b>" + shown + "</b></div>";
    }
    html += "</div>";
    if (!content.rankings) return;
    const ReportRankings& r = *content.rankings;
    html += "<div class=\"table\"><table class=\"domains\"><thead><tr><th>Domain</th><th>Visibility at the start</th>"
            "<th>Visibility at the end</th><th>Share of voice at the start</th><th>Share of voice at the end</th>"
            "</tr></thead><tbody>";
    // The same index is used for domains and for the summaries of a run, so both must have the
    // same order and length. There must be at least one run; with exactly one, the start and end
    // columns show the same figures.
    for (std::size_t d = 0; d < r.domains.size(); ++d)
        html += "<tr><td>" + Escaped(r.domains[d]) + "</td><td>" + Escaped(r.runs.front().summaries[d].visibility) +
                "</td><td>" + Escaped(r.runs.back().summaries[d].visibility) + "</td><td>" +
                Escaped(r.runs.front().summaries[d].shareOfVoice) + "</td><td>" +
                Escaped(r.runs.back().summaries[d].shareOfVoice) + "</td></tr>";
    html += "</tbody></table></div>";
}

} // namespace

std::string ReportHtml(const ReportContent& content, const ReportLook& look) {
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
                       "<title>" + Escaped(look.title) + "</title><style>" + kStyle + "</style></head><body><main>";
    // The logo stands before the title in the markup because it floats right, which lets the title
    // and site line sit beside it.
    html += "<header>" + LogoImage(look.logo) + "<h1>" + Escaped(look.title) + "</h1><p>" + Escaped(content.site) +
            (content.project.empty() ? "" : " (project " + Escaped(content.project) + ")") + "</p></header>";
    html += "<h2>Summary</h2>";
    AddSummary(html, content);
    for (const MissingSection& section : content.missing)
        html += "<p class=\"missing\">" + Escaped(section.section) + " left out: " + Escaped(section.reason) + ".</p>";
    html += "<h2>Charts</h2>";
    for (const ReportChart& chart : ReportCharts(content))
        html += "<figure class=\"chart\"><h3>" + Escaped(chart.title.toStdString()) + "</h3>" + ChartSvg(chart) +
                "</figure>";
    for (const ReportTable& table : ReportTables(content))
        AddTable(html, table);
    html += "</main><script type=\"application/json\" id=\"veltrane-report\">" + ReportJson(content, look.title) +
            "</script></body></html>\n";
    return html;
}

// Returns an empty string on success and the message to print on failure. A path whose ending
// ReportFormatOf does not know is written as HTML.
std::string WriteReport(const ReportContent& content, const ReportLook& look, const std::string& path) {
    const std::optional<ReportFormat> format = ReportFormatOf(path);
    if (format == ReportFormat::Pdf) return WriteReportPdf(content, look, path);
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return "cannot write " + path + ": " +
                                                                       file.errorString().toStdString();
    const std::string html = ReportHtml(content, look);
    // QFile buffers what it is given, so a full disk may show up only at the flush; both a short
    // count and a failed flush are reported.
    if (file.write(html.data(), static_cast<qint64>(html.size())) != static_cast<qint64>(html.size()) || !file.flush())
        return "cannot write " + path + ": " + file.errorString().toStdString();
    return {};
}

} // namespace veltrane
