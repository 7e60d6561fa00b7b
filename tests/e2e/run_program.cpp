/*
 * Gives a test its own folder tree, starts the program there as a child process and hands back its
 * exit code and standard error. The constructor lays out the tree, InstallResources fills in what
 * the build ships, and Run blocks until the child ends. Runs on one folder share its files, so a
 * later run starts from what an earlier one left.
 */
#include "run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace voxmire::testing {

namespace fs = std::filesystem;

namespace {
constexpr const char* kDemoWorldName = "My Great World";
}  // namespace

ProgramFolder::ProgramFolder(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    // The process id keeps test processes running side by side apart. Within one process the name
    // must be unique, since the next line wipes whatever the path holds.
    root = fs::path(tmp ? tmp : "/tmp") / ("voxmire-e2e-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(root);
    program = root / "program";
    home = root / "home";
    fs::create_directories(program / "Textures");
    fs::create_directories(home);
}

void ProgramFolder::InstallResources() const {
    const fs::path bin = fs::path(VOXMIRE_BINARY).parent_path();
    fs::copy(bin / "Textures", program / "Textures",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::copy_file(bin / "demo.xml", program / "demo.xml", fs::copy_options::overwrite_existing);
    fs::copy_file(bin / "voxmire.settings", program / "voxmire.settings", fs::copy_options::overwrite_existing);
}

ProgramRun ProgramFolder::Run(const std::vector<std::string>& args,
                              const std::map<std::string, std::string>& env) const {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const auto eq = entry.find('=');
        // Splits at the first '=', so "A=b=c" gives A the value "b=c".
        if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    vars["HOME"] = home.string();
    // Without it the XDG default applies, .local/share under the private home, which is the path
    // localAppData() returns.
    vars.erase("XDG_DATA_HOME");
    vars["XDG_RUNTIME_DIR"] = (root / "runtime").string();
    fs::create_directories(root / "runtime");
    fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    // Applied last, so the caller can override even the private HOME set above.
    for (const auto& [k, v] : env) {
        if (v.empty()) vars.erase(k);
        else vars[k] = v;
    }

    std::vector<std::string> envStrings;
    for (const auto& [k, v] : vars) envStrings.push_back(k + "=" + v);
    // These pointers refer into envStrings, which must therefore be complete first and stay
    // unchanged until execve.
    std::vector<char*> envp;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);

    std::vector<std::string> argStrings{VOXMIRE_BINARY};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argStrings) argv.push_back(s.data());
    argv.push_back(nullptr);

    const fs::path errFile = root / "stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        // The child leaves through _exit, so a failed start never runs the test process's exit
        // handlers or flushes its copied buffers.
        if (chdir(program.c_str()) != 0) _exit(126);
        const int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) dup2(fd, 2);
        const int nullFd = open("/dev/null", O_RDWR);
        if (nullFd >= 0) dup2(nullFd, 0);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    ProgramRun run;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid)
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.errorOutput = ReadFileText(errFile);
    return run;
}

DemoWorldFolder::DemoWorldFolder(const std::string& name, int viewDistance) : ProgramFolder(name) {
    InstallResources();
    const fs::path bin = fs::path(VOXMIRE_BINARY).parent_path();
    fs::create_directories(root / "worlds");
    fs::copy(bin / "demo-world" / kDemoWorldName, world(), fs::copy_options::recursive);
    WriteFileText(program / "prefs.ini", "\xEF\xBB\xBF\r\nSaveDir = " + (root / "worlds").string() +
                                             "/\r\nLastWorld = " + kDemoWorldName +
                                             "\r\nViewDistance = " + std::to_string(viewDistance) + "\r\n");
}

fs::path DemoWorldFolder::world() const { return root / "worlds" / kDemoWorldName; }

// A file that cannot be opened reads as empty text.
std::string ReadFileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFileText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace voxmire::testing
