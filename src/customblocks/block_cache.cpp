/*
 * Writes and reads single block rows through short-lived SQLite connections. Storing and loading
 * share the same path: Open gives a connection, Prepare a statement, and both are held by owning
 * pointers that release them on each return. Storing creates file and table when needed, while
 * loading opens read-only and limits what it copies. A failure at any step comes back as false or
 * an empty result.
 */
#include "customblocks/block_cache.h"
#include "platform/path_text.h"

#include <sqlite3.h>

#include <memory>

namespace voxmire::customblocks {

namespace {

struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
// A statement has to be finalized before its connection closes, as sqlite3_close refuses while one
// is open. Callers therefore declare the Database first and the Statement after it, since
// destruction runs in reverse.
struct FinishStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;
using Statement = std::unique_ptr<sqlite3_stmt, FinishStatement>;

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS CachedBlocks (id INTEGER PRIMARY KEY, name BLOB NOT NULL, author BLOB NOT NULL, "
    "type INTEGER NOT NULL, preview BLOB)";

// SQLite may hand out a handle even when opening fails, and it must still be closed; that is why
// it gets its owner before the result is checked.
Database Open(const std::filesystem::path& file, int flags) {
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(platform::PathUtf8(file).c_str(), &db, flags, nullptr);
    Database database(db);
    if (opened != SQLITE_OK) return nullptr;
    // Waits up to a second for another connection's lock before giving up.
    sqlite3_busy_timeout(db, 1000);
    return database;
}

Statement Prepare(sqlite3* db, const char* text) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, text, -1, &statement, nullptr) != SQLITE_OK) return nullptr;
    return Statement(statement);
}

// Up to `limit` bytes of a text or blob column.
std::string ColumnBytes(sqlite3_stmt* statement, int column, std::size_t limit) {
    // The pointer belongs to SQLite and ends with the next step or finalize, so the bytes are
    // copied out. It is null for NULL and for an empty blob.
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    if (!bytes || size <= 0) return {};
    return std::string(bytes, std::min<std::size_t>(static_cast<std::size_t>(size), limit));
}

}  // namespace

bool StoreCachedBlock(const std::filesystem::path& file, const FetchedBlock& block) {
    const Database db = Open(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!db || sqlite3_exec(db.get(), kCreateTable, nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    const Statement insert = Prepare(
        db.get(), "INSERT OR REPLACE INTO CachedBlocks (id, name, author, type, preview) VALUES (?, ?, ?, ?, ?)");
    if (!insert) return false;
    // Parameters count from 1, whereas the result columns in LoadCachedBlock count from 0.
    sqlite3_bind_int(insert.get(), 1, block.id);
    sqlite3_bind_blob(insert.get(), 2, block.name.data(), static_cast<int>(block.name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(insert.get(), 3, block.author.data(), static_cast<int>(block.author.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(insert.get(), 4, block.type);
    if (block.preview.empty()) sqlite3_bind_null(insert.get(), 5);
    else
        sqlite3_bind_blob(insert.get(), 5, block.preview.data(), static_cast<int>(block.preview.size()),
                          SQLITE_TRANSIENT);
    // An insert returns no rows, so success is SQLITE_DONE and not SQLITE_OK.
    return sqlite3_step(insert.get()) == SQLITE_DONE;
}

std::optional<FetchedBlock> LoadCachedBlock(const std::filesystem::path& file, std::int32_t id) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    const Database db = Open(file, SQLITE_OPEN_READONLY);
    if (!db) return std::nullopt;
    const Statement select = Prepare(db.get(), "SELECT name, author, type, preview FROM CachedBlocks WHERE id = ?");
    if (!select) return std::nullopt;
    sqlite3_bind_int(select.get(), 1, id);
    if (sqlite3_step(select.get()) != SQLITE_ROW) return std::nullopt;
    FetchedBlock block;
    block.id = id;
    block.name = ColumnBytes(select.get(), 0, kMaxFetchedTextBytes);
    block.author = ColumnBytes(select.get(), 1, kMaxFetchedTextBytes);
    block.type = sqlite3_column_int(select.get(), 2);
    // An oversized preview is dropped whole, because a cut picture would be of no use; name and
    // author are merely shortened. A NULL preview has 0 bytes and stays empty.
    if (static_cast<std::size_t>(sqlite3_column_bytes(select.get(), 3)) <= kMaxPreviewBytes) {
        const std::string preview = ColumnBytes(select.get(), 3, kMaxPreviewBytes);
        block.preview.assign(preview.begin(), preview.end());
    }
    return block;
}

}  // namespace voxmire::customblocks
