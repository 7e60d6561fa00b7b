/*
 * Runs the custom-block queries through client functions that are looked up at run time. Connect
 * loads the library, fills the function table and opens the connection; each query then builds its
 * text and parameters and hands them to Client::Prepare, which also executes it, and the reading
 * queries go on to bind, store and fetch a result. One Client holds the library, the functions,
 * the connection and the last error text for all methods. ConnectWhileWaiting moves the slow
 * connecting to a second thread, and ReadPreviewFile supplies the picture bytes for an upload.
 */
#include "customblocks/database.h"

#include "platform/dynamic_library.h"

#include <mysql.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <system_error>
#include <thread>

namespace voxmire::customblocks {

namespace {

// The client functions we call, looked up by name in the loaded library.
struct ClientFunctions {
    // Each pointer takes its type from the declaration in mysql.h, so calls through it are checked
    // against the real signature.
    decltype(&mysql_server_init) serverInit = nullptr;
    decltype(&mysql_init) init = nullptr;
    decltype(&mysql_options) options = nullptr;
    decltype(&mysql_real_connect) realConnect = nullptr;
    decltype(&mysql_close) close = nullptr;
    decltype(&mysql_error) error = nullptr;
    decltype(&mysql_stmt_init) stmtInit = nullptr;
    decltype(&mysql_stmt_prepare) stmtPrepare = nullptr;
    decltype(&mysql_stmt_bind_param) stmtBindParam = nullptr;
    decltype(&mysql_stmt_bind_result) stmtBindResult = nullptr;
    decltype(&mysql_stmt_execute) stmtExecute = nullptr;
    decltype(&mysql_stmt_store_result) stmtStoreResult = nullptr;
    decltype(&mysql_stmt_fetch) stmtFetch = nullptr;
    decltype(&mysql_stmt_fetch_column) stmtFetchColumn = nullptr;
    decltype(&mysql_stmt_error) stmtError = nullptr;
    decltype(&mysql_stmt_close) stmtClose = nullptr;

    // Stops at the first name that is not found and leaves the later pointers null, so the table
    // may be used only after this returned true.
    bool Load(const platform::DynamicLibrary& library) {
        auto get = [&library](auto& function, const char* name) {
            function = library.function<std::remove_reference_t<decltype(function)>>(name);
            return function != nullptr;
        };
        return get(serverInit, "mysql_server_init") && get(init, "mysql_init") && get(options, "mysql_options") &&
               get(realConnect, "mysql_real_connect") && get(close, "mysql_close") && get(error, "mysql_error") &&
               get(stmtInit, "mysql_stmt_init") && get(stmtPrepare, "mysql_stmt_prepare") &&
               get(stmtBindParam, "mysql_stmt_bind_param") && get(stmtBindResult, "mysql_stmt_bind_result") &&
               get(stmtExecute, "mysql_stmt_execute") && get(stmtStoreResult, "mysql_stmt_store_result") &&
               get(stmtFetch, "mysql_stmt_fetch") && get(stmtFetchColumn, "mysql_stmt_fetch_column") &&
               get(stmtError, "mysql_stmt_error") && get(stmtClose, "mysql_stmt_close");
    }
};

// Nothing is copied: the bind points at the text and at the caller's length variable, and both
// must stay in place until the statement has been executed.
MYSQL_BIND TextParameter(std::string_view text, unsigned long& length) {
    MYSQL_BIND bind;
    // The client also reads fields that are not set below, so they must start as zero and null.
    std::memset(&bind, 0, sizeof bind);
    length = static_cast<unsigned long>(text.size());
    bind.buffer_type = MYSQL_TYPE_STRING;
    // The cast is needed because MYSQL_BIND serves both directions; a parameter's buffer is only
    // read.
    bind.buffer = const_cast<char*>(text.data());
    bind.buffer_length = length;
    bind.length = &length;
    return bind;
}

// Borrows the vector's bytes and the length variable just as TextParameter does, so neither may
// change or go away before the statement has run.
MYSQL_BIND BlobParameter(const std::vector<std::uint8_t>& blob, unsigned long& length) {
    MYSQL_BIND bind;
    std::memset(&bind, 0, sizeof bind);
    length = static_cast<unsigned long>(blob.size());
    bind.buffer_type = MYSQL_TYPE_BLOB;
    bind.buffer = const_cast<std::uint8_t*>(blob.data());
    bind.buffer_length = length;
    bind.length = &length;
    return bind;
}

// A result column read in two steps: first only its length, then its bytes.
struct ResultColumn {
    // The fetch writes the column's full length here, even though no bytes are copied; ReadColumn
    // sizes its buffer from it.
    unsigned long length = 0;
    my_bool isNull = 0;
    my_bool truncated = 0;
    // Filled only for columns bound with NumberResult.
    std::int32_t number = 0;
};

// With no buffer and a buffer length of 0, the fetch reports how long the value is but copies
// nothing. A non-empty value therefore makes the fetch return MYSQL_DATA_TRUNCATED, which the
// callers accept as a row. The bind keeps pointers into column, which must not move meanwhile.
MYSQL_BIND LengthOnlyResult(enum_field_types type, ResultColumn& column) {
    MYSQL_BIND bind;
    std::memset(&bind, 0, sizeof bind);
    bind.buffer_type = type;
    bind.length = &column.length;
    bind.is_null = &column.isNull;
    bind.error = &column.truncated;
    return bind;
}

MYSQL_BIND NumberResult(ResultColumn& column) {
    // MYSQL_TYPE_LONG is the 32-bit integer type and so matches the int32_t that receives it.
    MYSQL_BIND bind = LengthOnlyResult(MYSQL_TYPE_LONG, column);
    bind.buffer = &column.number;
    return bind;
}

}  // namespace

struct CustomBlockDatabase::Client {
    // Must stay loaded as long as the pointers in call are used, because they point into it.
    platform::DynamicLibrary library;
    ClientFunctions call;
    MYSQL* connection = nullptr;
    std::string lastError;

