#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "Platform/Logger.hpp"
#include "PrivilegedHelper/HelperCommandLine.hpp"
#include "PrivilegedHelper/HelperInstaller.hpp"
#include "PrivilegedHelper/HelperListener.hpp"
#include "Shared/HelperClientRequirement.hpp"
#include "Shared/TilioPrivilegedHelper.hpp"

using namespace tilio;

int main(int argc, char** argv) {
    auto line = HelperCommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!line) {
        std::cerr << line.error().message << "\n";
        return 2;
    }

    if (line->mode == HelperCommandLine::Mode::install) {
        std::error_code error;
        auto self = std::filesystem::read_symlink("/proc/self/exe", error);
        auto installed = HelperInstaller::install(line->installPrefix, self, line->clientProgram,
                                                  /*activate=*/line->installPrefix == "/");
        if (!installed) {
            std::cerr << installed.error().message << "\n";
            return 1;
        }
        return 0;
    }

    static Logger logger{std::string(TilioPrivilegedHelper::label)};
    Logger::setShared(&logger);
    // The service manager keeps standard error in the journal.
    logger.setSink([](const std::string& entry) { std::fputs(entry.c_str(), stderr); });
    if (line->logFile) logger.setFile(*line->logFile);
    ::signal(SIGPIPE, SIG_IGN);
    // Fixed at the allocator's starting value, which would otherwise rise to the size of the
    // largest buffer freed: a large request or reply then has pages of its own, given back to
    // the system when it is dropped instead of kept in the arena of the thread that used it.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);

    auto requirement = HelperClientRequirement::read(line->requirementFile);
    if (!requirement) logger.error("Helper", "Could not read the client requirement: " + requirement.error().message);

    auto listening = line->socketPath ? HelperListener::bindSocket(*line->socketPath) : HelperListener::activatedSocket();
    if (!listening) {
        logger.error("Helper", listening.error().message);
        return 1;
    }
    HelperListener::Options options;
    if (line->applicationsRoot) options.applicationsRoot = *line->applicationsRoot;
    options.homeOverride = line->home;
    HelperListener listener(std::move(*listening), std::move(requirement), std::move(options));
    logger.info("Helper", "Listening for the program's requests.");
    if (line->readyFd >= 0) {
        char ready = 1;
        ssize_t ignored = ::write(line->readyFd, &ready, 1);
        (void)ignored;
        ::close(line->readyFd);
    }
    listener.run();
}
