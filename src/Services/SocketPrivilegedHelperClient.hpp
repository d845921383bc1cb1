#pragma once

#include <filesystem>
#include <string>

#include "Services/TilioPrivilegedHelperClient.hpp"
#include "Shared/TilioPrivilegedHelperProtocol.hpp"

namespace tilio {

// Talks to the helper over its Unix-domain socket, one connection per request.
// Every request gives up after a time limit, so a stuck helper cannot hold the
// caller forever: 30 s for the version query, 120 s for a move or a removal
// (deleting large folders as root can take a while).
class SocketPrivilegedHelperClient final : public TilioPrivilegedHelperClient {
public:
    struct Options {
        std::string socketPath{"/run/com.brenvik.Tilio.PrivilegedHelper.sock"};
        double versionTimeoutSeconds = 30.0;
        double operationTimeoutSeconds = 120.0;
        // Installation: `authorizationTool helperProgram --install --prefix installPrefix
        // --program clientProgram`. Empty programs mean: this program itself, and the
        // helper shipped with the client program.
        std::filesystem::path authorizationTool{"/usr/bin/pkexec"};
        std::filesystem::path helperProgram;
        std::filesystem::path clientProgram;
        std::filesystem::path installPrefix{"/"};
    };

    SocketPrivilegedHelperClient() : SocketPrivilegedHelperClient(Options{}) {}
    explicit SocketPrivilegedHelperClient(Options options) : options_(std::move(options)) {}

    Result<bool, Error> installHelper() override;
    Result<std::string, Error> installedHelperVersion() override;
    Result<std::string, Error> moveApplicationToTrash(const std::string& bundlePath) override;
    Result<TilioHelperRemovalResult, Error> removeItems(const std::vector<std::string>& paths) override;

    // The helper program shipped with the running program.
    static std::filesystem::path bundledHelperProgram();
    // The helper program shipped with `program`: beside it (a build folder), else in
    // ../libexec/tilio/ (an installed program); beside it when neither holds one.
    static std::filesystem::path bundledHelperProgram(const std::filesystem::path& program);

private:
    Result<HelperReply, Error> send(const HelperRequest& request, double timeoutSeconds, const char* xpcErrorLine,
                                    const char* invalidLine);

    Options options_;
};

}  // namespace tilio
