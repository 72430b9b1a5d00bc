#pragma once

// Bringing a store to the current schema on open: a new store gets the tables; a schema-1
// store opened for writing is copied (a file, to NAME.schema1.bak) and then migrated in one
// transaction, so a migration that stops part-way leaves schema 1 whole. A schema-2 store
// gains the project tables, and a schema-3 store the rank tables, in one transaction, their runs
// left in place (a schema-2 store gains both).

#include "store/HistoryConnection.h"

namespace veltrane {

// Returns the schema the store holds afterwards: the current one, or the earlier one of a
// store opened for reading. Throws HistoryError for a damaged or newer schema number.
int PrepareSchema(const HistoryConnection& db, HistoryAccess access);

// Where a file's copy goes before its migration.
std::string SchemaOneBackupPath(const std::string& location);

} // namespace veltrane