    // The body runs before the members are destroyed, so the library is still there for this call.
    // The connection is null when Connect gave up before init, possibly with close never looked
    // up.
    ~Client() {
        if (connection) call.close(connection);
    }

    // A prepared statement that is closed when it goes.
    struct Statement {
        Client& client;
        MYSQL_STMT* handle = nullptr;
        // Runs at the end of the calling method, also on its early returns. The handle is null
        // when stmtInit failed.
        ~Statement() {
            if (handle) client.call.stmtClose(handle);
        }
    };

    // Copies the text at once, since it belongs to a handle that the caller's Statement may close
    // on return. Pass null when there is no statement to ask; the connection's error is taken
    // then. The constant false lets callers fail in one line.
    bool Fail(MYSQL_STMT* statement) {
        lastError = statement ? call.stmtError(statement) : call.error(connection);
        return false;
    }

    // Prepares, binds and also executes. The parameters array needs one entry for each question
    // mark in the text, in the same order; null means there are none. The caller owns the
    // Statement, so the handle stays open for fetching after this returns.
    bool Prepare(Statement& statement, const std::string& text, MYSQL_BIND* parameters) {
        statement.handle = call.stmtInit(connection);
        if (!statement.handle) return Fail(nullptr);
        if (call.stmtPrepare(statement.handle, text.c_str(), static_cast<unsigned long>(text.size())) != 0)
            return Fail(statement.handle);
        if (parameters && call.stmtBindParam(statement.handle, parameters) != 0) return Fail(statement.handle);
        if (call.stmtExecute(statement.handle) != 0) return Fail(statement.handle);
        return true;
    }

