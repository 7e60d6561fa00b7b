// Capture where the world holds nothing or cannot be read, and where its file
// cannot go: air for chunks never stored, unreadable chunks counted and named,
// an output that is not a regular file refused, a write past the file-size
// limit reported instead of ending the tool.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "edit/edit_test_world.h"
#include "edit/edit_tool_run.h"
#include "edit/schematic_capture.h"
#include "edit/schematic_format.h"
#include "tools/tool_commands.h"
#include "world/block_lookup.h"

namespace voxmire::edit {
namespace {

namespace fs = std::filesystem;
using testing::EditTestWorld;

using testing::ToolRun;

class CaptureBounds : public EditTestWorld {
protected:
    void SetUp() override {
        EditTestWorld::SetUp();
        OpenWorld();
        definitions = testing::WriteToolDefinitions(folder());
    }
    // The capture command's arguments for one whole chunk, 32 x 4 x 32 blocks from height 60.
    std::vector<std::string> CaptureOfChunk(const world::ChunkLocation& chunk, const fs::path& out) const {
        return {"capture",
                worldFolder.string(),
                std::to_string(chunk.cornerX + 7.75),
                "60.75",
                std::to_string(chunk.cornerZ + 7.75),
                "32",
                "4",
                "32",
                out.string(),
                "--definitions",
                definitions.string()};
    }
    static ToolRun Tool(const std::vector<std::string>& args) { return testing::RunToolInProcess(args); }
    // A chunk stored as a chunk file (or, with `inFile` false, as a database row).
    world::ChunkLocation StoredChunk(bool inFile) const {
        for (const world::ChunkLocation& chunk : chunkIds.Locations())
            if (fs::exists(world::ChunkFilePath(worldFolder, chunk.chunkId)) == inFile) return chunk;
        ADD_FAILURE() << "no chunk stored that way";
        return {};
    }
    fs::path definitions;
};

TEST_F(CaptureBounds, CellsOfChunksTheWorldDoesNotStoreAreAir) {
    // The generated world's chunks end at x = 39.5; the box reaches 8 columns beyond.
    const BoxSize size{16, 6, 4};
    const BoxCentre centre{36.0f + 7.5f / 2, 62.25f, 0.75f};
    world::BlockLookup lookup(chunkIds, worldFolder, renderClasses, platform::DefaultLz4LibraryName(),
                              [](const world::UserMessage& m) { ADD_FAILURE() << m.text; });
    const Schematic schematic = CaptureSchematic(lookup, chunkIds, renderClasses, centre, size, {});
    const EditBox box = MakeEditBox(centre, size);
    world::BlockLookup reference(chunkIds, worldFolder, renderClasses, platform::DefaultLz4LibraryName(), {});
    int stored = 0, outside = 0;
    for (int32_t xi = 0; xi < size.x; ++xi)
        for (int32_t zi = 0; zi < size.z; ++zi)
            for (int32_t hi = 0; hi < size.height; ++hi) {
                const float x = box.x0 + xi / 2.0f, z = box.z0 + zi / 2.0f, h = box.h0 + hi / 2.0f;
                const bool inWorld = world::LocateChunk(chunkIds, x, z).chunkId != -1;
                const uint8_t expected = inWorld ? reference.BlockAt(x, h, z).type : world::kEmptyBlockType;
                stored += inWorld && expected != world::kEmptyBlockType;
                outside += !inWorld;
                ASSERT_EQ(schematic.grid[schematic.Index(xi, zi, hi)], expected) << xi << " " << zi << " " << hi;
            }
    EXPECT_GT(stored, 0) << "the box reaches into the stored terrain too";
    EXPECT_GT(outside, 0) << "and beyond it";
    EXPECT_EQ(reference.BlockAt(44.0f, 62.0f, 0.0f).type, world::kEmptyBlockType) << "a single block there is air too";
    EXPECT_TRUE(lookup.unreadableChunks().empty());
}

struct Damage {
    const char* name;
    bool chunkFile;  // the damaged chunk is stored as a chunk file, else as a row
    void (*apply)(const fs::path& worldFolder, int32_t chunkId);
};

// The record's block cut in half, its payload length kept: it decodes part-way and fails.
void CutTheRowShort(const fs::path& worldFolder, int32_t chunkId) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((worldFolder / "chunkdata.sqlite").string().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* read = nullptr;
    sqlite3_prepare_v2(db, "SELECT data FROM CHUNKDATA WHERE chunkid = ?", -1, &read, nullptr);
    sqlite3_bind_int(read, 1, chunkId);
    ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);
    const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(read, 0));
    std::vector<uint8_t> record(blob, blob + sqlite3_column_bytes(read, 0));
    sqlite3_finalize(read);
    std::vector<uint8_t> damaged(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(record.size() / 2));
    damaged.insert(damaged.end(), record.end() - 4, record.end());
    sqlite3_stmt* write = nullptr;
    sqlite3_prepare_v2(db, "UPDATE CHUNKDATA SET data = ? WHERE chunkid = ?", -1, &write, nullptr);
    sqlite3_bind_blob(write, 1, damaged.data(), static_cast<int>(damaged.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(write, 2, chunkId);
    EXPECT_EQ(sqlite3_step(write), SQLITE_DONE);
    sqlite3_finalize(write);
    sqlite3_close(db);
}

void MakeTheChunkFileAFolder(const fs::path& worldFolder, int32_t chunkId) {
    const fs::path file = world::ChunkFilePath(worldFolder, chunkId);
    fs::remove(file);
    fs::create_directory(file);
}

TEST_F(CaptureBounds, UnreadableChunksAreCountedAndNamedAndNothingIsWrittenUnlessAllowed) {
    for (const Damage& damage : {Damage{"damaged row", false, CutTheRowShort},
                                 Damage{"folder as chunk file", true, MakeTheChunkFileAFolder}}) {
        const world::ChunkLocation chunk = StoredChunk(damage.chunkFile);
        damage.apply(worldFolder, chunk.chunkId);
        const fs::path out = folder() / "damaged.cySch";
        const std::string named = "1 chunk could not be read (ids " + std::to_string(chunk.chunkId) + ")";

        ToolRun run = Tool(CaptureOfChunk(chunk, out));
        EXPECT_EQ(run.code, 1) << damage.name << "\n" << run.err;
        EXPECT_NE(run.err.find(named), std::string::npos) << damage.name << "\n" << run.err;
        EXPECT_FALSE(fs::exists(out)) << damage.name;

        std::vector<std::string> allowed = CaptureOfChunk(chunk, out);
        allowed.push_back("--allow-unreadable");
        run = Tool(allowed);
        EXPECT_EQ(run.code, 0) << damage.name << "\n" << run.err;
        EXPECT_NE(run.err.find("warning: " + named), std::string::npos) << damage.name << "\n" << run.err;
        EXPECT_TRUE(fs::is_regular_file(out)) << damage.name;
        fs::remove(out);
    }
}

TEST_F(CaptureBounds, AFifoAsTheOutputIsRefusedAndStaysAFifo) {
    const fs::path fifo = folder() / "pipe.cySch";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const ToolRun run = Tool(CaptureOfChunk(StoredChunk(false), fifo));
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_NE(run.err.find("not a regular file"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
}

// The resident memory of the process, in bytes (VmRSS).
int64_t ResidentBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
    return 0;
}

// A capture holds its box about once: the grid becomes the payload in place and
// the compressed block takes only the pages it fills. Measured as the peak
// resident memory of a child process that runs one capture of 200 million cells.
TEST_F(CaptureBounds, ACaptureHoldsItsBoxAboutOnce) {
    const fs::path out = folder() / "large.cySch";
    const std::vector<std::string> args = {
        "capture",       worldFolder.string(), "249.75", "49.75", "249.75", "1000", "200", "1000", out.string(),
        "--definitions", definitions.string()};
    const int64_t cells = int64_t{1000} * 200 * 1000;
    const int64_t before = ResidentBytes();
    const pid_t child = fork();
    if (child == 0) _exit(Tool(args).code);
    int status = 0;
    rusage usage{};
    ASSERT_EQ(wait4(child, &status, 0, &usage), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const int64_t peak = int64_t{usage.ru_maxrss} * 1024;
    EXPECT_LT(peak - before, cells + cells / 2) << "peak " << peak << " bytes, " << before << " before the capture";
    EXPECT_TRUE(fs::is_regular_file(out));
}

// The real program in a child whose files may not grow past 64 bytes, with the
// signal that limit raises at its default (ending the process): the tool says
// that the write failed and exits with 1.
TEST_F(CaptureBounds, AWritePastTheFileSizeLimitIsReportedNotFatal) {
    const fs::path out = folder() / "limited.cySch";
    std::vector<std::string> args = CaptureOfChunk(StoredChunk(false), out);
    args.insert(args.begin(), VOXMIRE_TOOL_BINARY);
    int errPipe[2];
    ASSERT_EQ(pipe(errPipe), 0);
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{64, 64};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        dup2(errPipe[1], STDERR_FILENO);
        close(errPipe[0]);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(4);
    }
    close(errPipe[1]);
    std::string err;
    char buffer[256];
    for (ssize_t n; (n = read(errPipe[0], buffer, sizeof buffer)) > 0;) err.append(buffer, static_cast<size_t>(n));
    close(errPipe[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 1) << err;
    EXPECT_NE(err.find("error: cannot write " + out.string()), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace voxmire::edit
