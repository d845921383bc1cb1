/*
 * Builds, stores and loads the record of which program file may call the helper. forProgram
 * resolves a path to its canonical form, opens the file and hashes its contents through
 * sha256OfDescriptor. write saves the path and digest as a two-key JSON object through AtomicFile.
 * read loads such a file back, refusing one that does not parse, lacks either text key, names a
 * relative path or carries a digest of the wrong length.
 */
#include "Shared/HelperClientRequirement.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>

#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Text/JsonNesting.hpp"

namespace tilio {

Result<std::string> HelperClientRequirement::sha256OfDescriptor(int fd) {
    // The unique_ptr frees the context on every return path, including the failures below.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return Result<std::string>::failure("Could not start a SHA-256 digest.");
    // pread at an explicit offset reads from the start whatever the descriptor's current position
    // is, and leaves that position unchanged; the loop ends at the first read that returns zero
    // bytes.
    std::string buffer(1 << 16, '\0');
    off_t offset = 0;
    for (;;) {
        ssize_t got = ::pread(fd, buffer.data(), buffer.size(), offset);
        if (got < 0) {
            // A read interrupted by a signal is retried at the same offset.
            if (errno == EINTR) continue;
            return Result<std::string>::failure(std::string("Could not read the program: ") + std::strerror(errno));
        }
        if (got == 0) break;
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got));
        offset += got;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    // Each digest byte becomes two lower-case hex digits, high nibble first: 0xa3 gives "a3", so a
    // 32-byte SHA-256 digest yields the 64 characters that read() requires.
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text.push_back(hex[digest[i] >> 4]);
        text.push_back(hex[digest[i] & 0xf]);
    }
    return text;
}

Result<HelperClientRequirement> HelperClientRequirement::forProgram(const std::filesystem::path& program) {
    std::error_code error;
    // canonical resolves symbolic links, "." and "..", so the stored path names the real file; it
    // fails when the file does not exist.
    auto real = std::filesystem::canonical(program, error);
    if (error) return Result<HelperClientRequirement>::failure("The program " + program.string() + " cannot be found.");
    int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Result<HelperClientRequirement>::failure("Could not open " + real.string() + ": " + std::strerror(errno));
    struct stat info {};
    // The type is checked on the opened descriptor, so the file checked is the file hashed. A
    // directory or device gives a failure instead of a digest, and the descriptor is closed in
    // either case.
    bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    auto digest = regular ? sha256OfDescriptor(fd) : Result<std::string>::failure(real.string() + " is not a program file.");
    ::close(fd);
    if (!digest) return digest.error();
    return HelperClientRequirement{real, std::move(*digest)};
}

Result<HelperClientRequirement> HelperClientRequirement::read(const std::filesystem::path& file) {
    auto text = AtomicFile::read(file, 64 * 1024);
    if (!text) return text.error();
    // Text that nests too deeply is never parsed; the resulting null value fails the object check
    // below, as a discarded parse does.
    auto value = JsonNesting::isWithin(*text) ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
    if (value.is_discarded() || !value.is_object() || !value.contains("program") || !value["program"].is_string() ||
        !value.contains("sha256") || !value["sha256"].is_string())
        return Result<HelperClientRequirement>::failure("The client requirement " + file.string() + " is not readable.");
    HelperClientRequirement requirement{value["program"].get<std::string>(), value["sha256"].get<std::string>()};
    // Only whether the path is absolute and whether the digest has 64 characters are checked here.
    if (!requirement.programPath.is_absolute() || requirement.sha256.size() != 64)
        return Result<HelperClientRequirement>::failure("The client requirement " + file.string() + " is not valid.");
    return requirement;
}

Status HelperClientRequirement::write(const std::filesystem::path& file) const {
    nlohmann::json value{{"program", programPath.string()}, {"sha256", sha256}};
    std::string text;
    try {
        // dump throws on a path whose bytes are not valid UTF-8; that exception becomes a failure
        // here.
        text = value.dump(2) + "\n";
    } catch (const nlohmann::json::exception&) {
        return Status::failure("The program path is not valid UTF-8 text.");
    }
    return AtomicFile::write(file, text, /*createParent=*/true, 0644);
}

}  // namespace tilio
