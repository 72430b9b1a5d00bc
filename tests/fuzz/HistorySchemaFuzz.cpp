// Any value in a history's history_meta schema row, read the way every opener reads it. The
// first byte says how the value lies in the row (as text, as a blob, or as an integer made of
// the next eight bytes) and whether the store is opened for reading or writing; the rest is
// the value. ParseSchemaNumber gives a number exactly for 1 to 9 decimal digits of a value of
// 1 or more. The store opens, its run whole, exactly when the value reads 2 to the current
// schema (an earlier one over the current tables is brought up to date by a writer); a larger
// number is refused as newer
// and a value that is no number as damaged, and a refused store keeps its bytes. Schema 1
// over current tables opens or is refused; nothing crashes.

#include "FuzzCheck.h"

#include "store/HistorySchema.h"
#include "store/HistoryStore.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

using namespace veltrane;

namespace {

struct Fixture {
    std::unique_ptr<QCoreApplication> app;
    QTemporaryDir folder;
    std::string path;
    std::string bytes; // a closed store of the current schema holding one run
};

Fixture* fixture = nullptr;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The plain reading: 1 to 9 decimal digits, 1 or more.
std::optional<int> DecimalSchema(std::string_view text) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 1) return std::nullopt;
    return value;
}

// Puts the fixture's store back with value in its schema row; returns the text an opener reads.
std::string StoreWithSchemaValue(std::uint8_t how, std::string_view value) {
    for (const char* extra : {"-wal", "-shm", ".schema1.bak", ".schema1.bak.partial"})
        std::filesystem::remove(fixture->path + extra);
    std::ofstream(fixture->path, std::ios::binary | std::ios::trunc) << fixture->bytes;
    QVariant bound;
    std::string reads;
    if (how == 0) {
        bound = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
        reads = bound.toString().toStdString();
    } else if (how == 1) {
        bound = QByteArray(value.data(), static_cast<qsizetype>(value.size()));
        reads = QString::fromUtf8(bound.toByteArray()).toStdString();
    } else {
        qlonglong number = 0;
        std::memcpy(&number, value.data(), std::min(value.size(), sizeof number));
        bound = number;
        reads = std::to_string(number); // the column's text affinity writes the number as text
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fuzz-raw"));
        db.setDatabaseName(QString::fromStdString(fixture->path));
        FUZZ_CHECK(db.open());
        QSqlQuery query(db);
        FUZZ_CHECK(query.prepare(QStringLiteral("UPDATE history_meta SET value = ? WHERE name = 'schema'")));
        query.addBindValue(bound);
        FUZZ_CHECK(query.exec());
        query = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fuzz-raw"));
    return reads;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fixture = new Fixture;
    fixture->app = std::make_unique<QCoreApplication>(*argc, *argv);
    FUZZ_CHECK(fixture->folder.isValid());
    fixture->path = fixture->folder.filePath(QStringLiteral("history.sqlite")).toStdString();
    {
        HistoryStore store(fixture->path);
        const long long run = store.BeginRun(RunKind::Backlinks, "a.com", "", "", false);
        store.FinishRun(run, RunState::Complete);
    }
    fixture->bytes = Slurp(fixture->path);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t how = data[0] % 3;
    const HistoryAccess access = data[0] & 4 ? HistoryAccess::Write : HistoryAccess::Read;
    const std::string_view value = fuzz::AsText(data + 1, size - 1);

    const std::optional<int> parsed = ParseSchemaNumber(value);
    FUZZ_CHECK(parsed == DecimalSchema(value));

    const std::string reads = StoreWithSchemaValue(how, value);
    const std::optional<int> schema = DecimalSchema(reads);
    const std::string before = Slurp(fixture->path);
    try {
        HistoryStore store(fixture->path, access);
        FUZZ_CHECK(schema >= 1 && schema <= kHistorySchema);
        const std::vector<RunRecord> runs = store.Runs();
        const int opened = access == HistoryAccess::Read ? *schema : kHistorySchema;
        if (schema >= 2) FUZZ_CHECK(store.SchemaOnDisk() == opened && runs.size() == 1 && runs[0].target == "a.com");
        if (schema == 1) FUZZ_CHECK(store.SchemaOnDisk() == opened);
    } catch (const HistoryError& e) {
        const std::string message = e.what();
        FUZZ_CHECK(!schema || *schema < 2 || *schema > kHistorySchema);
        if (!schema) FUZZ_CHECK(fuzz::Contains(message, " is damaged (its schema number reads"));
        if (schema > kHistorySchema) FUZZ_CHECK(fuzz::Contains(message, " was written by a newer Veltrane (schema "));
        if (schema != 1) FUZZ_CHECK(Slurp(fixture->path) == before);
    }
    return 0;
}
