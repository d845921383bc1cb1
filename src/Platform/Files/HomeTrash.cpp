/*
 * Moves items into a freedesktop-style trash under a home folder. The trash holds a files folder
 * for the items and an info folder with one .trashinfo record for each item. openFolders opens or
 * makes that chain of folders without following links. moveToTrashAt reserves a name by creating
 * its record exclusively, writes and syncs the record, then renames the item into files without
 * replacing anything; when a name is taken, it drops the reservation and tries the next candidate.
 * Across file systems the item is copied by TreeCopier, and the original is then deleted by
 * FileRemover.
 */
#include "Platform/Files/HomeTrash.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "Platform/Files/DescriptorPath.hpp"
#include "Platform/Files/FileRemover.hpp"

namespace tilio {

namespace {

// Bounds the number of candidate names tried; once all are taken, the move fails with EEXIST.
constexpr int maximumAttempts = 100000;

// Prefixes the system's text with the path when one is given.
HomeTrash::MoveError errorFor(int code, const std::filesystem::path& path = {}) {
    std::string text = DescriptorPath::message(code);
    if (!path.empty()) text = path.string() + ": " + text;
    return {std::move(text), code};
}

// Writes in a loop because write may take fewer bytes than asked, and retries when a signal
// interrupts it.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Opens (creating when missing) the folder `name` in `parentFd`, never through a link.
Result<FileDescriptor, int> openOrMakeFolder(int parentFd, const std::string& name,
                                             const std::optional<HomeTrash::Owner>& owner) {
    bool created = false;
    // An existing folder is accepted; the open below then fails if a link or a non-folder stands
    // in its place.
    if (::mkdirat(parentFd, name.c_str(), 0700) == 0)
        created = true;
    else if (errno != EEXIST)
        return errno;
    FileDescriptor folder(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return errno;
    // Only a folder made here gets mode 0700 and the owner; the mode is set again because the
    // umask may have narrowed mkdir's, and existing folders keep theirs.
    if (created) {
        ::fchmod(folder.get(), 0700);
        if (owner && ::fchown(folder.get(), owner->uid, owner->gid) != 0) return errno;
    }
    return folder;
}

// Copies one entry into `dstParent` as `dstName`; links are copied as links.
class TreeCopier {
public:
    // Ownership is copied only when the effective user id is 0, since giving files to another
    // owner otherwise fails.
    explicit TreeCopier(std::stop_token stop) : stop_(std::move(stop)), preserveOwner_(::geteuid() == 0) {}

    // 0, or the errno of the first failure (EEXIST at the top means the name is taken).
    int copy(int srcParent, const std::string& name, int dstParent, const std::string& dstName,
             const std::filesystem::path& where) {
        // The first `where` given becomes the top of the copy, so each copier serves one copy
        // only.
        if (top_.empty()) top_ = where;
        // Checked at each entry, so a stop ends a large tree copy between entries.
        if (stop_.stop_requested()) return fail(ECANCELED, where);
        struct stat info {};
        if (::fstatat(srcParent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return fail(errno, where);
        if (S_ISDIR(info.st_mode)) return copyFolder(srcParent, name, dstParent, dstName, info, where);
        if (S_ISREG(info.st_mode)) return copyFile(srcParent, name, dstParent, dstName, info, where);
        if (S_ISLNK(info.st_mode)) return copyLink(srcParent, name, dstParent, dstName, info, where);
        // Sockets, pipes and devices are not copied.
        return fail(ENOTSUP, where);
    }

    const std::filesystem::path& failedPath() const { return failedPath_; }
    // Whether the top entry of the copy exists because this copier made it.
    bool madeTop() const { return madeTop_; }

private:
    int copyFolder(int srcParent, const std::string& name, int dstParent, const std::string& dstName,
                   const struct stat& info, const std::filesystem::path& where) {
        FileDescriptor source(::openat(srcParent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!source) return fail(errno, where);
        // The folder is made with 0700 and gets its real mode only in finish, after the children
        // are copied. A read-only source folder can therefore still be filled, and the additions
        // do not change the times set at the end.
        if (::mkdirat(dstParent, dstName.c_str(), 0700) != 0) return fail(errno, where);
        created(where);
        FileDescriptor target(::openat(dstParent, dstName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!target) return fail(errno, where);

        // Names are gathered first, on a duplicate descriptor, because closedir closes the one it
        // was given.
        std::vector<std::string> children;
        int listFd = ::dup(source.get());
        DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
        if (!dir) {
            int error = errno;
            if (listFd >= 0) ::close(listFd);
            return fail(error, where);
        }
        while (dirent* entry = ::readdir(dir)) {
            std::string_view child = entry->d_name;
            if (child != "." && child != "..") children.emplace_back(child);
        }
        ::closedir(dir);
        // The first failure ends the whole copy; failedPath_ already names where it happened.
        for (const auto& child : children)
            if (int error = copy(source.get(), child, target.get(), child, where / child)) return error;
        finish(target.get(), info);
        return 0;
    }

    int copyFile(int srcParent, const std::string& name, int dstParent, const std::string& dstName,
                 const struct stat& info, const std::filesystem::path& where) {
        FileDescriptor in(::openat(srcParent, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!in) return fail(errno, where);
        // O_EXCL never writes into an existing file; an EEXIST at the top lets the caller try
        // another name.
        FileDescriptor out(
            ::openat(dstParent, dstName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out) return fail(errno, where);
        created(where);
        // Copies only the size seen at the stat, in pieces of at most 1 << 24 bytes (16 MiB),
        // checking for a stop between pieces; a file that grew meanwhile is cut at that size.
        off_t remaining = info.st_size;
        while (remaining > 0) {
            if (stop_.stop_requested()) return fail(ECANCELED, where);
            ssize_t sent = ::sendfile(out.get(), in.get(), nullptr, static_cast<size_t>(std::min<off_t>(remaining, 1 << 24)));
            if (sent < 0) {
                if (errno == EINTR) continue;
                return fail(errno, where);
            }
            if (sent == 0) break;  // the file shrank meanwhile
            remaining -= sent;
        }
        finish(out.get(), info);
        return 0;
    }

    int copyLink(int srcParent, const std::string& name, int dstParent, const std::string& dstName,
                 const struct stat& info, const std::filesystem::path& where) {
        // The buffer is one byte larger than st_size, or 256 bytes when st_size reports 0; it is
        // cut back to the length readlinkat returns.
        std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 256) + 1, '\0');
        ssize_t length = ::readlinkat(srcParent, name.c_str(), target.data(), target.size());
        if (length < 0) return fail(errno, where);
        target.resize(static_cast<std::size_t>(length));
        if (::symlinkat(target.c_str(), dstParent, dstName.c_str()) != 0) return fail(errno, where);
        created(where);
        // AT_SYMLINK_NOFOLLOW changes the owner of the link itself; links get no mode or times
        // here.
        if (preserveOwner_) ::fchownat(dstParent, dstName.c_str(), info.st_uid, info.st_gid, AT_SYMLINK_NOFOLLOW);
        return 0;
    }

    void finish(int fd, const struct stat& info) {
        // The owner is set first: changing it can clear the set-user-ID and set-group-ID bits,
        // which the fchmod that follows sets back.
        if (preserveOwner_) ::fchown(fd, info.st_uid, info.st_gid);
        ::fchmod(fd, info.st_mode & 07777);
        // Access and modification times come last, after all writes into the copy.
        const timespec times[2] = {info.st_atim, info.st_mtim};
        ::futimens(fd, times);
    }

    void created(const std::filesystem::path& where) {
        // This tells an EEXIST on the top entry because the name was already taken apart from a
        // failure after this copier had made the top.
        if (where == top_) madeTop_ = true;
    }

    int fail(int code, const std::filesystem::path& where) {
        failedPath_ = where;
        return code;
    }

    std::stop_token stop_;
    bool preserveOwner_;
    std::filesystem::path failedPath_;
    std::filesystem::path top_;
    bool madeTop_ = false;
};

}  // namespace

HomeTrash::HomeTrash(std::filesystem::path home, std::filesystem::path relativeFolder, Options options)
    : home_(std::move(home)), relative_(std::move(relativeFolder)), options_(options) {}

// XDG_DATA_HOME is used only when it is absolute and strictly inside `home`. With home /home/u,
// /home/u/data gives data/Trash, while /srv/data (whose relative path starts with ..) and /home/u
// itself (.) keep .local/share/Trash.
HomeTrash HomeTrash::forHome(const std::filesystem::path& home, Options options) {
    std::filesystem::path relative = ".local/share/Trash";
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome && *dataHome) {
        auto inside = std::filesystem::path(dataHome).lexically_normal().lexically_relative(home.lexically_normal());
        if (std::filesystem::path(dataHome).is_absolute() && !inside.empty() && *inside.begin() != ".." &&
            inside != ".")
            relative = inside / "Trash";
    }
    return HomeTrash(home, relative, options);
}

std::string HomeTrash::candidateName(const std::string& name, int attempt) {
    const std::filesystem::path path(name);
    std::string stem = path.stem().string();
    std::string extension = path.extension().string();
    // Attempt 1 uses the name as it is, and attempt 3 of report.txt gives "report 3.txt";
    // std::filesystem takes .bashrc as a stem with no extension.
    const std::string number = attempt <= 1 ? std::string() : " " + std::to_string(attempt);
    if (stem.size() + number.size() + extension.size() <= maxTrashNameBytes) return stem + number + extension;

    // "<name>.trashinfo" would pass the file-name limit: the stem is cut at a
    // character boundary and marked with a digest of the whole name, so long
    // names that begin alike still differ. The record keeps the full path.
    if (extension.size() > 16) {
        // An extension longer than 16 bytes is cut along with the rest of the name instead of
        // being kept whole.
        stem = name;
        extension.clear();
    }
    std::uint32_t digest = 2166136261u;  // FNV-1a
    for (unsigned char c : name) digest = (digest ^ c) * 16777619u;
    // A tilde and eight hex digits: nine bytes plus the terminating zero.
    char mark[16];
    std::snprintf(mark, sizeof mark, "~%08x", static_cast<unsigned>(digest));
    const std::string tail = mark + number + extension;
    // The loop that follows steps back over UTF-8 continuation bytes (10xxxxxx), so the kept stem
    // never ends inside a character.
    std::size_t cut = std::min(stem.size(), maxTrashNameBytes - tail.size());
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    return stem.substr(0, cut) + tail;
}

std::string HomeTrash::percentEncodedPath(const std::string& path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(path.size());
    for (unsigned char c : path) {
        // Letters, digits, - . _ ~ and / stay as they are; every other byte becomes % and two
        // uppercase hex digits, so a space becomes %20.
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            encoded.push_back(static_cast<char>(c));
        } else {
            encoded.push_back('%');
            encoded.push_back(hex[c >> 4]);
            encoded.push_back(hex[c & 15]);
        }
    }
    return encoded;
}

std::string HomeTrash::trashInfoText(const std::filesystem::path& originalPath, Clock::WallTime deletionDate) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(deletionDate);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char date[32];
    // Local time with no zone, as YYYY-MM-DDTHH:MM:SS; the 19 characters fit the 32-byte buffer.
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + percentEncodedPath(originalPath.string()) + "\nDeletionDate=" + date + "\n";
}

Result<HomeTrash::Folders, HomeTrash::MoveError> HomeTrash::openFolders() const {
    // The home folder itself is opened following links; each folder below it is opened or made
    // through openOrMakeFolder, never through a link.
    FileDescriptor current(::open(home_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!current) return errorFor(errno, home_);
    std::filesystem::path reached = home_;
    for (const auto& component : relative_.lexically_normal()) {
        const std::string name = component.string();
        if (name.empty() || name == ".") continue;
        // A .. that survives normalization would climb out of the chain below home, so the trash
        // location is refused.
        if (name == "..") return errorFor(EINVAL, folder());
        reached /= name;
        auto next = openOrMakeFolder(current.get(), name, options_.owner);
        if (!next) return errorFor(next.error(), reached);
        current = std::move(next).value();
    }
    auto files = openOrMakeFolder(current.get(), "files", options_.owner);
    if (!files) return errorFor(files.error(), filesFolder());
    auto info = openOrMakeFolder(current.get(), "info", options_.owner);
    if (!info) return errorFor(info.error(), infoFolder());
    // Both folders are made when missing, so later steps can rely on them.
    return Folders{std::move(files).value(), std::move(info).value()};
}

Status HomeTrash::ensureFolders() const {
    // The descriptors are dropped on return; only success or the error text is kept.
    auto folders = openFolders();
    if (!folders) return Status::failure(folders.error().message);
    return Status::success();
}

Result<std::filesystem::path, HomeTrash::MoveError> HomeTrash::moveToTrash(const std::filesystem::path& item,
                                                                           std::stop_token stop) const {
    // A trailing slash leaves an empty filename, so the parent is taken: /a/b/ names b.
    auto absolute = std::filesystem::absolute(item).lexically_normal();
    if (!absolute.has_filename()) absolute = absolute.parent_path();
    const std::string name = absolute.filename().string();
    if (name.empty() || name == "." || name == "..") return errorFor(EINVAL, item);
    // Links in the parent's path are followed here; only the item itself is handled without
    // following.
    FileDescriptor parent(::open(absolute.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent) return errorFor(errno, absolute.parent_path());
    return moveToTrashAt(parent.get(), name, absolute, std::move(stop));
}

Result<std::filesystem::path, HomeTrash::MoveError> HomeTrash::moveToTrashAt(int parentFd, const std::string& name,
                                                                             const std::filesystem::path& originalPath,
                                                                             std::stop_token stop) const {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return errorFor(EINVAL, originalPath);
    struct stat source {};
    // The item must exist before any trash folder is made.
    if (::fstatat(parentFd, name.c_str(), &source, AT_SYMLINK_NOFOLLOW) != 0) return errorFor(errno, originalPath);
    if (stop.stop_requested()) return MoveError{"The move to the Trash was stopped.", ECANCELED};

    auto folders = openFolders();
    if (!folders) return folders.error();
    const int filesFd = folders->files.get();
    const int infoFd = folders->info.get();
    // A clock given in the options replaces the system clock.
    const Clock& clock = options_.clock ? *options_.clock : SystemClock::shared();
    // One record text serves every attempt; only its file name changes.
    const std::string info = trashInfoText(originalPath, clock.wallNow());

    for (int attempt = 1; attempt <= maximumAttempts; ++attempt) {
        const std::string candidate = candidateName(name, attempt);
        const std::string infoName = candidate + ".trashinfo";
        // O_EXCL makes creating the record the reservation of `candidate`: a concurrent move that
        // picks the same name gets EEXIST and tries the next one.
        FileDescriptor infoFile(::openat(infoFd, infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                         0600));
        if (!infoFile) {
            if (errno == EEXIST) continue;
            return errorFor(errno, infoFolder() / infoName);
        }
        auto dropReservation = [&] { ::unlinkat(infoFd, infoName.c_str(), 0); };
        if (options_.owner) ::fchown(infoFile.get(), options_.owner->uid, options_.owner->gid);
        // The record is written and synced before the item is moved into files.
        if (!writeAll(infoFile.get(), info) || ::fsync(infoFile.get()) != 0) {
            int error = errno;
            dropReservation();
            return errorFor(error, infoFolder() / infoName);
        }
        infoFile.reset();

        // This is the last point at which nothing of the item has moved.
        if (stop.stop_requested()) {
            dropReservation();
            return MoveError{"The move to the Trash was stopped.", ECANCELED};
        }
        // RENAME_NOREPLACE leaves an existing entry of that name in files alone and reports EEXIST
        // instead.
        if (::renameat2(parentFd, name.c_str(), filesFd, candidate.c_str(), RENAME_NOREPLACE) == 0)
            return filesFolder() / candidate;
        int error = errno;
        if (error == EEXIST) {
            dropReservation();
            continue;
        }
        // EXDEV means the item lies on another file system than the Trash and must be copied.
        if (error != EXDEV) {
            dropReservation();
            return errorFor(error, originalPath);
        }

        TreeCopier copier(stop);
        error = copier.copy(parentFd, name, filesFd, candidate, originalPath);
        // EEXIST without madeTop means the name was already taken in files, so there is no copy to
        // clean up.
        if (error == EEXIST && !copier.madeTop()) {
            dropReservation();
            continue;
        }
        if (error != 0) {
            // A partial copy is deleted only when this copier made its top, so an entry that was
            // there before stays.
            if (copier.madeTop()) FileRemover::removeAt(filesFd, candidate, filesFolder() / candidate);
            dropReservation();
            if (error == ECANCELED) return MoveError{"The move to the Trash was stopped.", ECANCELED};
            return errorFor(error, copier.failedPath());
        }
        // The original is deleted only after a complete copy, through the same parent descriptor.
        auto removal = FileRemover::removeAt(parentFd, name, originalPath);
        if (!removal.removed()) {
            // The copy in the Trash is kept: it is the only complete one now.
            const auto& failure = removal.failures.front();
            return MoveError{"The item was copied to the Trash, but the original could not be deleted: " +
                                 failure.path.string() + ": " + failure.message,
                             failure.code};
        }
        return filesFolder() / candidate;
    }
    // Reached when all maximumAttempts candidate names were taken.
    return MoveError{"The Trash has no free name for " + name + ".", EEXIST};
}

}  // namespace tilio