    // Reads up to `limit` bytes of result column `index` of the fetched row.
    std::string ReadColumn(MYSQL_STMT* statement, unsigned index, const ResultColumn& column, std::size_t limit) {
        // A NULL column and an empty one both come back as an empty string.
        if (column.isNull || column.length == 0) return {};
        // The buffer's size does the cutting: a name of 3000 bytes read with a limit of 1024 gets
        // a buffer of 1024 and arrives as its first 1024 bytes.
        std::string bytes(std::min<std::size_t>(column.length, limit), '\0');
        unsigned long length = 0;
        MYSQL_BIND bind;
        std::memset(&bind, 0, sizeof bind);
        bind.buffer_type = MYSQL_TYPE_BLOB;
        bind.buffer = bytes.data();
        bind.buffer_length = static_cast<unsigned long>(bytes.size());
        bind.length = &length;
        if (call.stmtFetchColumn(statement, &bind, index, 0) != 0) return {};
        return bytes;
    }
};

CustomBlockDatabase::CustomBlockDatabase(std::unique_ptr<Client> client) : client_(std::move(client)) {}
// Defined here because destroying the unique_ptr needs the complete Client, which the header only
// declares.
CustomBlockDatabase::~CustomBlockDatabase() = default;

// Only FetchBlock clears the text first, so after another method has succeeded it can still hold
// an earlier failure.
const std::string& CustomBlockDatabase::lastError() const { return client_->lastError; }

std::unique_ptr<CustomBlockDatabase> CustomBlockDatabase::Connect(const DatabaseSettings& settings,
                                                                  std::string& error) {
    auto client = std::make_unique<Client>();
    // From here on each early return destroys client, which closes whatever has been opened so
    // far.
    client->library = platform::DynamicLibrary(settings.libraryName);
    if (!client->library.loaded() || !client->call.Load(client->library)) {
        error = "the database client library " + settings.libraryName + " cannot be loaded";
        return nullptr;
    }
    client->call.serverInit(0, nullptr, nullptr);
    // Given null, init allocates the handle itself, and close later frees it.
    client->connection = client->call.init(nullptr);
    if (!client->connection) {
        error = "the database client cannot start";
        return nullptr;
    }
    // The client reads these options through a pointer to unsigned int, so the settings are
    // converted into variables of that type. They must be set between init and realConnect to
    // count for this connection.
    const unsigned connectTimeout = static_cast<unsigned>(settings.connectTimeoutSeconds);
    const unsigned readWriteTimeout = static_cast<unsigned>(settings.readWriteTimeoutSeconds);
    client->call.options(client->connection, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    client->call.options(client->connection, MYSQL_OPT_READ_TIMEOUT, &readWriteTimeout);
    client->call.options(client->connection, MYSQL_OPT_WRITE_TIMEOUT, &readWriteTimeout);
    client->call.options(client->connection, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (!client->call.realConnect(client->connection, settings.host.c_str(), settings.user.c_str(),
                                  settings.password.c_str(), settings.name.c_str(),
                                  static_cast<unsigned>(settings.port), nullptr, 0)) {
        // The client's own text names the host and the account, never the password.
        error = std::string("cannot connect to the custom-block database: ") + client->call.error(client->connection);
        return nullptr;
    }
    // The constructor is private, so make_unique cannot call it.
    return std::unique_ptr<CustomBlockDatabase>(new CustomBlockDatabase(std::move(client)));
}

// False means that no row matched or that the statement failed; in the second case lastError() has
// the reason.
bool CustomBlockDatabase::HasBlockWithPreview(std::int32_t id, std::string_view name) {
    Client& c = *client_;
    unsigned long nameLength = 0;
    MYSQL_BIND parameter = TextParameter(name, nameLength);
    Client::Statement statement{c};
    const std::string text =
        "SELECT id from CustomBlocks WHERE id = " + std::to_string(id) + " and name = ? and hasPrev = 1;";
    if (!c.Prepare(statement, text, &parameter)) return false;
    ResultColumn idColumn;
    // The id itself is not used afterwards; what counts is whether a row can be fetched.
    MYSQL_BIND result = NumberResult(idColumn);
    if (c.call.stmtBindResult(statement.handle, &result) != 0) return c.Fail(statement.handle);
    if (c.call.stmtStoreResult(statement.handle) != 0) return c.Fail(statement.handle);
    const int fetched = c.call.stmtFetch(statement.handle);
    // Truncated still means that a row arrived; the end of the rows and an error both give false.
    return fetched == 0 || fetched == MYSQL_DATA_TRUNCATED;
}

bool CustomBlockDatabase::UploadBlock(std::int32_t id, std::int32_t type, std::string_view name,
                                      std::string_view author, const std::vector<std::uint8_t>* preview) {
    Client& c = *client_;
    const std::string idText = std::to_string(id);
    const std::string typeText = std::to_string(type);
    // The binds point into this array, so it has a fixed size and is never moved. An upload with a
    // preview uses all six lengths, one without uses four.
    std::array<unsigned long, 6> lengths{};
    std::vector<MYSQL_BIND> parameters;
    std::string text;
    if (preview) {
        // Each value appears twice because the text has two sets of question marks, the first for
        // the inserted row and the second for the update of an existing one. This order must
        // follow the marks in the text.
        parameters = {TextParameter(name, lengths[0]),     TextParameter(author, lengths[1]),
                      BlobParameter(*preview, lengths[2]), TextParameter(name, lengths[3]),
                      TextParameter(author, lengths[4]),   BlobParameter(*preview, lengths[5])};
        text = "INSERT INTO CustomBlocks (id,name,author,type, preview,hasPrev) VALUES (" + idText + ", ?, ?, " +
               typeText + ", ?, 1) ON DUPLICATE KEY UPDATE type = " + typeText +
               ", name = ?, author = ?, preview = ?, hasPrev=1;";
    } else {
        parameters = {TextParameter(name, lengths[0]), TextParameter(author, lengths[1]),
                      TextParameter(name, lengths[2]), TextParameter(author, lengths[3])};
        text = "INSERT INTO CustomBlocks (id,name,author,type,hasPrev) VALUES (" + idText + ", ?, ?, " + typeText +
               ", 0) ON DUPLICATE KEY UPDATE type = " + typeText + ", name = ?, author = ?, hasPrev=0;";
    }
    Client::Statement statement{c};
    return c.Prepare(statement, text, parameters.data());
}

bool CustomBlockDatabase::RunUpdate(const std::string& statement) {
    Client::Statement prepared{*client_};
    // No parameters are bound, so the text must be complete and hold no question marks.
    return client_->Prepare(prepared, statement, nullptr);
}

std::optional<FetchedBlock> CustomBlockDatabase::FetchBlock(std::int32_t id) {
    Client& c = *client_;
    // Prepare and Fail write this text but never clear it; an old one would make a missing row
    // look like a failure.
    c.lastError.clear();
    Client::Statement statement{c};
    const std::string text =
        "SELECT id,name,author,type,preview from CustomBlocks WHERE id = " + std::to_string(id) + ";";
    if (!c.Prepare(statement, text, nullptr)) return std::nullopt;
    // The entries follow the column order of the SELECT: 0 id, 1 name, 2 author, 3 type, 4
    // preview. ReadColumn is given the same indexes below.
    std::array<ResultColumn, 5> columns;
    std::array<MYSQL_BIND, 5> results = {NumberResult(columns[0]), LengthOnlyResult(MYSQL_TYPE_BLOB, columns[1]),
                                         LengthOnlyResult(MYSQL_TYPE_BLOB, columns[2]), NumberResult(columns[3]),
                                         LengthOnlyResult(MYSQL_TYPE_BLOB, columns[4])};
    if (c.call.stmtBindResult(statement.handle, results.data()) != 0 || c.call.stmtStoreResult(statement.handle) != 0) {
        c.Fail(statement.handle);
        return std::nullopt;
    }
    const int fetched = c.call.stmtFetch(statement.handle);
    if (fetched == 1) c.Fail(statement.handle);  // an error, not the end of the rows
    // Truncation is the usual outcome here, as any non-empty name, author or preview is bound
    // without a buffer.
    if (fetched != 0 && fetched != MYSQL_DATA_TRUNCATED) return std::nullopt;
    FetchedBlock block;
    block.id = id;
    block.type = columns[3].number;
    block.name = c.ReadColumn(statement.handle, 1, columns[1], kMaxFetchedTextBytes);
    block.author = c.ReadColumn(statement.handle, 2, columns[2], kMaxFetchedTextBytes);
    // An oversized preview is left out rather than cut like the texts, since part of a picture
    // file is of no use.
    if (columns[4].length <= kMaxPreviewBytes) {
        const std::string preview = c.ReadColumn(statement.handle, 4, columns[4], kMaxPreviewBytes);
        block.preview.assign(preview.begin(), preview.end());
    }
    return block;
}

std::unique_ptr<CustomBlockDatabase> ConnectWhileWaiting(const DatabaseSettings& settings,
                                                         const std::function<void()>& waitStep, std::string& error) {
    if (settings.host.empty()) {
        error = "no database host is set";
        return nullptr;
    }
    // This and threadError are written by the connector thread and read here only after the join,
    // so they need no lock.
    std::unique_ptr<CustomBlockDatabase> database;
    std::string threadError;
    std::atomic<bool> done{false};
    std::thread connector([&] {
        database = CustomBlockDatabase::Connect(settings, threadError);
        // Set last; the release pairs with the acquire in the loop below.
        done.store(true, std::memory_order_release);
    });
    while (!done.load(std::memory_order_acquire)) {
        if (waitStep) waitStep();
        // Limits the loop to about a hundred wait steps a second instead of keeping a core busy.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Still needed once done is set: destroying a thread that was not joined ends the program.
    connector.join();
    // After a success this is empty and replaces whatever the caller's string held.
    error = threadError;
    return database;
}

std::optional<std::vector<std::uint8_t>> ReadPreviewFile(const std::filesystem::path& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || size > kMaxPreviewBytes) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A short read gives nothing, so an incomplete picture is never returned for upload.
    if (in.gcount() != static_cast<std::streamsize>(bytes.size())) return std::nullopt;
    return bytes;
}

}  // namespace voxmire::customblocks
