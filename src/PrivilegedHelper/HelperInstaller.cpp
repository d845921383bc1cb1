/*
 * Writes the helper program, its two systemd units and the client requirement below a root folder,
 * then optionally has systemd reload and start listening. `install` checks the root and the client
 * path, builds the requirement and reads the helper program before it writes anything, so a
 * rejected argument leaves no file written. Files are then written in a fixed order, and the first
 * failure stops the rest. The unit texts embed the paths from `layout`, which are those seen once
 * the root is "/", while `under` places each file below the actual root.
 */
#include "PrivilegedHelper/HelperInstaller.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "Platform/Files/AtomicFile.hpp"
#include "Shared/HelperClientRequirement.hpp"
#include "Shared/TilioPrivilegedHelper.hpp"

// The process environment, handed unchanged to systemctl.
extern char** environ;

namespace tilio {

namespace {
const std::string label(TilioPrivilegedHelper::label);

// `relative_path` drops the leading slash, so root "/tmp/stage" with "/etc/tilio/x" gives
// "/tmp/stage/etc/tilio/x". Appending the absolute path itself would replace the root instead.
std::filesystem::path under(const std::filesystem::path& root, const std::filesystem::path& path) {
    return root / path.relative_path();
}

// Runs systemctl, found on PATH, and waits for it; only a normal exit with status 0 counts as
// success. Callers pass at least one argument, and after the insert arguments[1] is the subcommand
// named on failure, e.g. "systemctl enable failed."
Status runSystemctl(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "systemctl");
    std::vector<char*> argv;
    // These pointers point into `arguments`, which stays alive and unchanged until the spawn
    // returns.
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    // posix_spawnp returns its error number instead of setting errno, hence strerror(error).
    if (int error = ::posix_spawnp(&child, "systemctl", nullptr, nullptr, argv.data(), environ); error != 0)
        return Status::failure(std::string("Could not run systemctl: ") + std::strerror(error));
    int status = 0;
    // The wait is retried when a signal interrupts it.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return Status::failure("systemctl " + arguments[1] + " failed.");
    return {};
}
}  // namespace

// Every name derives from the label, so the socket and service units share the base name by which
// systemd pairs them.
HelperInstaller::Layout HelperInstaller::layout() {
    return {"/usr/local/libexec/tilio/" + label, "/etc/systemd/system/" + label + ".socket",
            "/etc/systemd/system/" + label + ".service", "/etc/tilio/" + label + ".requirement"};
}

// SocketMode=0666 lets any local user connect, so who is served is decided by the listener's
// caller checks. PassCredentials=yes has the kernel pass sender credentials on the socket.
std::string HelperInstaller::socketUnitText() {
    return "[Unit]\n"
           "Description=Tilio privileged helper socket\n"
           "\n"
           "[Socket]\n"
           "ListenStream=" + std::string(TilioPrivilegedHelper::defaultSocketPath) + "\n"
           "SocketMode=0666\n"
           "PassCredentials=yes\n"
           "\n"
           "[Install]\n"
           "WantedBy=sockets.target\n";
}

// The helper gets the installed requirement file's path on its command line. NoNewPrivileges stops
// anything it runs from gaining privileges.
std::string HelperInstaller::serviceUnitText() {
    const auto files = layout();
    return "[Unit]\n"
           "Description=Tilio privileged helper\n"
           "Requires=" + label + ".socket\n"
           "\n"
           "[Service]\n"
           "ExecStart=" + files.helperProgram.string() + " --requirement " + files.requirement.string() + "\n"
           "NoNewPrivileges=yes\n";
}

Status HelperInstaller::install(const std::filesystem::path& root, const std::filesystem::path& helperProgram,
                                const std::filesystem::path& clientProgram, bool activate) {
    std::error_code error;
    // The error_code form makes a missing root yield false instead of throwing.
    if (!root.is_absolute() || !std::filesystem::is_directory(root, error))
        return Status::failure("The install root " + root.string() + " is not a folder.");
    if (!clientProgram.is_absolute()) return Status::failure("The program path must be absolute: " + clientProgram.string());
    auto requirement = HelperClientRequirement::forProgram(clientProgram);
    if (!requirement) return requirement.error();
    auto program = AtomicFile::read(helperProgram, 512 * 1024 * 1024);
    if (!program) return Status::failure("Could not read the helper program: " + program.error().message);

    const auto files = layout();
    if (auto written = AtomicFile::write(under(root, files.helperProgram), *program, true, 0755); !written) return written;
    if (auto written = AtomicFile::write(under(root, files.serviceUnit), serviceUnitText(), true, 0644); !written)
        return written;
    if (auto written = AtomicFile::write(under(root, files.socketUnit), socketUnitText(), true, 0644); !written)
        return written;
    if (auto written = requirement->write(under(root, files.requirement)); !written) return written;
    // Without `activate`, systemd is left untouched, and the written files take effect only once
    // it reloads.
    if (!activate) return {};

    // Reloaded first, so that systemd reads the units just written before it enables them.
    if (auto done = runSystemctl({"daemon-reload"}); !done) return done;
    if (auto done = runSystemctl({"enable", "--now", label + ".socket"}); !done) return done;
    // A helper still running the previous program is stopped; the socket starts the new one.
    return runSystemctl({"try-restart", label + ".service"});
}

}  // namespace tilio
