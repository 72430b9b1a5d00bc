// Build-time tool: renders the Markdown user guide to the PDF that the program carries.
// veltrane-guidegen <guide.md> <out.pdf>

#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

#include <cstdio>

int main(int argc, char** argv) {
    // Rendering needs fonts but no screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: veltrane-guidegen <guide.md> <out.pdf>\n");
        return 2;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "veltrane-guidegen: cannot read %s\n", argv[1]);
        return 1;
    }
    QTextDocument document;
    document.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    document.setMarkdown(QString::fromUtf8(source.readAll()));

    const QString target = QString::fromLocal8Bit(argv[2]);
    {
        QPdfWriter writer(target);
        writer.setTitle(QStringLiteral("Veltrane user guide"));
        writer.setCreator(QStringLiteral("Veltrane"));
        writer.setPageSize(QPageSize(QPageSize::A4));
        // QTextDocument::print keeps a 2 cm margin of its own.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        writer.setResolution(300);
        document.print(&writer);
    }
    if (QFile(target).size() == 0) {
        std::fprintf(stderr, "veltrane-guidegen: nothing written to %s\n", argv[2]);
        return 1;
    }
    return 0;
}
